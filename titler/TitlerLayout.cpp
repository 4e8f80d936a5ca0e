/*
 * Starts from the design layout and overwrites only what follows the client area or the margin, so
 * a field not assigned here keeps its design value.
 */
#include "titler/TitlerLayout.h"

#include "desktop/Twips.h"

#include <algorithm>
#include <cmath>

namespace corvina::titler {

std::int16_t MarginTwips() {
    return static_cast<std::int16_t>(std::lround(6.0 * desktop::kTwipsPerPixel));
}

TitlerLayout LayOutTitler(int clientWidth, int clientHeight, std::int16_t margin) {
    const auto size = [](int twips) { return std::max(twips, 0); };
    TitlerLayout l = kDesignLayout;
    l.title.left = margin;
    l.title.width = size(clientWidth - 2 * margin);
    l.tracks.left = margin;
    l.tracks.width = l.title.width;
    // With a margin of 90 at the design height: 3195 - 285 - 375 - 360 = 2175.
    l.tracks.height = size(clientHeight - l.title.height - l.go.height - 4 * margin);
    l.go.left = clientWidth - l.go.width - margin;
    l.go.top = clientHeight - l.go.height - margin;
    return l;
}

}  // namespace corvina::titler
