#pragma once

#include "desktop/Desktop.h"

#include <functional>
#include <limits>

namespace corvina::desktop {

// Seconds from one time of day to later ones, counted across midnight: each
// reading earlier than the one before is taken for the turn of a day.
class DaySpan {
public:
    explicit DaySpan(float from) : previous_(from) {}
    double ElapsedAt(float now);

private:
    float previous_;
    double elapsed_ = 0;
};

inline constexpr double kNoEnd = std::numeric_limits<double>::infinity();

// The one wait that keeps the user interface alive: handles events until
// done() answers true (asked first, and again after every pass over the
// events) or until `seconds` have passed, counted across midnight. Each pass
// blocks until an event arrives, the wait's end, or `lookEvery` seconds,
// whichever comes first. True when done() ended the wait.
bool HandleEventsUntil(Clock& clock, Events& events, const std::function<bool()>& done,
                       double seconds = kNoEnd, double lookEvery = kNoEnd);

}  // namespace corvina::desktop
