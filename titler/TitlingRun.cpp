/*
 * Turns pasted text into track titles and sends titles to the device as remote control codes.
 * PasteTitles splits the text with PastedTitles and hands the results to the caller's fill;
 * TitleCheckedTracks reads titles through TitleList and sends each checked one as a fixed sequence
 * of codes, pauses and text. The two meet only in the caller's list.
 */
#include "titler/TitlingRun.h"

#include "ir/DeviceCodes.h"

#include <algorithm>
#include <cstddef>

namespace corvina::titler {

using namespace corvina::ir;

std::int32_t DigitCode(std::int16_t digit) {
    if (digit >= 1 && digit <= 9) return kMdDigit1 + (digit - 1);
    if (digit == 0) return kMdDigit0;
    return 0;
}

std::string DefaultTitle(int track) {
    return "Track #" + std::to_string(track);
}

std::vector<std::string> PastedTitles(std::string_view text) {
    std::vector<std::string> titles;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (!line.empty()) titles.emplace_back(line);
        if (end == text.size()) break;
        // CR LF counts as one break: in "A\r\nB" end is 1 and the next line starts at 3.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return titles;
}

std::optional<int> PasteTitles(std::string_view text, int current, int count,
                               const std::function<void(int index, const std::string& title)>& fill) {
    const std::vector<std::string> titles = PastedTitles(text);
    if (titles.size() < 2) return std::nullopt;
    const int first = std::max(current, 0);
    // With current 28, count 30 and five titles, items 28 and 29 are filled and the other three
    // titles dropped.
    for (int i = 0; i < static_cast<int>(titles.size()) && first + i < count; ++i)
        fill(first + i, titles[static_cast<std::size_t>(i)]);
    return first;
}

void TitleCheckedTracks(ir::modSonyIR& ir, const TitleList& list,
                        const std::function<bool()>& stopBeforeNextItem) {
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        if (stopBeforeNextItem && stopBeforeNextItem()) return;
        if (!list.Checked(i)) continue;
        const int n = i + 1;
        ir.SendCode(kMdPlay);
        ir.SendCode(kMdPause);
        ir.SendCode(kTrackNumberEntry);
        // Two digits go out for every track: 7 as 0 and 7, 30 as 3 and 0.
        ir.SendCode(DigitCode(static_cast<std::int16_t>(n / 10)));
        ir.SendCode(DigitCode(static_cast<std::int16_t>(n % 10)));
        ir.Pause(1500);
        ir.SendCode(kTitleEntry);
        ir.Pause(2000);
        // Read only after the pauses, so an edit made during them is still sent.
        ir.SendText(list.Text(i));
        ir.SendCode(kTitleEntry);
        ir.Pause(1500);
        ir.SendCode(kMdStop);
    }
}

}  // namespace corvina::titler
