/*
 * Checks the names by which buttons can be called up in text: the list from ButtonGrid::Buttons()
 * against the codes of a filled grid, then how CodeOfButtonName reads what was typed, and last
 * what NearestButtonNames offers when that is no name.
 */
#include "panel/ButtonGrid.h"
#include "panel/ButtonNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using corvina::panel::ButtonGrid;
using corvina::panel::CodeOfButtonName;
using corvina::panel::NearestButtonNames;

// Walks the cells row by row while i moves on only at cells with a button, so the list must have
// the panel's order without entries for empty cells.
TEST(ButtonNames, EveryButtonOfThePanelHasOneNameThatSendsItsCode) {
    ButtonGrid grid;
    grid.Fill();
    const auto buttons = ButtonGrid::Buttons();
    ASSERT_EQ(buttons.size(), 34u);
    std::size_t i = 0;
    std::set<std::string> names;
    for (int r = 0; r < ButtonGrid::kRows; ++r)
        for (int c = 0; c < ButtonGrid::kColumns; ++c) {
            if (grid.ButtonCode(r, c) == 0) continue;
            // Keeps the indexing below within the list if the grid has more buttons than names.
            ASSERT_LT(i, buttons.size());
            // In the panel's order, each name standing for its own cell's code.
            EXPECT_EQ(buttons[i].code, grid.ButtonCode(r, c)) << buttons[i].name;
            EXPECT_EQ(CodeOfButtonName(buttons[i].name), grid.ButtonCode(r, c)) << buttons[i].name;
            names.insert(std::string(buttons[i].name));
            ++i;
        }
    // The set drops duplicates, so 34 entries mean that no two buttons share a name.
    EXPECT_EQ(names.size(), 34u);
}

// A '-' between words is a separator, but at the end it is a sign: "md-play" is found, "md-play-"
// is not. "edit", "edit-" and "edit +" are three different buttons. A code typed as digits is no
// name.
TEST(ButtonNames, CaseAndSeparatorsDoNotMatterButTheSignDoes) {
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
        // A label the handset shows twice needs its group, a sign button its sign.
        {"play", std::nullopt},      {"stop", std::nullopt},     {"vol", std::nullopt},
        {"preset", std::nullopt},    {"md", std::nullopt},       {"md-play-", std::nullopt},
        {"", std::nullopt},          {"-", std::nullopt},        {"500015042", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeOfButtonName(c.typed), c.code) << "'" << c.typed << "'";
}

// For misspellings only the best guess is fixed; for a part of a name the whole list and its order
// are. Nothing typed, or nothing close, gives an empty list.
TEST(ButtonNames, NearestNamesForOnesThatAreNone) {
    EXPECT_EQ(NearestButtonNames("md plya").at(0), "md-play");
    EXPECT_EQ(NearestButtonNames("vol"), (std::vector<std::string>{"vol+", "vol-"}));
    EXPECT_EQ(NearestButtonNames("play"), (std::vector<std::string>{"play-mode", "md-play", "cd-play"}));
    EXPECT_EQ(NearestButtonNames("dispaly").at(0), "display");
    EXPECT_TRUE(NearestButtonNames("xylophone").empty());
    EXPECT_TRUE(NearestButtonNames("").empty());
}

}  // namespace
