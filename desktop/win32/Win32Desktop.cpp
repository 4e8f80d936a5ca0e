#include "desktop/win32/Win32Desktop.h"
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

void DispatchOne(MSG& message) {
    if (message.hwnd) {
        const HWND top = GetAncestor(message.hwnd, GA_ROOT);
        if (std::find(dialogWindows.begin(), dialogWindows.end(), top) != dialogWindows.end() &&
            IsDialogMessageW(top, &message))
            return;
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
    // Modal to every window of the program; it stays usable, as the box
    // handles the thread's messages (timers, a player's notifications).
    MessageBoxW(nullptr, text::Utf8ToWide(text).c_str(), text::Utf8ToWide(kApplicationName).c_str(),
                MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

bool Win32Desktop::AskYesNo(const std::string& question) {
    return MessageBoxW(nullptr, text::Utf8ToWide(question).c_str(), text::Utf8ToWide(kApplicationName).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | MB_TASKMODAL | MB_SETFOREGROUND) == IDYES;
}

}  // namespace corvina::desktop
