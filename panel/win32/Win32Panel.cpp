#include "panel/win32/Win32Panel.h"

#include "assets/win32/Win32Resources.h"
#include "desktop/win32/Win32Desktop.h"
#include "panel/Autostart.h"
#include "panel/win32/Win32Instance.h"
#include "text/win32/Utf16.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvina::panel {

namespace {

using desktop::ResourceIcon;
using desktop::ScreenDpi;
using desktop::ScreenPixelsToTwips;
using desktop::TwipsToScreenPixels;

constexpr UINT kTrayMessage = WM_APP + 1;
// Far above the commands of the shared menu's entries.
constexpr UINT kStartWithWindowsCommand = 1000;

// The pixel at or right after a position in twips. A cell's square starts
// there, so the ring lies on the cell's pixels.
int PixelAtOrAfter(int twips) {
    return static_cast<int>(std::ceil(twips * ScreenDpi() / 1440.0));
}

// The picture's shape, scaled to a window of `width` x `height`: every pixel
// but those of the outside colour, taken row by row in runs. Nothing when the
// picture cannot be read.
HRGN ShapeOfPicture(HBITMAP picture, SIZE pictureSize, int width, int height) {
    if (!picture || pictureSize.cx <= 0 || pictureSize.cy <= 0) return nullptr;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = pictureSize.cx;
    format.bmiHeader.biHeight = -pictureSize.cy;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pictureSize.cx) * pictureSize.cy);
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, picture, 0, pictureSize.cy, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != pictureSize.cy) return nullptr;

    // In memory a pixel is blue, green, red and a spare byte.
    const COLORREF outsideColour = CORVINA_HANDSET_OUTSIDE;
    const std::uint32_t outside = (GetRValue(outsideColour) << 16) | (GetGValue(outsideColour) << 8) |
                                  GetBValue(outsideColour);
    const HRGN shape = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < pictureSize.cy; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * pictureSize.cx;
        for (int x = 0; x < pictureSize.cx;) {
            if ((row[x] & 0xFFFFFF) == outside) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < pictureSize.cx && (row[x] & 0xFFFFFF) != outside) ++x;
            const HRGN run = CreateRectRgn(MulDiv(start, width, pictureSize.cx), MulDiv(y, height, pictureSize.cy),
                                           MulDiv(x, width, pictureSize.cx), MulDiv(y + 1, height, pictureSize.cy));
            CombineRgn(shape, shape, run, RGN_OR);
            DeleteObject(run);
        }
    }
    return shape;
}

}  // namespace

Win32Panel::Win32Panel(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers,
                       desktop::Ending& ending)
    : Win32Window(false), panel_(ir, input, timers, ending, *this) {
    // The picture for the screen's scale, drawn at the panel's size: 1:1 at
    // 96 and 192 dots per inch.
    const int picture = ScreenDpi() > 120 ? CORVINA_HANDSET_2X : CORVINA_HANDSET_1X;
    picture_ = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(picture), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP info{};
    if (picture_ && GetObjectW(picture_, sizeof info, &info)) pictureSize_ = {info.bmWidth, info.bmHeight};
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

    const int width = TwipsToScreenPixels(kPanelWidthTwips), height = TwipsToScreenPixels(kPanelHeightTwips);
    Create(text::Utf8ToWide(desktop::kApplicationName), WS_POPUP, WS_EX_TOOLWINDOW, width, height,
           CORVINA_PROGRAM_ICON);
    // The window takes the handset's shape: its rounded corners show what
    // lies beneath. The window owns the region from here on.
    if (hwnd()) {
        if (const HRGN shape = ShapeOfPicture(picture_, pictureSize_, width, height))
            if (!SetWindowRgn(hwnd(), shape, FALSE)) DeleteObject(shape);
    }

    icon_.cbSize = sizeof icon_;
    icon_.hWnd = hwnd();
    icon_.uID = 1;
    icon_.uFlags = NIF_ICON | NIF_MESSAGE;  // the tool tip comes with SetToolTip
    icon_.uCallbackMessage = kTrayMessage;
    icon_.hIcon = ResourceIcon(CORVINA_TRAY_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
}

Win32Panel::~Win32Panel() {
    RemoveTrayIcon();
    if (picture_) DeleteObject(picture_);
}

bool Win32Panel::AddTrayIcon() {
    if (!iconAdded_ && hwnd()) iconAdded_ = Shell_NotifyIconW(NIM_ADD, &icon_) != FALSE;
    return iconAdded_;
}

namespace {
// Copies text into a fixed field of the icon's data, cut to fit.
template <std::size_t N>
void CopyField(wchar_t (&field)[N], const std::string& text) {
    const std::wstring wide = text::Utf8ToWide(text);
    const std::size_t length = std::min(wide.size(), N - 1);
    wide.copy(field, length);
    field[length] = L'\0';
}
}  // namespace

void Win32Panel::SetToolTip(const std::string& text) {
    CopyField(icon_.szTip, text);
    icon_.uFlags = text.empty() ? (icon_.uFlags & ~NIF_TIP) : (icon_.uFlags | NIF_TIP);
    if (iconAdded_) Shell_NotifyIconW(NIM_MODIFY, &icon_);
}

void Win32Panel::Notify(const std::string& title, const std::string& text) {
    if (!iconAdded_) return;
    NOTIFYICONDATAW balloon = icon_;
    balloon.uFlags = NIF_INFO;
    CopyField(balloon.szInfoTitle, title);
    CopyField(balloon.szInfo, text);
    balloon.dwInfoFlags = NIIF_INFO;
    balloon.uTimeout = 15000;
    Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

void Win32Panel::RemoveTrayIcon() {
    if (iconAdded_) Shell_NotifyIconW(NIM_DELETE, &icon_);
    iconAdded_ = false;
}

void Win32Panel::ShowPanel() {
    const POINT place{TwipsToScreenPixels(kPanelLeftTwips), TwipsToScreenPixels(kPanelTopTwips)};
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromPoint(place, MONITOR_DEFAULTTONEAREST), &monitor)) area = monitor.rcWork;
    const ScreenPoint at =
        PlaceWithin(place.x, place.y, TwipsToScreenPixels(kPanelWidthTwips), TwipsToScreenPixels(kPanelHeightTwips),
                    area.left, area.top, area.right - area.left, area.bottom - area.top);
    // Shown, then given the focus, for the arrows, Return, Space and Esc.
    // Shown with activation, Wine would take it for a window that a window
    // manager handles, and wait for one at each hiding.
    SetWindowPos(hwnd(), HWND_TOP, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetForegroundWindow(hwnd());
    SetFocus(hwnd());
}

void Win32Panel::ShowPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    if (!highlightShown_) return;
    const RECT ring = HighlightRect();
    InvalidateRect(hwnd(), &ring, FALSE);
}

void Win32Panel::HidePanel() {
    ShowWindow(hwnd(), SW_HIDE);
}

RECT Win32Panel::HighlightRect() const {
    const auto& grid = panel_.grid();
    const int left = PixelAtOrAfter(grid.ButtonLeft(highlightColumn_));
    const int top = PixelAtOrAfter(grid.ButtonTop(highlightRow_));
    const int size = TwipsToScreenPixels(ButtonGrid::kCellTwips);
    return {left, top, left + size, top + size};
}

void Win32Panel::ShowHighlight(int row, int column) {
    if (highlightShown_ && row == highlightRow_ && column == highlightColumn_) return;
    if (highlightShown_) {
        const RECT old = HighlightRect();
        InvalidateRect(hwnd(), &old, FALSE);
    }
    highlightShown_ = true;
    highlightRow_ = row;
    highlightColumn_ = column;
    const RECT now = HighlightRect();
    InvalidateRect(hwnd(), &now, FALSE);
}

void Win32Panel::HideHighlight() {
    if (!highlightShown_) return;
    highlightShown_ = false;
    const RECT old = HighlightRect();
    InvalidateRect(hwnd(), &old, FALSE);
}

void Win32Panel::Paint() {
    PAINTSTRUCT paint;
    const HDC screen = BeginPaint(hwnd(), &paint);
    RECT client;
    GetClientRect(hwnd(), &client);
    // Drawn off screen first, so that the ring does not flicker as it moves.
    const HDC canvas = CreateCompatibleDC(screen);
    const HBITMAP surface = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ oldSurface = SelectObject(canvas, surface);
    if (picture_) {
        const HDC source = CreateCompatibleDC(screen);
        const HGDIOBJ oldPicture = SelectObject(source, picture_);
        SetStretchBltMode(canvas, HALFTONE);
        StretchBlt(canvas, 0, 0, client.right, client.bottom, source, 0, 0, pictureSize_.cx, pictureSize_.cy,
                   SRCCOPY);
        SelectObject(source, oldPicture);
        DeleteDC(source);
    }
    if (highlightShown_) {
        // A 2-pixel green outline whose outer edge is the cell's square;
        // the button shows through, shaded while it is held down.
        const RECT ring = HighlightRect();
        if (pressed_) {
            const HDC shade = CreateCompatibleDC(screen);
            const HBITMAP black = CreateCompatibleBitmap(screen, 1, 1);
            const HGDIOBJ oldBlack = SelectObject(shade, black);
            SetPixel(shade, 0, 0, RGB(0, 0, 0));
            const HRGN inside = CreateEllipticRgn(ring.left, ring.top, ring.right + 1, ring.bottom + 1);
            SelectClipRgn(canvas, inside);
            const BLENDFUNCTION half{AC_SRC_OVER, 0, 110, 0};
            GdiAlphaBlend(canvas, ring.left, ring.top, ring.right - ring.left, ring.bottom - ring.top, shade, 0, 0,
                          1, 1, half);
            SelectClipRgn(canvas, nullptr);
            DeleteObject(inside);
            SelectObject(shade, oldBlack);
            DeleteObject(black);
            DeleteDC(shade);
        }
        const HPEN pen = CreatePen(PS_INSIDEFRAME, std::max(1, MulDiv(2, ScreenDpi(), 96)), RGB(0, 255, 0));
        const HGDIOBJ oldPen = SelectObject(canvas, pen);
        const HGDIOBJ oldBrush = SelectObject(canvas, GetStockObject(NULL_BRUSH));
        Ellipse(canvas, ring.left, ring.top, ring.right, ring.bottom);
        SelectObject(canvas, oldBrush);
        SelectObject(canvas, oldPen);
        DeleteObject(pen);
    }
    if (irLit_) {
        // Red, as a handset's LED lights behind its window.
        const RECT glass = IrWindowRect();
        const HBRUSH red = CreateSolidBrush(RGB(255, 32, 24));
        const HGDIOBJ oldBrush = SelectObject(canvas, red);
        const HGDIOBJ oldPen = SelectObject(canvas, GetStockObject(NULL_PEN));
        const int round = 2 * TwipsToScreenPixels(kIrWindowRadiusTwips);
        RoundRect(canvas, glass.left, glass.top, glass.right + 1, glass.bottom + 1, round, round);
        SelectObject(canvas, oldPen);
        SelectObject(canvas, oldBrush);
        DeleteObject(red);
    }
    BitBlt(screen, 0, 0, client.right, client.bottom, canvas, 0, 0, SRCCOPY);
    SelectObject(canvas, oldSurface);
    DeleteObject(surface);
    DeleteDC(canvas);
    EndPaint(hwnd(), &paint);
}

RECT Win32Panel::IrWindowRect() const {
    const int left = TwipsToScreenPixels(kIrWindowLeftTwips), top = TwipsToScreenPixels(kIrWindowTopTwips);
    return {left, top, left + TwipsToScreenPixels(kIrWindowWidthTwips), top + TwipsToScreenPixels(kIrWindowHeightTwips)};
}

void Win32Panel::ShowIrWindowLit(bool lit) {
    if (irLit_ == lit || !hwnd()) return;
    irLit_ = lit;
    // Painted now: the line goes out without the message loop.
    const RECT glass = IrWindowRect();
    InvalidateRect(hwnd(), &glass, FALSE);
    if (IsWindowVisible(hwnd())) UpdateWindow(hwnd());
}

void Win32Panel::PopUpMenu() {
    if (menuOpen_) return;
    // Each entry's command is its index in the menu plus one: 0 is no choice.
    // "Start with Windows" comes after the entries before the separator.
    struct Entry {
        std::wstring caption;  // empty for the separator
        UINT command;
        bool checked;
    };
    std::vector<Entry> entries;
    UINT command = 0;
    bool separated = false;
    for (int entry = 0; entry < static_cast<int>(std::size(RemotePanel::kMenu)); ++entry) {
        const char* caption = panel_.MenuCaption(entry);
        ++command;
        if (std::string(caption) == "-") {
            if (!separated && startWithWindows_.toggle)
                entries.push_back({text::Utf8ToWide(Autostart::kCaption), kStartWithWindowsCommand,
                                   startWithWindows_.checked && startWithWindows_.checked()});
            separated = true;
            entries.push_back({L"", 0, false});
        } else {
            entries.push_back({text::Utf8ToWide(caption), command, false});
        }
    }
    POINT at;
    GetCursorPos(&at);
    menuOpen_ = true;
    auto chosen = std::make_shared<UINT>(0);
    // The menu's modal loop runs on a thread of its own, so that a text or
    // a run under way here goes on while it is open.
    const DWORD here = GetCurrentThreadId();
    desktop::RunBeside(
        [entries, at, chosen, here] {
            // One input state with the program's windows: the keys go to
            // the menu wherever the windowing system sends them.
            const bool attached = AttachThreadInput(GetCurrentThreadId(), here, TRUE) != FALSE;
            const HMENU menu = CreatePopupMenu();
            for (const Entry& e : entries) {
                if (e.caption.empty())
                    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                else
                    AppendMenuW(menu, MF_STRING | (e.checked ? MF_CHECKED : MF_UNCHECKED), e.command,
                                e.caption.c_str());
            }
            // The menu's owner, a hidden window of this thread. Without the
            // focus the menu would not close when the user clicks elsewhere,
            // nor take its access keys.
            const HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                               nullptr, GetModuleHandleW(nullptr), nullptr);
            SetForegroundWindow(owner);
            *chosen = static_cast<UINT>(
                TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr));
            PostMessageW(owner, WM_NULL, 0, 0);
            DestroyMenu(menu);
            DestroyWindow(owner);
            if (attached) AttachThreadInput(GetCurrentThreadId(), here, FALSE);
        },
        [this, chosen] {
            menuOpen_ = false;
            if (*chosen == kStartWithWindowsCommand)
                startWithWindows_.toggle();
            else if (*chosen != 0)
                panel_.RunMenuEntry(static_cast<int>(*chosen) - 1);
        });
}

LRESULT Win32Panel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto twipsX = [lParam] { return ScreenPixelsToTwips(GET_X_LPARAM(lParam)); };
    const auto twipsY = [lParam] { return ScreenPixelsToTwips(GET_Y_LPARAM(lParam)); };
    switch (message) {
    case kTrayMessage:
        // A task-modal box (a message or a question) has the program's
        // windows disabled, but the icon's clicks still come: they wait for
        // the answer, or a menu opened in the box's loop could start a
        // second run nested in the first.
        if (!IsWindowEnabled(hwnd())) return 0;
        switch (LOWORD(lParam)) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: panel_.TrayIcon1_MouseEvent(1); break;
        case WM_RBUTTONUP: panel_.TrayIcon1_MouseEvent(2); break;
        case WM_MBUTTONUP: panel_.TrayIcon1_MouseEvent(4); break;
        default: break;
        }
        return 0;
    case WM_MOUSEMOVE:
        panel_.MouseMove(twipsX(), twipsY());
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Held, the panel stays up; the release comes here even off the panel.
        SetCapture(hwnd());
        panel_.MouseDown(twipsX(), twipsY());
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
        std::optional<PanelKey> key;
        switch (wParam) {
        case VK_LEFT: key = PanelKey::Left; break;
        case VK_RIGHT: key = PanelKey::Right; break;
        case VK_UP: key = PanelKey::Up; break;
        case VK_DOWN: key = PanelKey::Down; break;
        case VK_RETURN:
        case VK_SPACE: key = PanelKey::Send; break;
        case VK_ESCAPE: key = PanelKey::Hide; break;
        default: return Default(message, wParam, lParam);
        }
        // Bit 30: the key was down already, a repeat. A held Return sends
        // once, at its release; the arrows repeat.
        const bool repeat = (lParam & (1 << 30)) != 0;
        if (message == WM_KEYUP)
            panel_.KeyUp(*key);
        else if (!repeat || *key != PanelKey::Send)
            panel_.KeyDown(*key);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        // wParam: the buttons still down after this release.
        // Let go before the send, whose message box must get the mouse.
        const bool stillDown = (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
        if (!stillDown && GetCapture() == hwnd()) ReleaseCapture();
        panel_.MouseUp(twipsX(), twipsY(), stillDown);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture taken away (a menu, a box): no release will come.
        panel_.PressLost();
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_CLOSE:
        // The panel stays for the whole run; only the menu's Close ends it.
        HidePanel();
        return 0;
    default:
        if (message == Win32Instance::ShowPanelMessage() && message != 0) {
            // Corvina started again: it shows this panel, as a left click on
            // the icon would, unless a box waits for an answer.
            if (IsWindowEnabled(hwnd())) panel_.TrayIcon1_MouseEvent(1);
            return 1;
        }
        if (message == Win32Instance::EndMessage() && message != 0) {
            // The setup program asks: an uninstall or an upgrade. Ends as
            // Close does.
            panel_.mnuClose_Click();
            return 1;
        }
        if (message == taskbarCreated_ && taskbarCreated_ != 0) {
            // The notification area was started again: the icon goes back.
            iconAdded_ = false;
            AddTrayIcon();
            return 0;
        }
        return Default(message, wParam, lParam);
    }
}

}  // namespace corvina::panel
