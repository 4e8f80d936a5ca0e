#pragma once

#include <string>

namespace corvina::desktop {

// Says text (UTF-8, lines ended by '\n') to whoever started the program, as
// a command-line program would: on its standard output (error) when it has
// one (redirected, or a console of its own), else on the console of the
// program that started it (a Command Prompt: a program of the Windows
// subsystem has none of its own), else in a message box, unless box is
// false (an uninstaller's step, which nobody watches and a box would hold up).
void TellUser(const std::string& text, bool error = false, bool box = true);

}  // namespace corvina::desktop
