#pragma once

#include "desktop/Desktop.h"
#include "desktop/SystemClock.h"

#include <string>

#include <windows.h>

namespace corvina::desktop {

// Handles one message taken off the thread's queue: the keyboard keys of a
// window with controls (Tab, the arrow keys, Enter as its default button)
// for windows registered with HandleDialogKeys, else translated and
// dispatched. Every message loop of the program goes through here, so the
// nested waits treat keys as the main loop does.
void DispatchOne(MSG& message);
// Tab and the keys of dialogs for a top-level window and its controls, until
// the window is destroyed.
void HandleDialogKeys(HWND window);
void ForgetDialogKeys(HWND window);

// The main loop: dispatches messages until the program ends.
int RunMessageLoop();

// The desktop services on Win32, for the windows, on the thread that makes
// and runs them.
class Win32Desktop final : public Events, public Pointer, public Messages {
public:
    void ProcessPendingEvents() override;
    void WaitForEvents(double maxSeconds) override;
    void BeginBusy() override;
    void EndBusy() override;
    void ShowMessage(const std::string& text) override;
    void ShowMessage(const std::string& text, MessageKind kind) override;
    bool AskYesNo(const std::string& question) override;

    Services services() { return {clock_, *this, *this, *this}; }

    // True while a busy period is under way. The program's windows answer
    // WM_SETCURSOR with the hourglass then, so that it holds over each of
    // them and their controls (see SetBusyCursor).
    static bool Busy();
    // For a window procedure's WM_SETCURSOR: sets the hourglass and gives
    // true while busy; false lets the default handling choose the pointer.
    static bool SetBusyCursor();

private:
    SystemClock clock_;
};

}  // namespace corvina::desktop
