#pragma once

namespace corvina::panel {

// Start-up of the tray program, on the QApplication of the calling thread:
// loads the panel, which puts the icon into the notification area, and runs
// on events until the menu's Close ends the program. Returns the exit status
// when there is no notification area to live in.
int Main();

}  // namespace corvina::panel
