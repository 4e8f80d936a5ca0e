/*
 * Sums the steps between time-of-day readings, and handles events until a condition holds or that
 * sum reaches the limit.
 */
#include "desktop/Waiting.h"

#include <algorithm>

namespace corvina::desktop {

double DaySpan::ElapsedAt(float now) {
    double step = static_cast<double>(now) - previous_;
    // From 86399 to 1 the step is -86398, and adding a day makes it 2.
    if (step < 0) step += kSecondsPerDay;
    elapsed_ += step;
    previous_ = now;
    return elapsed_;
}

bool HandleEventsUntil(Clock& clock, Events& events, const std::function<bool()>& done, double seconds,
                       double lookEvery) {
    DaySpan waited(clock.TimeOfDay());
    for (double elapsed = 0;; elapsed = waited.ElapsedAt(clock.TimeOfDay())) {
        if (done && done()) return true;
        if (elapsed >= seconds) return false;
        events.WaitForEvents(std::min(lookEvery, seconds - elapsed));
    }
}

}  // namespace corvina::desktop
