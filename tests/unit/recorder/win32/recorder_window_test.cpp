// The Win32 recorder window on real controls (under Wine, with an X server),
// with a fake player, a fake port and scripted time: its design places, the
// Go! rule, Enter as the default button, and a run closed under way.

#include "tests/support/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/FakeComm.h"
#include "tests/support/TempDir.h"

#include "desktop/win32/Win32Desktop.h"
#include "recorder/win32/Win32Recorder.h"
#include "text/win32/Utf16.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

using namespace corvina;
using corvina::testing::MessageRecorder;
using corvina::testing::PointerRecorder;
using corvina::testing::ScriptedClock;
using recorder::Win32Recorder;
using corvina::testing::FakePlayer;

std::wstring TextOf(HWND window) {
    return desktop::WindowText(window);
}

RECT PlaceOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The real messages that are waiting, dispatched as the main loop would.
void HandleMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) desktop::DispatchOne(message);
}

class Win32RecorderTest : public ::testing::Test {
protected:
    Win32RecorderTest() {
        auto fake = std::make_unique<FakePlayer>(clock);
        player = fake.get();
        window = recorder::MakeWin32Recorder(ir, services, std::move(fake), {});
        life = window->LifeToken();
        ShowWindow(window->hwnd(), SW_SHOW);
    }
    ~Win32RecorderTest() override {
        if (!life.expired()) DestroyWindow(window->hwnd());
        // What the window's going left in the queue is not the next test's.
        HandleMessages();
    }

    corvina::testing::TempDir dir{"win32-recorder"};
    ScriptedClock clock{1000.0};
    PointerRecorder pointer;
    MessageRecorder messages{&clock, &pointer};
    desktop::Services services{clock, clock, pointer, messages};
    corvina::testing::FakeComm comm{&clock};
    ir::modSonyIR ir{services, comm};
    FakePlayer* player = nullptr;
    Win32Recorder* window = nullptr;
    std::weak_ptr<void> life;
};

TEST_F(Win32RecorderTest, OpensAtItsDesignPlacesInTheLoadState) {
    EXPECT_EQ(TextOf(window->hwnd()), L"MD Recorder");
    RECT client;
    GetClientRect(window->hwnd(), &client);
    EXPECT_EQ(client.right, 312);  // 4680 x 3195 twips
    EXPECT_EQ(client.bottom, 213);
    const LONG_PTR style = GetWindowLongPtrW(window->hwnd(), GWL_STYLE);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "the user can resize it";

    const struct {
        HWND control;
        RECT place;  // in pixels, from twips
        const wchar_t* text;
    } controls[] = {
        {window->txtPlayList, {8, 8, 233, 27}, L""},
        {window->cmdBrowse, {240, 8, 305, 25}, L"B&rowse..."},
        {window->cmdGo, {200, 40, 305, 65}, L"Go!"},
        {window->txtDiscTitle, {64, 80, 297, 99}, L""},
    };
    // The status values begin at their design place or, where the dialog
    // font's captions need more room, further right and on to the frame's
    // inner edge (StatusCaptionsEndClearOfTheirValues).
    for (const auto& [value, top] : {std::pair{window->lblStatus_track, 128}, std::pair{window->lblStatus_name, 152},
                                     std::pair{window->lblStatus_pos, 176}}) {
        const RECT at = PlaceOf(value);
        EXPECT_EQ(at.top, top);
        EXPECT_EQ(at.bottom, top + 17);
        if (at.left == 128) {
            EXPECT_EQ(at.right, 249);
        } else {
            EXPECT_GT(at.left, 128);
            EXPECT_EQ(at.right, 297);  // 120 twips inside the frame's right edge
        }
        EXPECT_EQ(TextOf(value), L"");
    }
    for (const auto& c : controls) {
        const RECT at = PlaceOf(c.control);
        EXPECT_EQ(at.left, c.place.left) << TextOf(c.control).size();
        EXPECT_EQ(at.top, c.place.top);
        EXPECT_EQ(at.right, c.place.right);
        EXPECT_EQ(at.bottom, c.place.bottom);
        EXPECT_EQ(TextOf(c.control), c.text);
    }
    EXPECT_FALSE(IsWindowEnabled(window->cmdGo));
    EXPECT_EQ(GetFocus(), window->txtPlayList);
}

TEST_F(Win32RecorderTest, ActivatedAgainItGivesTheFocusBackToTheControlThatHadIt) {
    SetFocus(window->txtDiscTitle);
    const HWND other = CreateWindowExW(0, L"STATIC", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                       nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);
    EXPECT_NE(GetFocus(), window->txtDiscTitle);
    SetActiveWindow(window->hwnd());
    EXPECT_EQ(GetFocus(), window->txtDiscTitle);
    DestroyWindow(other);
}

TEST_F(Win32RecorderTest, StatusCaptionsEndClearOfTheirValues) {
    // Each caption's text ends before its value begins, further off than
    // words are apart.
    const HDC screen = GetDC(nullptr);
    for (HWND value : {window->lblStatus_track, window->lblStatus_name, window->lblStatus_pos}) {
        const RECT valueAt = PlaceOf(value);
        HWND caption = nullptr;
        for (HWND child = GetWindow(window->hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            const RECT at = PlaceOf(child);
            if (child != value && at.top == valueAt.top && at.left < valueAt.left) caption = child;
        }
        ASSERT_NE(caption, nullptr);
        const HGDIOBJ old = SelectObject(screen, reinterpret_cast<HFONT>(SendMessageW(caption, WM_GETFONT, 0, 0)));
        const std::wstring text = TextOf(caption);
        SIZE size{}, gap{};
        GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
        GetTextExtentPoint32W(screen, L"  ", 2, &gap);
        SelectObject(screen, old);
        EXPECT_GE(valueAt.left - PlaceOf(caption).left - size.cx, gap.cx) << TextOf(caption).size() << " " << size.cx;
        // ... and its label holds it whole: none of it is cut off.
        EXPECT_GE(PlaceOf(caption).right - PlaceOf(caption).left, size.cx) << TextOf(caption).size();
    }
    ReleaseDC(nullptr, screen);
}

TEST_F(Win32RecorderTest, GoIsEnabledExactlyWhileThePlaylistBoxHoldsTextAndEnterClicksIt) {
    SetWindowTextW(window->txtPlayList, L" ");
    EXPECT_TRUE(IsWindowEnabled(window->cmdGo)) << "a blank is text too";
    SetWindowTextW(window->txtPlayList, L"");
    EXPECT_FALSE(IsWindowEnabled(window->cmdGo));

    // Enter in the disc title box, with Go! disabled: nothing.
    SetFocus(window->txtDiscTitle);
    PostMessageW(window->txtDiscTitle, WM_KEYDOWN, VK_RETURN, 0);
    HandleMessages();
    EXPECT_TRUE(messages.texts.empty());

    // With a playlist that is not there, Enter starts the run, which says so.
    const std::string missing = dir / "missing.m3u";
    SetWindowTextW(window->txtPlayList, text::Utf8ToWide(missing).c_str());
    PostMessageW(window->txtDiscTitle, WM_KEYDOWN, VK_RETURN, 0);
    HandleMessages();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(missing), std::string::npos) << messages.texts[0];
}

TEST_F(Win32RecorderTest, ARunShowsItsProgressAndClosingHidesTheWindowUntilTheRunEnds) {
    const std::string list = dir.Write("list.m3u", "one.ogg\ntwo.ogg\n");
    FakePlayer::File song;
    song.duration = 120;
    song.title = "First Song";
    player->files[dir / "one.ogg"] = song;
    player->files[dir / "two.ogg"] = song;
    SetWindowTextW(window->txtPlayList, text::Utf8ToWide(list).c_str());
    SetWindowTextW(window->txtDiscTitle, L"Disc");

    std::wstring caption, track, name;
    bool hiddenAtOnce = false, stillThere = false;
    clock.At(1060, [&] {
        caption = TextOf(window->cmdGo);
        track = TextOf(window->lblStatus_track);
        name = TextOf(window->lblStatus_name);
        SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
        hiddenAtOnce = !IsWindowVisible(window->hwnd());
        stillThere = !life.expired();
    });
    SendMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window->cmdGo), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window->cmdGo));
    EXPECT_EQ(caption, L"Abort");
    EXPECT_EQ(track, L"1 of 2");
    EXPECT_EQ(name, L"First Song");
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_TRUE(stillThere) << "destroyed while its run was under way";
    // The first track is finished as after an Abort; the second never starts.
    EXPECT_EQ(std::count(player->calls.begin(), player->calls.end(), "play"), 1);
    ASSERT_FALSE(comm.writes.empty());
    EXPECT_FALSE(life.expired()) << "destroyed inside the handler of its own click";
    HandleMessages();
    EXPECT_TRUE(life.expired()) << "a closed window must go once its run has returned";
}

// The line beside Go! while the run prepares the deck and after Abort, when
// Go! ("Abort") is disabled until the run has ended.
TEST_F(Win32RecorderTest, TheStageLineAndAbortDisabledUntilTheRunEnds) {
    const std::string list = dir.Write("list.m3u", "one.ogg\n");
    FakePlayer::File song;
    song.duration = 120;
    player->files[dir / "one.ogg"] = song;
    SetWindowTextW(window->txtPlayList, text::Utf8ToWide(list).c_str());
    SetWindowTextW(window->txtDiscTitle, L"Mix 2026");
    const auto click = [this] {
        SendMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window->cmdGo), BN_CLICKED),
                     reinterpret_cast<LPARAM>(window->cmdGo));
    };
    std::wstring preparing, stopping;
    bool enabledAfterAbort = true;
    clock.At(1003, [&] { preparing = TextOf(window->lblStage); });
    clock.At(1030, [&] {
        click();
        stopping = TextOf(window->lblStage);
        enabledAfterAbort = IsWindowEnabled(window->cmdGo);
    });
    click();
    EXPECT_EQ(preparing, L"Preparing the deck");
    EXPECT_EQ(stopping, L"Stopping: titling track 1");
    EXPECT_FALSE(enabledAfterAbort);
    EXPECT_EQ(TextOf(window->lblStage), L"Recording stopped after track 1, disc titled 'Mix 2026'");
    EXPECT_TRUE(IsWindowEnabled(window->cmdGo));
    EXPECT_EQ(TextOf(window->cmdGo), L"Go!");
}

}  // namespace
