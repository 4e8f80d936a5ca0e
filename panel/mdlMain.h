#pragma once

#include "desktop/Desktop.h"

#include <functional>

namespace corvina::panel {

// How long start-up waits for a notification area, as when the program
// starts with the session before the desktop's panel is up.
inline constexpr double kNotificationAreaWaitSeconds = 30.0;
inline constexpr const char* kNoNotificationArea =
    "Corvina lives in the notification area (system tray), and this desktop has none. "
    "Start a notification area, or a desktop that has one, then start Corvina again.";

// True as soon as available() is; false once `seconds` have passed without.
// Events are handled while it waits.
bool WaitForNotificationArea(const std::function<bool()>& available, desktop::Clock& clock,
                             desktop::Events& events, double seconds = kNotificationAreaWaitSeconds);

// Start-up of the tray program, on the QApplication of the calling thread:
// loads the panel, which puts the icon into the notification area, and runs
// on events until the menu's Close ends the program. Returns the exit status
// when there is no notification area to live in.
int Main();

}  // namespace corvina::panel
