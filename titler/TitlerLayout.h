#pragma once

#include "desktop/Twips.h"

#include <cstdint>

namespace corvina::titler {

using desktop::TwipsRect;

struct TitlerLayout {
    TwipsRect title;   // txtTitle
    TwipsRect tracks;  // lstTracks
    TwipsRect go;      // cmdGo
};

// The design of the window: client area and the controls' places, in twips.
inline constexpr int kDesignClientWidth = 4680;
inline constexpr int kDesignClientHeight = 3195;
inline constexpr TitlerLayout kDesignLayout{
    {120, 120, 4455, 285},
    {120, 480, 4455, 2205},
    {3120, 2760, 1455, 375},
};

// Six pixels in twips: the gap kept around the controls.
std::int16_t MarginTwips();

// Fits the controls to a client area: the title box and the list take the
// width, the list the height left over, and Go! keeps to the bottom right.
// The tops of the title box and the list, the heights of the title box and
// of Go! and the width of Go! keep their design values. A client area too
// small for the controls gives sizes of 0, never negative ones.
TitlerLayout LayOutTitler(int clientWidth, int clientHeight, std::int16_t margin);

}  // namespace corvina::titler
