#pragma once

#include "serial/PortChoice.h"

namespace corvina::panel {

// Start-up of the tray program, on the QApplication of the calling thread:
// loads the panel, which puts the icon into the notification area, and runs
// on events until the menu's Close ends the program. Returns the exit status
// when there is no notification area to live in. port is the serial port
// chosen at start, already in use; what is wrong with the settings file is
// shown once the icon is up.
int Main(const serial::PortChoice& port);

}  // namespace corvina::panel
