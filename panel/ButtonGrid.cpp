#include "panel/ButtonGrid.h"

#include "deck/Keymap.h"
#include "ir/DeviceCodes.h"

namespace corvina::panel {

namespace {
using namespace corvina::ir;
constexpr std::int32_t kNone = 0;

// Row by row, each from column 0 to 3, as printed on the handset: the code
// each button sends (deck/Keymap.h names it).
constexpr std::int32_t kButtons[ButtonGrid::kRows][ButtonGrid::kColumns] = {
    {kFunction, kSleep, kCdOpenClose, kPower},
    {kTunerBand, kPresetDown, kPresetUp, kPlayMode},
    {kMdPlay, kMdPause, kMdStop, kRepeat},
    {kMdPrevious, kMdNext, kScroll, kNone},
    {kCdPlay, kCdPause, kCdStop, kVolumeUp},
    {kCdPrevious, kCdNext, kDisplay, kVolumeDown},
    {kEdit, kEditMinus, kEditPlus, kNone},
    {kSelect, kCursorLeft, kCursorRight, kDbfb},
    {kSet, kYes, kNo, kMusicMenu},
};
}  // namespace

std::vector<ButtonGrid::Button> ButtonGrid::Buttons() {
    std::vector<Button> buttons;
    for (const auto& row : kButtons)
        for (const std::int32_t code : row)
            if (code != 0) buttons.push_back({code, deck::NameOfCode(code)});
    return buttons;
}

void ButtonGrid::Fill() {
    for (std::int16_t r = 0; r < kRows; ++r) ButtonTop_[r] = static_cast<std::int16_t>(415 + 590 * r);
    for (std::int16_t c = 0; c < kColumns; ++c) ButtonLeft_[c] = static_cast<std::int16_t>(310 + 540 * c);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) ButtonCode_[r][c] = kButtons[r][c];
}

bool ButtonGrid::HitTest(float x, float y, std::int16_t& out_row, std::int16_t& out_column) const {
    out_row = -1;
    out_column = -1;
    // Both edges are excluded; every column and row is looked at, the last
    // match winning, though with these tables at most one can match.
    for (std::int16_t c = 0; c < kColumns; ++c) {
        const std::int16_t left = ButtonLeft_[c];
        if (x > left && x < static_cast<std::int16_t>(left + kCellTwips)) out_column = c;
    }
    if (out_column == -1) return false;
    for (std::int16_t r = 0; r < kRows; ++r) {
        const std::int16_t top = ButtonTop_[r];
        if (y > top && y < static_cast<std::int16_t>(top + kCellTwips)) out_row = r;
    }
    if (out_row == -1) return false;
    return ButtonCode_[out_row][out_column] != 0;
}

}  // namespace corvina::panel
