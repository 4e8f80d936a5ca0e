#include "desktop/win32/Win32Desktop.h"

#include "desktop/AccessKey.h"
#include "desktop/win32/Win32Windowing.h"
#include "text/win32/Utf16.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvina::desktop {

namespace {
int busyDepth = 0;
std::vector<HWND> dialogWindows;
}  // namespace

void HandleDialogKeys(HWND window) {
    if (std::find(dialogWindows.begin(), dialogWindows.end(), window) == dialogWindows.end())
        dialogWindows.push_back(window);
}

void ForgetDialogKeys(HWND window) {
    dialogWindows.erase(std::remove(dialogWindows.begin(), dialogWindows.end(), window), dialogWindows.end());
}

namespace {

bool TakesTheFocus(HWND control) {
    return (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(control) && IsWindowEnabled(control);
}

// Alt and a letter in a window with controls, as a dialog takes it: the
// control whose caption has that access key (a label's: the control after
// it in the tab order) takes the focus, and a button is pressed. False when
// no caption has that key.
bool TakeAccessKey(HWND top, wchar_t typed) {
    wchar_t wanted[2] = {typed, 0};
    CharLowerW(wanted);
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || !IsWindowEnabled(child)) continue;
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        wchar_t kind[16]{};
        GetClassNameW(child, kind, 16);
        const bool label = lstrcmpiW(kind, L"Static") == 0;
        const bool button = lstrcmpiW(kind, L"Button") == 0;
        if (!label && !button) continue;
        if (label && (style & SS_NOPREFIX)) continue;
        if (button && (style & BS_TYPEMASK) == BS_GROUPBOX) continue;
        const auto key = AccessKey(text::WideToUtf8(WindowText(child)));
        if (!key || *key > 0xFFFF) continue;
        wchar_t found[2] = {static_cast<wchar_t>(*key), 0};
        CharLowerW(found);
        if (found[0] != wanted[0]) continue;
        if (button) {
            SetFocus(child);
            SendMessageW(child, BM_CLICK, 0, 0);
            return true;
        }
        for (HWND next = GetWindow(child, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
            if (!TakesTheFocus(next)) continue;
            SetFocus(next);
            // A text field reached by the keyboard has its text selected, as in a dialog.
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

void DispatchOne(MSG& message) {
    if (message.hwnd) {
        const HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (std::find(dialogWindows.begin(), dialogWindows.end(), top) != dialogWindows.end()) {
            if (message.message == WM_SYSCHAR && TakeAccessKey(top, static_cast<wchar_t>(message.wParam))) return;
            if (IsDialogMessageW(top, &message)) return;
        }
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int RunMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchOne(message);
    return static_cast<int>(message.wParam);
}

void Win32Desktop::ProcessPendingEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the main loop to see once the handler has returned.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchOne(message);
    }
}

void Win32Desktop::WaitForEvents(double maxSeconds) {
    // Wakes at the first message of any kind, also one that was already in
    // the queue before the call; the caller looks at its clock again after.
    const double ms = std::clamp(std::ceil(maxSeconds * 1000.0), 0.0, 24.0 * 3600 * 1000);
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ProcessPendingEvents();
}

bool Win32Desktop::Busy() {
    return busyDepth > 0;
}

bool Win32Desktop::SetBusyCursor() {
    if (!Busy()) return false;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

void Win32Desktop::BeginBusy() {
    ++busyDepth;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void Win32Desktop::EndBusy() {
    if (busyDepth > 0 && --busyDepth == 0) {
        // Whatever is under the pointer chooses its shape again.
        POINT at;
        GetCursorPos(&at);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        SetCursorPos(at.x, at.y);
    }
}

void Win32Desktop::ShowMessage(const std::string& text) {
    ShowMessage(text, MessageKind::Error);
}

void Win32Desktop::ShowMessage(const std::string& text, MessageKind kind) {
    const UINT icon = kind == MessageKind::Error     ? MB_ICONERROR
                      : kind == MessageKind::Warning ? MB_ICONWARNING
                                                     : MB_ICONINFORMATION;
    // Modal to every window of the program; it stays usable, as the box
    // handles the thread's messages (timers, a player's notifications).
    MessageBoxW(nullptr, text::Utf8ToWide(text).c_str(), text::Utf8ToWide(kApplicationName).c_str(),
                MB_OK | icon | MB_TASKMODAL | MB_SETFOREGROUND);
}

bool Win32Desktop::AskYesNo(const std::string& question) {
    return MessageBoxW(nullptr, text::Utf8ToWide(question).c_str(), text::Utf8ToWide(kApplicationName).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL | MB_SETFOREGROUND) == IDYES;
}

}  // namespace corvina::desktop
