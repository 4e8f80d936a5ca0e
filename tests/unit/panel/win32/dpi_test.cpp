// A window moved to a monitor of another scale (WM_DPICHANGED, as Windows
// sends it to a per-monitor aware program): it takes the proposed size and
// lays its controls and their type out again at the new scale.

#include "desktop/win32/Win32Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "ir/modSonyIR.h"
#include "panel/win32/Win32SerialPort.h"
#include "tests/support/FakeComm.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/ScriptedSending.h"
#include "titler/TitlerLayout.h"
#include "titler/win32/Win32Titler.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

using namespace corvina;

RECT PlaceOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LONG FontHeight(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return std::labs(font.lfHeight);
}

// Tells the window that it is on a monitor of twice the scale, proposing
// twice its size, as Windows does.
void MoveToTwiceTheScale(desktop::Win32Window& window) {
    RECT frame;
    GetWindowRect(window.hwnd(), &frame);
    RECT proposed{frame.left, frame.top, frame.left + 2 * (frame.right - frame.left),
                  frame.top + 2 * (frame.bottom - frame.top)};
    const int dpi = 2 * window.dpi();
    SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&proposed));
}

class Win32Dpi : public ::testing::Test, protected corvina::testing::ScriptedSending {
protected:
    desktop::Services services{clock, clock, pointer, messages};
};

TEST_F(Win32Dpi, TheSerialPortWindowLaysItsControlsAndTypeOutAgain) {
    auto* window = new panel::Win32SerialPort(services);
    const std::weak_ptr<void> life = window->LifeToken();
    ASSERT_NE(window->hwnd(), nullptr);
    const int before = window->dpi();
    const HWND controls[] = {window->lstPorts, window->txtPort, window->cmdTest, window->cmdOk, window->cmdCancel};
    RECT was[std::size(controls)];
    for (std::size_t i = 0; i < std::size(controls); ++i) was[i] = PlaceOf(controls[i]);
    const LONG typeWas = FontHeight(window->txtPort);
    RECT frameWas;
    GetWindowRect(window->hwnd(), &frameWas);

    MoveToTwiceTheScale(*window);
    EXPECT_EQ(window->dpi(), 2 * before);
    RECT frame;
    GetWindowRect(window->hwnd(), &frame);
    EXPECT_EQ(frame.right - frame.left, 2 * (frameWas.right - frameWas.left));
    EXPECT_EQ(frame.bottom - frame.top, 2 * (frameWas.bottom - frameWas.top));
    // Each place from its twips at the new scale: twice the old, give or
    // take the pixel that rounding gives.
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        SCOPED_TRACE(i);
        const RECT now = PlaceOf(controls[i]);
        EXPECT_NEAR(now.left, 2 * was[i].left, 1);
        EXPECT_NEAR(now.top, 2 * was[i].top, 1);
        EXPECT_NEAR(now.right - now.left, 2 * (was[i].right - was[i].left), 1);
        EXPECT_NEAR(now.bottom - now.top, 2 * (was[i].bottom - was[i].top), 1);
    }
    EXPECT_NEAR(FontHeight(window->txtPort), 2 * typeWas, 1);
    if (!life.expired()) DestroyWindow(window->hwnd());
}

TEST_F(Win32Dpi, TheTitlerFillsItsWindowAgainAtTheNewScale) {
    auto* window = titler::MakeWin32Titler(ir, {}, nullptr);
    const std::weak_ptr<void> life = window->LifeToken();
    ASSERT_NE(window->hwnd(), nullptr);
    MoveToTwiceTheScale(*window);
    // The layout of its client area, in twips at the new scale, placed at
    // that scale.
    RECT client;
    GetClientRect(window->hwnd(), &client);
    const int dpi = window->dpi();
    const auto twips = [dpi](int pixels) { return static_cast<int>(std::lround(pixels * 1440.0 / dpi)); };
    const titler::TitlerLayout layout =
        titler::LayOutTitler(twips(client.right), twips(client.bottom), titler::MarginTwips());
    const auto pixels = [dpi](int value) { return MulDiv(value, dpi, 1440); };
    for (const auto& [control, place] : {std::pair{window->lstTracks, layout.tracks}, std::pair{window->cmdGo, layout.go},
                                          std::pair{window->txtTitle, layout.title}}) {
        const RECT at = PlaceOf(control);
        EXPECT_EQ(at.left, pixels(place.left));
        EXPECT_EQ(at.top, pixels(place.top));
        EXPECT_EQ(at.right - at.left, pixels(place.width));
        EXPECT_EQ(at.bottom - at.top, pixels(place.height));
    }
    // The list's one column as wide as the list, at the new scale.
    EXPECT_GT(ListView_GetColumnWidth(window->lstTracks, 0), pixels(layout.tracks.width) - 8);
    if (!life.expired()) DestroyWindow(window->hwnd());
}

}  // namespace
