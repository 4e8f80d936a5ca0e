// corvina.exe: the tray program on Windows. Its icon in the notification
// area shows the remote panel on a left click and the menu on any other.

#include "desktop/win32/Win32Console.h"
#include "deck/DeckChoice.h"
#include "panel/Autostart.h"
#include "panel/win32/Win32Autostart.h"
#include "panel/win32/Win32Instance.h"
#include "panel/win32/Win32Main.h"
#include "serial/LineChoice.h"
#include "serial/PortChoice.h"
#include "text/win32/Utf16.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// How long --end-running waits for the running one to end.
constexpr unsigned long kEndWaitMs = 15000;

const char* const kHelp =
    R"(Usage: corvina.exe [--port DEVICE] [--line 46k|38k] [--help | --version | --remove-autostart | --end-running]

Corvina remote-controls a Sony hi-fi system and its MiniDisc deck by infrared,
from its icon in the notification area: a left click on the icon shows the
remote panel, any other click the menu (Send Text, Recorder, Titler, Serial
Port, Start with Windows, Close Corvina). Started again while it runs, it
shows the running one's panel instead.

  --port DEVICE       send through the serial port DEVICE (COM5) this time
  --line 38k          send on the 38 kHz line this time; 46k is the standard one
  --help              show this text
  --version           print the version
  --remove-autostart  remove the entry that starts Corvina with Windows and
                      end (the uninstaller runs this); the settings file
                      keeps the choice, which the next start follows again
  --end-running       ask the Corvina that runs for this user to end, wait
                      for it and end (the setup program runs this)

The serial port is the first of: --port, the environment variable
CORVINA_PORT, the line "port = DEVICE" in the settings file (which Serial
Port in the menu writes), and the build's default. corvina-send --list-ports
lists the machine's ports.
)";

// The program's arguments, as UTF-8, without its name.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) args.push_back(corvina::text::WideToUtf8(wide[i]));
        LocalFree(wide);
    }
    return args;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using corvina::desktop::TellUser;
    // The serial port: --port, else CORVINA_PORT, else the settings file,
    // else the build's default; the line the same way.
    std::vector<std::string> args = Arguments();
    corvina::deck::DeckOptions options;
    std::string problem;
    if (!corvina::deck::TakeDeckOptions(args, options, problem)) {
        TellUser("corvina: " + problem + " (see corvina --help)\n", true);
        return 2;
    }
    // A faulty line of the settings file is told and left out; the others count.
    const corvina::serial::PortChoice port =
        corvina::serial::ChoosePort(options.port, corvina::serial::Faults::LeaveOutTheLine);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            std::string text = std::string(kHelp) + "\nThe serial port now: " + port.device + " (" + port.Origin() + ").\n";
            for (const std::string& fault : port.problems) text += "\n" + fault + "\n";
            TellUser(text);
            return 0;
        }
        if (arg == "--version") {
            TellUser("corvina " CORVINA_VERSION "\n");
            return 0;
        }
        if (arg == "--end-running") {
            // The setup program's: every file of the old copy can go then.
            return corvina::panel::Win32Instance::EndRunning(kEndWaitMs) ? 0 : 1;
        }
        if (arg == "--remove-autostart") {
            corvina::panel::Win32RunEntry entry;
            if (const std::string why = entry.Write(false); !why.empty()) {
                TellUser("corvina: cannot remove the entry that starts Corvina with Windows: " + why + ".\n", true,
                         false);
                return 1;
            }
            return 0;
        }
    }
    if (!args.empty()) {
        TellUser("corvina: unknown argument '" + args.front() + "'. See corvina --help.\n", true);
        return 2;
    }
    return corvina::panel::Win32Main(port, options.line);
}
