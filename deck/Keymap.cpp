/*
 * Translates between key names and codes through one constant table, searched from the front.
 * Typed names and table names both pass through Folded before they are compared, so the table can
 * keep its readable spelling. CodeOfKey is the way in for typed text: digits go to CodeOfValue,
 * words to CodeOfKeyName, and a word that matches nothing gets its suggestions from
 * NearestKeyNames.
 */
#include "deck/Keymap.h"

#include "ir/CodeValue.h"
#include "ir/DeviceCodes.h"
#include "ir/modSonyIR.h"
#include "text/Printable.h"

#include <algorithm>
#include <numeric>

namespace corvina::deck {

namespace {

using namespace corvina::ir;

// A label that the handset shows twice carries its group (md-play, cd-play;
// preset-, vol-).
const std::vector<Key> kKeys = {
    // The panel's, row by row.
    {kFunction, "function"}, {kSleep, "sleep"}, {kCdOpenClose, "cd-open/close"}, {kPower, "power"},
    {kTunerBand, "tuner-band"}, {kPresetDown, "preset-"}, {kPresetUp, "preset+"}, {kPlayMode, "play-mode"},
    {kMdPlay, "md-play"}, {kMdPause, "md-pause"}, {kMdStop, "md-stop"}, {kRepeat, "repeat"},
    {kMdPrevious, "md-previous"}, {kMdNext, "md-next"}, {kScroll, "scroll"},
    {kCdPlay, "cd-play"}, {kCdPause, "cd-pause"}, {kCdStop, "cd-stop"}, {kVolumeUp, "vol+"},
    {kCdPrevious, "cd-previous"}, {kCdNext, "cd-next"}, {kDisplay, "display"}, {kVolumeDown, "vol-"},
    {kEdit, "edit"}, {kEditMinus, "edit-"}, {kEditPlus, "edit+"},
    {kSelect, "select"}, {kCursorLeft, "cursor-left"}, {kCursorRight, "cursor-right"}, {kDbfb, "dbfb"},
    {kSet, "set"}, {kYes, "yes"}, {kNo, "no"}, {kMusicMenu, "music-menu"},
    // What the recorder and the titler send besides.
    {kMdRecord, "md-record"}, {kMdEject, "md-eject"}, {kSystemOff, "system-off"}, {kTitleEntry, "title-entry"},
    {kTrackNumberEntry, "track-number-entry"},
    {kMdDigit1, "md-1"}, {kMdDigit1 + 1, "md-2"}, {kMdDigit1 + 2, "md-3"}, {kMdDigit1 + 3, "md-4"},
    {kMdDigit1 + 4, "md-5"}, {kMdDigit1 + 5, "md-6"}, {kMdDigit1 + 6, "md-7"}, {kMdDigit1 + 7, "md-8"},
    {kMdDigit1 + 8, "md-9"}, {kMdDigit0, "md-0"},
};

// The form in which names are compared: lower case without separators, a
// trailing sign kept. The handset prints its minus as U+2212.
std::string Folded(std::string_view name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // substr shortens itself near the end, so a cut-off sequence just fails to match; i += 2
        // and the loop's ++i step over all three bytes.
        if (name.substr(i, 3) == "\xE2\x88\x92") {
            text += '-';
            i += 2;
        } else {
            const char c = name[i];
            text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The sign is set aside before the separators go, or "vol-" would fold to "vol". "PRESET -"
    // becomes "preset" and then "preset-"; "cd-open/close" has no sign and becomes "cdopenclose".
    char sign = 0;
    if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
        sign = text.back();
        text.pop_back();
    }
    std::erase_if(text, [](char c) { return c == ' ' || c == '-' || c == '_' || c == '/'; });
    if (sign) text += sign;
    return text;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the edit-distance table: after round i, row[j] is the number of edits from a's
    // first i characters to b's first j.
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The value about to be overwritten is the next column's diagonal, so it is saved
            // first.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const std::vector<Key>& Keys() { return kKeys; }

std::string_view NameOfCode(std::int32_t code) {
    for (const Key& key : kKeys)
        if (key.code == code) return key.name;
    return {};
}

std::optional<std::int32_t> CodeOfKeyName(std::string_view name) {
    const std::string wanted = Folded(name);
    if (wanted.empty()) return std::nullopt;
    for (const Key& key : kKeys)
        if (Folded(key.name) == wanted) return key.code;
    return std::nullopt;
}

std::vector<std::string> NearestKeyNames(std::string_view name, std::size_t most) {
    const std::string wanted = Folded(name);
    // An empty string is found in every name and would make every key a nearest one.
    if (wanted.empty()) return {};
    // A name that holds what was typed ("play" in md-play) counts as nearest;
    // otherwise the fewest edits, up to about a third of the name.
    const std::size_t farthest = std::max<std::size_t>(1, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> candidates;
    for (const Key& key : kKeys) {
        const std::string folded = Folded(key.name);
        const std::size_t distance =
            folded.find(wanted) != std::string::npos ? 0 : EditDistance(wanted, folded);
        // "powre" has 5 characters, so farthest is 1; "power" is 2 edits away and is left out.
        if (distance <= farthest) candidates.emplace_back(distance, std::string(key.name));
    }
    // Stable, so equal distances keep the table's order: "play" is held by play-mode, md-play,
    // cd-play and display, and with most at 3 the last of these drops out.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < candidates.size() && i < most; ++i) names.push_back(candidates[i].second);
    return names;
}

namespace {

// A code value as typed, or a sentence on why it is none.
std::optional<std::int32_t> CodeOfValue(const std::string& text, std::string& problem) {
    // The inner minus of "1-2" reaches this test from CodeOfKey and is refused; only a leading one
    // with something after it counts as a sign.
    const bool negative = text.size() > 1 && text[0] == '-';
    if (text.empty() || text.find_first_not_of("0123456789", negative ? 1 : 0) != std::string::npos) {
        problem = "'" + text::Printable(text) + "' is not a code value: use decimal digits only.";
        return std::nullopt;
    }
    problem = ir::CodeValueProblem(text);
    if (!problem.empty()) return std::nullopt;
    // std::stoll throws on digits beyond long long, so it runs only after CodeValueProblem has
    // passed the text.
    const long long wide = std::stoll(text);
    problem = ir::CodeFieldsProblem(static_cast<std::int32_t>(wide), ir::modSonyIR::kCommandBits);
    if (!problem.empty()) return std::nullopt;
    return static_cast<std::int32_t>(wide);
}

}  // namespace

std::optional<std::int32_t> CodeOfKey(const std::string& text, std::string& problem, bool& unknownName) {
    unknownName = false;
    problem.clear();
    // Digits are a code, so "5" is the value 5 and not md-5. A closing '-' sends the text to the
    // names, where it is a key's sign.
    if (text.find_first_not_of("0123456789-") == std::string::npos && !text.empty() && text.back() != '-')
        return CodeOfValue(text, problem);
    if (const auto code = CodeOfKeyName(text)) return code;
    unknownName = true;
    problem = "'" + text::Printable(text) + "' is neither a code value nor a button's name";
    const auto nearest = NearestKeyNames(text);
    for (std::size_t i = 0; i < nearest.size(); ++i) problem += (i == 0 ? "; nearest: " : ", ") + nearest[i];
    return std::nullopt;
}

}  // namespace corvina::deck
