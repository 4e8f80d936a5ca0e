/*
 * Runs scripted timers on a scripted clock and compares the times of their ticks. The fixture's
 * timer writes the clock's time into a list whenever it ticks; the tests switch the timer, move
 * the clock on with RunUntil and look at the list.
 */
#include "tests/support/ScriptedWindowing.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using corvina::testing::RunUntil;
using corvina::testing::ScriptedClock;
using corvina::testing::ScriptedTimers;

constexpr double kStart = 1000.0;

class ScriptedTimerTest : public ::testing::Test {
protected:
    ScriptedClock clock{kStart};
    ScriptedTimers timers{clock};
    std::vector<double> ticks;
    // The interval is in milliseconds and the clock counts seconds, so 2000 is two clock units:
    // enabled at +5, the timer ticks at +7 and +9.
    std::unique_ptr<corvina::desktop::Timer> timer =
        timers.MakeTimer(2000, [this] { ticks.push_back(clock.Now()); });
};

TEST_F(ScriptedTimerTest, TicksEveryIntervalWhileEnabledAndNotBefore) {
    EXPECT_FALSE(timer->IsEnabled());
    RunUntil(clock, kStart + 5);
    EXPECT_TRUE(ticks.empty());
    timer->Enable();
    RunUntil(clock, kStart + 10.5);
    EXPECT_EQ(ticks, (std::vector<double>{kStart + 7, kStart + 9}));
    timer->Disable();
    RunUntil(clock, kStart + 20);
    EXPECT_EQ(ticks.size(), 2u);
}

TEST_F(ScriptedTimerTest, EnablingAnEnabledTimerKeepsItsCount) {
    timer->Enable();
    RunUntil(clock, kStart + 1.5);
    timer->Enable();
    RunUntil(clock, kStart + 2.5);
    // A count begun anew at +1.5 would not tick before +3.5, so the tick at +2 shows that the
    // first count went on.
    EXPECT_EQ(ticks, (std::vector<double>{kStart + 2}));
}

TEST_F(ScriptedTimerTest, RestartOrDisableAndEnableBeginAFullInterval) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Restart", [&] { timer->Restart(); }},
        {"Disable, Enable", [&] {
             timer->Disable();
             timer->Enable();
         }},
    };
    for (const auto& [what, startAfresh] : ways) {
        const double from = clock.Now();
        ticks.clear();
        timer->Enable();
        RunUntil(clock, from + 1.5);
        startAfresh();
        // The count from the first Enable would end at +2 and the fresh one at +3.5, so silence up
        // to +3.4 rules out the old count.
        RunUntil(clock, from + 3.4);
        EXPECT_TRUE(ticks.empty()) << what;
        RunUntil(clock, from + 3.5);
        EXPECT_EQ(ticks, (std::vector<double>{from + 3.5})) << what;
        timer->Disable();
    }
    timer->Restart();  // a disabled timer too
    EXPECT_TRUE(timer->IsEnabled());
}

TEST_F(ScriptedTimerTest, ATickMayDisableOrDestroyItsOwnTimer) {
    int disabledTicks = 0, destroyedTicks = 0;
    std::unique_ptr<corvina::desktop::Timer> disabling, destroying;
    disabling = timers.MakeTimer(1000, [&] {
        ++disabledTicks;
        disabling->Disable();
    });
    destroying = timers.MakeTimer(1000, [&] {
        ++destroyedTicks;
        // Destroys the timer while its own callback runs, which the timers must survive.
        destroying.reset();
    });
    disabling->Enable();
    destroying->Enable();
    timer->Enable();
    RunUntil(clock, kStart + 1);
    // Goes at +1, before its first tick was due at +2.
    timer.reset();  // destroyed while enabled
    RunUntil(clock, kStart + 10);
    EXPECT_EQ(disabledTicks, 1);
    EXPECT_EQ(destroyedTicks, 1);
    EXPECT_EQ(destroying, nullptr);
    EXPECT_TRUE(ticks.empty());
}

TEST_F(ScriptedTimerTest, AZeroIntervalNeverTicks) {
    int count = 0;
    auto zero = timers.MakeTimer(0, [&] { ++count; });
    zero->Enable();
    zero->Restart();
    RunUntil(clock, kStart + 10);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(zero->IsEnabled());
}

}  // namespace
