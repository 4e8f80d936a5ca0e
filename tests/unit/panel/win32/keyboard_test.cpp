// The keyboard in the Win32 windows, on real controls (under Wine, with an X
// server): a label's access key takes the focus to its control, a run
// started from the keyboard leaves the focus on a control, and the
// recorder's labels are in the type of the other windows.

#include "desktop/win32/Win32Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "ir/modSonyIR.h"
#include "panel/win32/Win32SerialPort.h"
#include "recorder/win32/Win32Recorder.h"
#include "tests/support/FakeComm.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/ScriptedSending.h"
#include "titler/win32/Win32Titler.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace corvina;
using corvina::testing::MessageRecorder;
using corvina::testing::PointerRecorder;
using corvina::testing::ScriptedClock;

void HandleMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) desktop::DispatchOne(message);
}

// Alt and a letter, as the keyboard gives them to the control with the focus.
void PressAlt(wchar_t letter) {
    const HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    const LPARAM altDown = 1 | (1 << 29);
    PostMessageW(focus, WM_SYSKEYDOWN, static_cast<WPARAM>(towupper(letter)), altDown);
    PostMessageW(focus, WM_SYSCHAR, letter, altDown);
    PostMessageW(focus, WM_SYSKEYUP, static_cast<WPARAM>(towupper(letter)), altDown | (3u << 30));
    HandleMessages();
}

class Win32Keyboard : public ::testing::Test, protected corvina::testing::ScriptedSending {
protected:
    ~Win32Keyboard() override { HandleMessages(); }

    void Show(desktop::Win32Window* window) {
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->hwnd(), nullptr);
        life = window->LifeToken();
        shown = window->hwnd();
        ShowWindow(shown, SW_SHOW);
        SetForegroundWindow(shown);
        SetActiveWindow(shown);
        HandleMessages();
    }
    void TearDown() override {
        if (!life.expired()) DestroyWindow(shown);
    }

    desktop::Services services{clock, clock, pointer, messages};
    std::weak_ptr<void> life;
    HWND shown = nullptr;
};

TEST_F(Win32Keyboard, EachLabelsAccessKeyTakesTheFocusToItsControlInTheSerialPortWindow) {
    auto* window = new panel::Win32SerialPort(services);
    Show(window);
    struct Case {
        wchar_t key;
        HWND from;
        HWND to;
    };
    const Case cases[] = {
        {L'f', window->txtPort, window->lstPorts},  // "Ports &found:"
        {L'p', window->lstPorts, window->txtPort},  // "&Port:"
        {L'P', window->cmdCancel, window->txtPort},
        {L'f', window->cmdOk, window->lstPorts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
        SetFocus(c.from);
        ASSERT_EQ(GetFocus(), c.from);
        PressAlt(c.key);
        EXPECT_EQ(GetFocus(), c.to);
    }
    // A letter that no label has leaves the focus where it is.
    SetFocus(window->txtPort);
    PressAlt(L'q');
    EXPECT_EQ(GetFocus(), window->txtPort);
}

TEST_F(Win32Keyboard, TheDiscTitlesAccessKeyTakesTheFocusToItsBox) {
    auto* window = recorder::MakeWin32Recorder(ir, services, std::make_unique<corvina::testing::FakePlayer>(clock),
                                               {}, nullptr);
    Show(window);
    SetFocus(window->txtPlayList);
    ASSERT_EQ(GetFocus(), window->txtPlayList);
    PressAlt(L'd');  // "&Disc title:"
    EXPECT_EQ(GetFocus(), window->txtDiscTitle);
}

TEST_F(Win32Keyboard, ATitlingRunStartedFromTheKeyboardLeavesTheFocusOnTheList) {
    auto* window = titler::MakeWin32Titler(ir, {}, nullptr);
    Show(window);
    ListView_SetCheckState(window->lstTracks, 1, TRUE);
    SetFocus(window->cmdGo);
    ASSERT_EQ(GetFocus(), window->cmdGo);
    // Space on Go!: the run goes to its end inside the click.
    SendMessageW(window->cmdGo, BM_CLICK, 0, 0);
    HandleMessages();
    EXPECT_FALSE(comm.writes.empty()) << "no run";
    EXPECT_EQ(GetFocus(), window->lstTracks);
}

bool SameType(HFONT a, HFONT b) {
    LOGFONTW one{}, other{};
    GetObjectW(a, sizeof one, &one);
    GetObjectW(b, sizeof other, &other);
    return std::wstring(one.lfFaceName) == other.lfFaceName && one.lfHeight == other.lfHeight &&
           one.lfWidth == other.lfWidth;
}

TEST_F(Win32Keyboard, TheRecordersControlsAreInTheTypeOfTheOtherWindows) {
    auto* window = recorder::MakeWin32Recorder(ir, services, std::make_unique<corvina::testing::FakePlayer>(clock),
                                               {}, nullptr);
    Show(window);
    int labels = 0;
    for (HWND child = GetWindow(window->hwnd(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        EXPECT_TRUE(SameType(font, desktop::DialogFont())) << desktop::WindowText(child).size();
        wchar_t kind[16]{};
        GetClassNameW(child, kind, 16);
        if (std::wstring(kind) == L"Static") ++labels;
    }
    EXPECT_GE(labels, 7);
}

}  // namespace
