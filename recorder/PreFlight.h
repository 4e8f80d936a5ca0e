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

// The question to put before a run of these entries and that disc title, or
// nothing when every entry can be played and every title fits the disc.
std::string PreFlightQuestion(const std::vector<EntryLook>& entries, std::string_view deckDiscTitle);

}  // namespace corvina::recorder
