#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvina::panel {

// The handset picture's buttons: a grid of 9 rows by 4 columns of square hot
// spots, in twips from the panel's top-left corner, and the code value each
// cell sends (0 for the two cells without a button). Filled once by Fill().
class ButtonGrid {
public:
    static constexpr int kColumns = 4;
    static constexpr int kRows = 9;
    static constexpr std::int16_t kCellTwips = 360;

    struct Button {
        std::int32_t code;
        std::string_view name;  // the key's, from deck/Keymap.h
    };
    // The buttons that send a code, in the panel's order: row by row, each
    // from column 0 to 3.
    static std::vector<Button> Buttons();

    void Fill();

    std::int16_t ButtonLeft(int column) const { return ButtonLeft_.at(column); }
    std::int16_t ButtonTop(int row) const { return ButtonTop_.at(row); }
    std::int32_t ButtonCode(int row, int column) const { return ButtonCode_.at(row).at(column); }

    // True when (x, y) lies strictly inside a cell that has a button. Row
    // and column say which; without a hit they hold -1 where nothing
    // matched, and both indices for an empty cell.
    bool HitTest(float x, float y, std::int16_t& out_row, std::int16_t& out_column) const;

private:
    std::array<std::int16_t, kColumns> ButtonLeft_{};
    std::array<std::int16_t, kRows> ButtonTop_{};
    std::array<std::array<std::int32_t, kColumns>, kRows> ButtonCode_{};
};

}  // namespace corvina::panel
