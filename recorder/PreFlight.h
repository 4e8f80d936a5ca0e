#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::recorder {

// What a MiniDisc holds: titles in 255 cells of 7 characters, shared by the
// track titles and the disc title, and at most 254 tracks.
inline constexpr int kDiscTitleCells = 255;
inline constexpr int kTitleCellCharacters = 7;
inline constexpr std::size_t kMaxDiscTracks = 254;

// The cells that a title, as the deck gets it, takes on the disc.
int TitleCells(std::string_view deckTitle);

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
