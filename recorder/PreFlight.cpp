#include "recorder/PreFlight.h"

#include "desktop/Desktop.h"
#include "recorder/Paths.h"

#include <cmath>

namespace corvina::recorder {

namespace {

// What a MiniDisc holds: titles in 255 cells of 7 characters, shared by the
// track titles and the disc title, and at most 254 tracks.
constexpr int kDiscTitleCells = 255;
constexpr int kTitleCellCharacters = 7;
constexpr std::size_t kMaxDiscTracks = 254;

// More than this many unplayable entries are counted, not listed, so that
// the question still fits the screen.
constexpr std::size_t kListedProblems = 10;

std::string PlayingTime(double seconds) {
    const long total = std::lround(seconds);
    return std::to_string(total / 60) + " min " + std::to_string(total % 60) + " s";
}

// The cells that a title, as the deck gets it, takes on the disc.
int TitleCells(std::string_view deckTitle) {
    return static_cast<int>((deckTitle.size() + kTitleCellCharacters - 1) / kTitleCellCharacters);
}

}  // namespace

PreFlight LookAtEntries(const std::vector<EntryLook>& entries, std::string_view deckDiscTitle) {
    std::string findings;
    std::size_t unplayable = 0, unlisted = 0;
    bool noSound = false;
    double playingTime = 0;
    // The disc holds what is recorded: with entries left out, only the others.
    int cells = TitleCells(deckDiscTitle);
    int allCells = cells;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryLook& entry = entries[i];
        allCells += TitleCells(entry.title);
        if (entry.duration > 0 && std::isfinite(entry.duration)) {
            playingTime += entry.duration;
            cells += TitleCells(entry.title);
            continue;
        }
        ++unplayable;
        // Said once for all of them.
        if (entry.error == kNoSoundOutput) {
            noSound = true;
            continue;
        }
        if (unplayable - unlisted - (noSound ? 1 : 0) > kListedProblems) {
            ++unlisted;
            continue;
        }
        findings += "Entry " + std::to_string(i + 1) + " \"" + GetFileName(entry.path) +
                    "\" cannot be played: " + desktop::Sentence(entry.error) + "\n";
    }
    const std::size_t playable = entries.size() - unplayable;
    if (unplayable == 0) cells = allCells;
    if (unlisted > 0) findings += "... and " + std::to_string(unlisted) + " more entries cannot be played.\n";
    // Nothing plays then, so there is no playing time to tell either.
    if (noSound) findings = "No entry can be played: there is no sound output device.\n" + findings;
    PreFlight result;
    if (unplayable > 0 && playable == 0) {
        result.question = findings + "\nNothing can be recorded.";
        result.nothingToRecord = true;
        return result;
    }
    bool overflow = false;
    if (cells > kDiscTitleCells) {
        findings += "The titles need " + std::to_string(cells) + " of the disc's " + std::to_string(kDiscTitleCells) +
                    " title cells: the last titles will not fit.\n";
        overflow = true;
    }
    if (playable > kMaxDiscTracks) {
        findings += std::to_string(playable) + (unplayable > 0 ? " playable entries" : " entries") +
                    ": a disc holds at most " + std::to_string(kMaxDiscTracks) + " tracks.\n";
        overflow = true;
    }
    if (findings.empty()) return result;
    std::string ask = "Record anyway?";
    if (unplayable > 0) {
        ask = playable == 1 ? "Record the other entry" : "Record the other " + std::to_string(playable) + " entries";
        ask += overflow ? " anyway?" : "?";
        result.leavesOut = true;
    }
    result.question = findings + "\nTotal playing time: " + PlayingTime(playingTime) + "\n\n" + ask;
    return result;
}

}  // namespace corvina::recorder
