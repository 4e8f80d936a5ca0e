#include "panel/ButtonGrid.h"

namespace corvina::panel {

namespace {
// Row by row, each from column 0 to 3, as printed on the handset.
constexpr std::int32_t kCodes[ButtonGrid::kRows][ButtonGrid::kColumns] = {
    {500012105, 500016096, 500017022, 500016021},     // FUNCTION, SLEEP, CD OPEN/CLOSE, POWER
    {500013015, 500013017, 500013016, 1301850040},    // TUNER BAND, PRESET -, PRESET +, PLAY MODE
    {500015042, 500015041, 500015040, 1301850045},    // MD play, pause, stop; REPEAT
    {500015032, 500015033, 500015025, 0},             // MD previous, next; SCROLL; none
    {500017050, 500017057, 500017056, 500016018},     // CD play, pause, stop; VOL +
    {500016048, 500016049, 500016075, 500016019},     // CD previous, next; DISPLAY; VOL -
    {1301850088, 1301850121, 1301850120, 0},          // EDIT, -, +; none
    {500016098, 1301850122, 1301850123, 500012049},   // SELECT, CURSOR left, right; DBFB
    {500016101, 1301850089, 500015061, 500012098},    // SET, YES, NO, MUSIC MENU
};
}  // namespace

void ButtonGrid::Fill() {
    for (std::int16_t r = 0; r < kRows; ++r) ButtonTop_[r] = static_cast<std::int16_t>(415 + 590 * r);
    for (std::int16_t c = 0; c < kColumns; ++c) ButtonLeft_[c] = static_cast<std::int16_t>(310 + 540 * c);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) ButtonCode_[r][c] = kCodes[r][c];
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
