#pragma once

#include "serial/PortChoice.h"

#include <optional>
#include <string>

namespace corvina::panel {

// Start-up of the tray program on Win32: puts the icon into the notification
// area (waiting a while for one) and runs on messages until the menu's Close
// ends the program. Returns the exit status when there is no notification
// area to live in. A second start in the user's session shows the first
// one's panel and ends.
int Win32Main(const serial::PortChoice& port, const std::optional<std::string>& lineOption);

}  // namespace corvina::panel
