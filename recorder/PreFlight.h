#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::recorder {

// What the look at one entry before a run found.
struct EntryLook {
    std::string path;
    double duration = 0;  // 0: the player cannot play it
    std::string error;    // and why
    std::string title;    // as the deck will get it
};

// What a player says of every entry when the machine has no sound output:
// the look says it once, for all of them.
inline constexpr std::string_view kNoSoundOutput = "no sound output device";

// What the look at the entries before a run makes of them.
struct PreFlight {
    // The question to put, or nothing when every entry can be played and
    // every title fits the disc.
    std::string question;
    // Yes to the question records the playable entries only, leaving out
    // the others where they stand.
    bool leavesOut = false;
    // No entry can be played: question holds what was found, to be shown as
    // a message; nothing is recorded.
    bool nothingToRecord = false;
};

// With unplayable entries among playable ones the question offers to record
// the others ("Record the other 5 entries?"), whose titles and count are then
// what must fit the disc; else a title or track overflow asks "Record
// anyway?".
PreFlight LookAtEntries(const std::vector<EntryLook>& entries, std::string_view deckDiscTitle);
inline std::string PreFlightQuestion(const std::vector<EntryLook>& entries, std::string_view deckDiscTitle) {
    return LookAtEntries(entries, deckDiscTitle).question;
}

}  // namespace corvina::recorder
