/*
 * Adds the monotonic time since construction to a wall-clock reading taken then, and wraps the sum
 * at one day.
 */
#include "desktop/SystemClock.h"

#include <cmath>
#include <ctime>
#include <thread>

namespace corvina::desktop {

SystemClock::SystemClock()
    : anchorTimeOfDay_(WallTimeOfDay()), anchor_(std::chrono::steady_clock::now()) {}

double SystemClock::WallTimeOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // std::tm has whole seconds only; the difference adds back what the conversion to time_t
    // dropped.
    const double fraction =
        duration<double>(now - system_clock::from_time_t(seconds)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

float SystemClock::TimeOfDay() {
    const double running =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - anchor_).count();
    // An anchor of 86390 with 25 seconds running gives 86415, which fmod brings to 15. The sum
    // stays in double until here, so precision is lost only in the result.
    const float timeOfDay = static_cast<float>(std::fmod(anchorTimeOfDay_ + running, kSecondsPerDay));
    // The last instants of the day round up to 86400 in single precision.
    return timeOfDay >= 86400.0f ? 0.0f : timeOfDay;
}

void SystemClock::Sleep(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace corvina::desktop
