#pragma once

#include "deck/DeckChoice.h"

#include <optional>
#include <string>

namespace corvina::panel {

// Start-up of the tray program on Win32: puts the icon into the notification
// area (waiting a while for one) and runs on messages until the menu's Close
// ends the program. Returns the exit status when there is no notification
// area to live in. A second start in the user's session shows the first
// one's panel and ends. It sends on the port and line chosen.
int Win32Main(const deck::DeckChoice& choice);

}  // namespace corvina::panel
