#pragma once

#include <windows.h>

namespace corvina::panel {

// One tray program per user session. The first start holds a named mutex of
// the session's namespace, named after the user; a later start finds it
// held, asks the first one's panel window to show itself and ends.
class Win32Instance {
public:
    enum class Claim {
        First,     // this is the one instance
        Told,      // another one runs and was asked to show its panel
        NoAnswer,  // another one holds the mutex, but its panel did not answer in time
    };
    Win32Instance() = default;
    ~Win32Instance();
    Win32Instance(const Win32Instance&) = delete;
    Win32Instance& operator=(const Win32Instance&) = delete;

    Claim ClaimOrTell();

    // The message a panel window answers by showing the panel (and 1).
    static UINT ShowPanelMessage();
    // The message a panel window answers by ending the program, as Close
    // does (and 1).
    static UINT EndMessage();

    // Asks the Corvina of this user that runs in this session to end, and
    // waits for it up to waitMs. True when none runs any more.
    static bool EndRunning(DWORD waitMs);

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace corvina::panel
