#pragma once

#include "desktop/Desktop.h"

#include <chrono>

namespace corvina::desktop {

// The machine's time of day. It is read from the local wall clock once, when
// the clock is made, and carried on from there by the monotonic clock, so a
// step of the wall clock (time service, daylight saving) cannot end a wait
// early or stretch it; only the turn of the day brings it back to 0.
class SystemClock final : public Clock {
public:
    SystemClock();
    float TimeOfDay() override;
    void Sleep(double seconds) override;

    // Seconds since local midnight at this moment, in full precision.
    static double WallTimeOfDay();

private:
    double anchorTimeOfDay_;
    std::chrono::steady_clock::time_point anchor_;
};

}  // namespace corvina::desktop
