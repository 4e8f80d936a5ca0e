/*
 * Checks the names by which keys can be typed against the panel's grid and the codes the runs
 * send. CodeOfKeyName goes from typed text to a code, NameOfCode from a code back to its name, and
 * NearestKeyNames suggests names for text that is none. The panel is the reference: its buttons,
 * in their order, must open the key list with the same codes.
 */
#include "deck/Keymap.h"
#include "ir/DeviceCodes.h"
#include "panel/ButtonGrid.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using corvina::deck::CodeOfKeyName;
using corvina::deck::NearestKeyNames;
using corvina::panel::ButtonGrid;

TEST(Keymap, EveryButtonOfThePanelHasOneNameThatSendsItsCode) {
    ButtonGrid grid;
    grid.Fill();
    const auto buttons = ButtonGrid::Buttons();
    ASSERT_EQ(buttons.size(), 34u);
    // Counts only cells that hold a button, so it stays in step with the button list while the
    // loops also pass empty cells, whose code is 0.
    std::size_t i = 0;
    std::set<std::string> names;
    for (int r = 0; r < ButtonGrid::kRows; ++r)
        for (int c = 0; c < ButtonGrid::kColumns; ++c) {
            if (grid.ButtonCode(r, c) == 0) continue;
            // Stops the test before a grid with too many buttons reads past the list.
            ASSERT_LT(i, buttons.size());
            // In the panel's order, each name standing for its own cell's code.
            EXPECT_EQ(buttons[i].code, grid.ButtonCode(r, c)) << buttons[i].name;
            EXPECT_EQ(CodeOfKeyName(buttons[i].name), grid.ButtonCode(r, c)) << buttons[i].name;
            names.insert(std::string(buttons[i].name));
            ++i;
        }
    // The set drops duplicates, so 34 here means both that no button was missed and that no two
    // share a name.
    EXPECT_EQ(names.size(), 34u);
}

TEST(Keymap, CaseAndSeparatorsDoNotMatterButTheSignDoes) {
    // Spaces, hyphens, underscores and slashes only separate words, but a plus or minus at the end
    // is part of the name: "edit", "edit-" and "edit +" are three keys, and "md-play-" is none.
    // The bytes E2 88 92 are the UTF-8 minus sign U+2212, taken like a hyphen. A bare code number
    // is not a name.
    const struct {
        const char* typed;
        std::optional<std::int32_t> code;
    } cases[] = {
        {"md-play", 500015042},      {"MD play", 500015042},     {"md_PLAY", 500015042}, {" md play ", 500015042},
        {"cd-play", 500017050},      {"CD OPEN/CLOSE", 500017022}, {"cd-open-close", 500017022},
        {"vol+", 500016018},         {"VOL +", 500016018},       {"vol-", 500016019},    {"Vol -", 500016019},
        {"preset-", 500013017},      {"PRESET \xE2\x88\x92", 500013017}, {"preset+", 500013016},
        {"edit", 1301850088},        {"edit-", 1301850121},      {"edit +", 1301850120},
        {"no", 500015061},           {"yes", 1301850089},        {"music menu", 500012098},
        {"cursor left", 1301850122}, {"Tuner Band", 500013015},
        // What no button sends and the runs do.
        {"md-record", 500015045},    {"MD eject", 500015022},    {"system off", 500016047},
        {"title-entry", 500015060},  {"track number entry", 500015010}, {"md-1", 500015000}, {"md 0", 500015009},
        // A label the handset shows twice needs its group, a sign button its sign.
        {"play", std::nullopt},      {"stop", std::nullopt},     {"vol", std::nullopt},
        {"preset", std::nullopt},    {"md", std::nullopt},       {"md-play-", std::nullopt},
        {"", std::nullopt},          {"-", std::nullopt},        {"500015042", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOfKeyName(c.typed), c.code) << "'" << c.typed << "'";
}

// The panel's buttons come first, in its order, then the keys no button
// sends: every code that the recorder and the titler send has a name, and
// no two keys share a name or a code.
TEST(Keymap, TheKeysArePanelsButtonsThenWhatTheRunsSend) {
    const auto buttons = ButtonGrid::Buttons();
    const auto& keys = corvina::deck::Keys();
    // Also keeps keys[i] below within the list.
    ASSERT_GT(keys.size(), buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(keys[i].code, buttons[i].code) << keys[i].name;
    std::set<std::string> names;
    std::set<std::int32_t> codes;
    for (const auto& key : keys) {
        names.insert(std::string(key.name));
        codes.insert(key.code);
        // A key's code has to lead back to that same name, which two keys with one code could not
        // both do.
        EXPECT_EQ(corvina::deck::NameOfCode(key.code), key.name);
    }
    EXPECT_EQ(names.size(), keys.size());
    EXPECT_EQ(codes.size(), keys.size());
    namespace ir = corvina::ir;
    // Of the digits the first, the one eight codes after it and 0, which has its own constant, are
    // tried.
    for (const std::int32_t sent : {ir::kMdRecord, ir::kMdEject, ir::kSystemOff, ir::kTitleEntry, ir::kTrackNumberEntry,
                                    ir::kMdDigit1, ir::kMdDigit1 + 8, ir::kMdDigit0, ir::kPower, ir::kMdPause})
        EXPECT_FALSE(corvina::deck::NameOfCode(sent).empty()) << sent;
    // A code without a key gives an empty name, not an error.
    EXPECT_TRUE(corvina::deck::NameOfCode(500015099).empty());
}

TEST(Keymap, NearestNamesForOnesThatAreNone) {
    // The best match comes first; at() throws on an empty list, which fails the test instead of
    // reading nothing.
    EXPECT_EQ(NearestKeyNames("md plya").at(0), "md-play");
    EXPECT_EQ(NearestKeyNames("vol"), (std::vector<std::string>{"vol+", "vol-"}));
    // A name that begins with the typed word comes before those that end with it.
    EXPECT_EQ(NearestKeyNames("play"), (std::vector<std::string>{"play-mode", "md-play", "cd-play"}));
    EXPECT_EQ(NearestKeyNames("dispaly").at(0), "display");
    EXPECT_TRUE(NearestKeyNames("xylophone").empty());
    // Empty text gets no suggestions rather than the whole list.
    EXPECT_TRUE(NearestKeyNames("").empty());
}

}  // namespace
