// The window logic that every toolkit shares, over fake windows: a run that
// outlives its window's close, and the slot that makes a window afresh.

#include "desktop/Windowing.h"
#include "tests/support/FakeWindow.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace {

using corvina::desktop::OutlivingRun;
using corvina::desktop::WindowHook;
using corvina::desktop::WindowSlot;
using corvina::testing::FakeWindow;

std::vector<std::unique_ptr<WindowHook>> Hooks(std::initializer_list<FakeWindow*> windows) {
    std::vector<std::unique_ptr<WindowHook>> hooks;
    for (FakeWindow* w : windows) hooks.push_back(w ? w->MakeHook() : nullptr);
    return hooks;
}

TEST(OutlivingRun, ClosedDuringItsRunTheWindowHidesAtOnceAndIsDeletedOnlyAfterIt) {
    FakeWindow window;
    window.showing = true;
    OutlivingRun run(window.MakeHook(), nullptr);

    // Idle, the close goes on as usual.
    EXPECT_FALSE(run.KeepUntilRunEnds(false));
    run.RunEnded();
    EXPECT_TRUE(window.showing);
    EXPECT_FALSE(run.Closing());
    EXPECT_EQ(window.deletesAsked, 0);

    EXPECT_TRUE(run.KeepUntilRunEnds(true));
    EXPECT_FALSE(window.showing);
    EXPECT_TRUE(run.Closing());
    EXPECT_EQ(window.deletesAsked, 0) << "deleted while its run goes on";
    run.RunEnded();
    EXPECT_EQ(window.deletesAsked, 1);
}

TEST(OutlivingRun, WaitsUntilEveryFinishingWindowHasGoneWhicheverGoesFirst) {
    FakeWindow self, a, b, alreadyGone;
    alreadyGone.Go();
    int changes = 0;
    OutlivingRun run(self.MakeHook(), [&] { ++changes; });
    run.WaitFor(Hooks({&a, nullptr, &alreadyGone, &b}));
    EXPECT_TRUE(run.Waiting());
    a.Go();
    EXPECT_TRUE(run.Waiting()) << "b is still there";
    b.Go();
    EXPECT_FALSE(run.Waiting());
    EXPECT_EQ(changes, 4);  // the one gone already at once, at the end of WaitFor, and as each went

    // The waiting window goes before the one it waits for.
    FakeWindow lingering;
    std::optional<OutlivingRun> waiter(std::in_place, self.MakeHook(), [&] { ++changes; });
    waiter->WaitFor(Hooks({&lingering}));
    EXPECT_EQ(changes, 5);
    waiter.reset();
    lingering.Go();
    EXPECT_EQ(changes, 5);
}

TEST(WindowSlot, MakesAWindowAtFirstShowAndAfreshOnceItClosedHandingOnThoseStillFinishing) {
    std::deque<FakeWindow> made;
    std::vector<FakeWindow*> handed;
    bool makeNone = false;
    WindowSlot slot([&](const std::vector<WindowHook*>& finishing) -> std::unique_ptr<WindowHook> {
        handed.clear();
        for (WindowHook* hook : finishing) handed.push_back(&static_cast<FakeWindow::Hook*>(hook)->window());
        if (makeNone) return nullptr;
        return made.emplace_back().MakeHook();
    });
    const auto shown = [&]() -> FakeWindow* {
        WindowHook* hook = slot.window();
        return hook ? &static_cast<FakeWindow::Hook*>(hook)->window() : nullptr;
    };
    EXPECT_EQ(shown(), nullptr);
    slot.Show();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(shown(), &made[0]);
    slot.Show();  // showing: it only comes to the front
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].broughtToFront, 2);

    made[0].Go();  // closed while idle
    EXPECT_EQ(shown(), nullptr);
    slot.Show();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(handed.empty());

    // Closed during their runs: hidden, still there, each handed on until it
    // has gone.
    made[1].showing = false;
    slot.Show();
    EXPECT_EQ(handed, std::vector<FakeWindow*>{&made[1]});
    made[2].showing = false;
    slot.Show();
    EXPECT_EQ(handed, (std::vector<FakeWindow*>{&made[1], &made[2]}));
    made[1].Go();
    made[3].Go();
    slot.Show();
    EXPECT_EQ(handed, std::vector<FakeWindow*>{&made[2]});
    EXPECT_EQ(shown(), &made[4]);

    // Nothing made: nothing shows, and the one finishing is still handed on.
    made[4].Go();
    makeNone = true;
    slot.Show();
    EXPECT_EQ(shown(), nullptr);
    makeNone = false;
    slot.Show();
    EXPECT_EQ(handed, std::vector<FakeWindow*>{&made[2]});
    EXPECT_EQ(shown(), &made[5]);
}

}  // namespace
