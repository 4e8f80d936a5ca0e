/*
 * Checks the geometry and the codes of a grid of nine rows and four columns, measured in twips.
 * The tests go from the cells' edges to chosen points, then to the centre of each cell, and last
 * over all pixels of a 173 x 400 picture. HitTest answers in two ways, by its result and by the
 * row and column it writes, and the tests hold it to both where a point hits.
 */
#include "panel/ButtonGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using corvina::panel::ButtonGrid;

// Each test here gets its grid from this function, with Fill() already called.
ButtonGrid Filled() {
    ButtonGrid grid;
    grid.Fill();
    return grid;
}

// Columns lie 540 twips apart, which is 36 pixels of 15 twips. Rows lie 590 apart, which is no
// whole number of pixels, so the rows differ in pixel height further down.
TEST(ButtonGrid, EdgesOfTheCellsInTwips) {
    const ButtonGrid grid = Filled();
    const std::array<std::int16_t, 4> left{310, 850, 1390, 1930};
    const std::array<std::int16_t, 9> top{415, 1005, 1595, 2185, 2775, 3365, 3955, 4545, 5135};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.ButtonLeft(c), left[c]) << "column " << c;
    for (int r = 0; r < 9; ++r) EXPECT_EQ(grid.ButtonTop(r), top[r]) << "row " << r;
}

struct Probe {
    float x, y;
    bool hit;
    int row, column;
    const char* what;
};

// A miss still reports how far the search came. With x in no column both numbers are -1, as at
// (700, 430); with x in a column but y in no row only the row is -1, as at (325, 800). An empty
// cell gives its row and column but no hit. Squares are 360 twips wide, so column 0 runs from 310
// to 670, both excluded.
TEST(ButtonGrid, HitTestExcludesEdgesGapsEmptyCellsAndTheNameStrip) {
    // Comparisons with NaN are false, so it must end up outside each range rather than slip
    // through as "not too small, not too large".
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Probe> probes = {
        {325, 430, true, 0, 0, "inside FUNCTION"},
        {310, 430, false, -1, -1, "left edge of column 0"},
        {670, 430, false, -1, -1, "right edge of column 0"},
        {310.5f, 430, true, 0, 0, "just inside the left edge"},
        {669.5f, 430, true, 0, 0, "just inside the right edge"},
        {325, 415, false, -1, 0, "top edge of row 0"},
        {325, 775, false, -1, 0, "bottom edge of row 0"},
        {325, 1005, false, -1, 0, "top edge of row 1"},
        {325, 1020, true, 1, 0, "inside row 1"},
        {700, 430, false, -1, -1, "between columns 0 and 1"},
        {325, 800, false, -1, 0, "between rows 0 and 1"},
        {2110, 2365, false, 3, 3, "empty cell, row 3 column 3"},
        {2110, 4135, false, 6, 3, "empty cell, row 6 column 3"},
        {2289.5f, 2365, false, 3, 3, "empty cell near its edge"},
        {2289.5f, 2955, true, 4, 3, "VOL + below the empty cell"},
        {2290, 2955, false, -1, -1, "right edge of column 3"},
        {300, 430, false, -1, -1, "left of the grid"},
        {325, 400, false, -1, 0, "above the grid"},
        {-325, 430, false, -1, -1, "negative x"},
        {325, -430, false, -1, 0, "negative y"},
        {-1, -1, false, -1, -1, "both negative"},
        {325, 5494.5f, true, 8, 0, "just inside the lowest square"},
        {325, 5495, false, -1, 0, "bottom edge of the lowest square"},
        {325, 5800, false, -1, 0, "the maker's name strip"},
        {1300, 5999, false, -1, -1, "bottom of the panel"},
        {nan, 430, false, -1, -1, "no number for x"},
        {325, nan, false, -1, 0, "no number for y"},
    };
    const ButtonGrid grid = Filled();
    for (const Probe& p : probes) {
        // 99 is no possible answer, so a HitTest that left its outputs unwritten on a miss would
        // fail.
        std::int16_t row = 99, column = 99;
        EXPECT_EQ(grid.HitTest(p.x, p.y, row, column), p.hit) << p.what;
        EXPECT_EQ(row, p.row) << p.what;
        EXPECT_EQ(column, p.column) << p.what;
    }
}

TEST(ButtonGrid, EveryCentreHitsItsCellWhoseButtonSendsItsCode) {
    // As printed on the handset, row by row; 0 where there is no button.
    const std::int32_t codes[9][4] = {
        {500012105, 500016096, 500017022, 500016021},
        {500013015, 500013017, 500013016, 1301850040},
        {500015042, 500015041, 500015040, 1301850045},
        {500015032, 500015033, 500015025, 0},
        {500017050, 500017057, 500017056, 500016018},
        {500016048, 500016049, 500016075, 500016019},
        {1301850088, 1301850121, 1301850120, 0},
        {500016098, 1301850122, 1301850123, 500012049},
        {500016101, 1301850089, 500015061, 500012098},
    };
    const ButtonGrid grid = Filled();
    int buttons = 0;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 4; ++c) {
            std::int16_t row = -1, column = -1;
            // 180 twips is half of a square's side of 360.
            const bool hit = grid.HitTest(grid.ButtonLeft(c) + 180.0f, grid.ButtonTop(r) + 180.0f, row, column);
            EXPECT_EQ(hit, codes[r][c] != 0) << "row " << r << " column " << c;
            EXPECT_EQ(row, r);
            EXPECT_EQ(column, c);
            EXPECT_EQ(grid.ButtonCode(r, c), codes[r][c]) << "row " << r << " column " << c;
            buttons += hit;
        }
    // 36 cells less the two empty ones.
    EXPECT_EQ(buttons, 34);
}

// Mouse positions arrive in whole pixels of the picture, 15 twips each.
TEST(ButtonGrid, ActivePixelsOfThePicture) {
    // First and last active pixel, both included. Column 0 spans 310 to 670 twips: pixel 21 is at
    // 315 and 44 at 660, while 20 and 45 fall outside. Row 1 spans 1005 to 1365, exactly pixels 67
    // and 91; as edges do not count, 68 to 90 remain, 23 pixels instead of 24.
    const int columns[4][2] = {{21, 44}, {57, 80}, {93, 116}, {129, 152}};
    const int rows[9][2] = {{28, 51},   {68, 90},   {107, 130}, {146, 169}, {186, 208},
                            {225, 248}, {264, 287}, {304, 326}, {343, 366}};
    // Gives the index of the range that holds p, or -1 for a gap.
    const auto in = [](const int (*ranges)[2], int n, int p) {
        for (int i = 0; i < n; ++i)
            if (p >= ranges[i][0] && p <= ranges[i][1]) return i;
        return -1;
    };
    const ButtonGrid grid = Filled();
    int mismatches = 0;
    for (int py = 0; py < 400; ++py)
        for (int px = 0; px < 173; ++px) {
            const int c = in(columns, 4, px), r = in(rows, 9, py);
            const bool expected = c >= 0 && r >= 0 && !(c == 3 && (r == 3 || r == 6));
            std::int16_t row, column;
            if (grid.HitTest(px * 15.0f, py * 15.0f, row, column) != expected) {
                ADD_FAILURE() << "pixel " << px << ", " << py << (expected ? " should" : " should not") << " hit";
                // Gives up at the eleventh mismatch, so that a shifted grid does not report
                // thousands of pixels.
                if (++mismatches > 10) return;
            } else if (expected) {
                EXPECT_EQ(row, r);
                EXPECT_EQ(column, c);
            }
        }
}

}  // namespace
