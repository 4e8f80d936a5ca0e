#include "serial/LineRecord.h"

#include "text/Printable.h"

namespace corvina::serial {

LineGap LineRecord::CannotUse(const std::string& why) {
    Notice("the record of the last line cannot be shared with the user's other programs (" + why +
           "): every code waits 0.5 s first");
    return {LineGap::Kind::Unshared, 0};
}

LineGap LineRecord::SinceLineEnd() {
    const std::string path = text::Printable(file_.Path());
    std::string text, problem;
    const LineRecordFile::Read read = file_.ReadText(text, problem);
    const std::uint64_t now = file_.Now();
    const std::string unshared = file_.Unshared();
    std::string why;
    if (read == LineRecordFile::Read::Missing) {
        if (!unshared.empty()) return CannotUse(unshared);
        return {};
    } else if (read == LineRecordFile::Read::Refused) {
        why = problem;
    } else if (text.empty()) {
        if (!unshared.empty()) return CannotUse(unshared);
        return {};  // made, never written: no line has ended yet
    } else if (const auto ended = ParseLineRecord(text); !ended) {
        why = "it holds no time";
    } else if (*ended > now) {
        why = "it names a time ahead of now, from an earlier start of the machine";
    } else {
        if (!unshared.empty()) return CannotUse(unshared);
        return {LineGap::Kind::Since, static_cast<double>(now - *ended) / file_.UnitsPerSecond()};
    }
    // Counted as a line that has just ended, and said so in the record at
    // once: the next look, after the gap, finds a good one.
    if (!file_.Replace(LineRecordText(now), problem)) return CannotUse(path + ": " + problem);
    Notice(path + ": " + text::Printable(why) + "; replaced");
    if (!unshared.empty()) return CannotUse(unshared);
    return {LineGap::Kind::Since, 0};
}

void LineRecord::NoteLineEnd() {
    std::string problem;
    if (!file_.Replace(LineRecordText(file_.Now()), problem))
        CannotUse(text::Printable(file_.Path()) + ": " + problem);
}

}  // namespace corvina::serial
