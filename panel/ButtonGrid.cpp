#include "panel/ButtonGrid.h"

#include "ir/DeviceCodes.h"

namespace corvina::panel {

namespace {
using namespace corvina::ir;
constexpr std::int32_t kNone = 0;

// Row by row, each from column 0 to 3, as printed on the handset: the code
// each button sends and the name that corvina-send knows it by. A label that
// the handset shows twice carries its group (md-play, cd-play; preset-, vol-).
constexpr ButtonGrid::Button kButtons[ButtonGrid::kRows][ButtonGrid::kColumns] = {
    {{kFunction, "function"},      {kSleep, "sleep"},            {kCdOpenClose, "cd-open/close"}, {kPower, "power"}},
    {{kTunerBand, "tuner-band"},   {kPresetDown, "preset-"},     {kPresetUp, "preset+"},          {kPlayMode, "play-mode"}},
    {{kMdPlay, "md-play"},         {kMdPause, "md-pause"},       {kMdStop, "md-stop"},            {kRepeat, "repeat"}},
    {{kMdPrevious, "md-previous"}, {kMdNext, "md-next"},         {kScroll, "scroll"},             {kNone, ""}},
    {{kCdPlay, "cd-play"},         {kCdPause, "cd-pause"},       {kCdStop, "cd-stop"},            {kVolumeUp, "vol+"}},
    {{kCdPrevious, "cd-previous"}, {kCdNext, "cd-next"},         {kDisplay, "display"},           {kVolumeDown, "vol-"}},
    {{kEdit, "edit"},              {kEditMinus, "edit-"},        {kEditPlus, "edit+"},            {kNone, ""}},
    {{kSelect, "select"},          {kCursorLeft, "cursor-left"}, {kCursorRight, "cursor-right"},  {kDbfb, "dbfb"}},
    {{kSet, "set"},                {kYes, "yes"},                {kNo, "no"},                     {kMusicMenu, "music-menu"}},
};
}  // namespace

std::vector<ButtonGrid::Button> ButtonGrid::Buttons() {
    std::vector<Button> buttons;
    for (const auto& row : kButtons)
        for (const Button& button : row)
            if (button.code != 0) buttons.push_back(button);
    return buttons;
}

void ButtonGrid::Fill() {
    for (std::int16_t r = 0; r < kRows; ++r) ButtonTop_[r] = static_cast<std::int16_t>(415 + 590 * r);
    for (std::int16_t c = 0; c < kColumns; ++c) ButtonLeft_[c] = static_cast<std::int16_t>(310 + 540 * c);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) ButtonCode_[r][c] = kButtons[r][c].code;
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
