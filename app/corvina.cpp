// corvina: the tray program. Its icon in the notification area shows the
// remote panel on a left click and the menu on any other.

#include "desktop/Desktop.h"
#include "deck/DeckChoice.h"
#include "panel/qt/mdlMain.h"
#include "serial/LineChoice.h"
#include "serial/PortChoice.h"
#include "text/Printable.h"

#include <QApplication>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kHelp =
    R"(Usage: corvina [--port DEVICE] [--line 46k|38k] [--help | --version]

Corvina remote-controls a Sony hi-fi system and its MiniDisc deck by infrared,
from its icon in the desktop's notification area: a left click on the icon
shows the remote panel, any other click the menu (Send Text, Recorder, Titler,
Serial Port, Close Corvina). Started again while it runs on the same display, it shows the
running one's panel instead.

  --port DEVICE   send through the serial port DEVICE (/dev/ttyUSB0) this time
  --line 38k      drive the LED on the 38 kHz line this time (46k: the standard)
  --help          show this text
  --version       print the version

The serial port is the first of: --port, the environment variable
CORVINA_PORT, the line "port = DEVICE" in the settings file (which Serial
Port in the menu writes), and the build's default. corvina-send --list-ports
lists the machine's ports.

The line is 46k, the standard 46 kHz line (8 data bits), or 38k, a stronger
38.4 kHz carrier (7 data bits) for receivers far away: try it when the deck
answers only from close up. It is chosen as the port is: --line, the
environment variable CORVINA_LINE, the line "line = 38k" in the settings
file (Serial Port in the menu writes it too), else 46k.

Qt's own options (-platform, -display, ...) are taken as well. To send codes
from a terminal, see corvina-send --help.
)";

// --port and --line, taken out of argv before Qt sees them; false with a
// message when one is given wrong.
bool TakeOptions(int& argc, char** argv, corvina::deck::DeckOptions& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string problem;
    if (!corvina::deck::TakeDeckOptions(args, options, problem)) {
        std::fprintf(stderr, "corvina: %s (see corvina --help)\n", problem.c_str());
        return false;
    }
    // What is left keeps its order; argv's strings stay where they are.
    int kept = 1;
    for (int i = 1; i < argc && kept <= static_cast<int>(args.size()); ++i)
        if (argv[i] == args[static_cast<std::size_t>(kept - 1)]) argv[kept++] = argv[i];
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// What the desktop was that Qt could not reach, for the one line that says so.
std::string WhichDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x) return std::string("the display ") + x;
    if (wayland && *wayland) return std::string("the Wayland display ") + wayland;
    return "a display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

// While QApplication connects to the display, Qt's messages are held back:
// when it cannot connect, Qt says so over many lines and aborts, and one line
// is what the user needs. Held messages go out as usual once it is up.
QtMessageHandler g_previousHandler = nullptr;
std::vector<std::pair<QtMsgType, QString>> g_held;

void HoldWhileConnecting(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        const bool noDisplay = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        const bool unreachable = std::any_of(g_held.begin(), g_held.end(), [](const auto& held) {
            return held.second.contains(QLatin1String("could not connect to display")) ||
                   held.second.contains(QLatin1String("Failed to create wl_display"));
        });
        if (noDisplay || unreachable)
            std::fprintf(stderr, "corvina: cannot connect to %s; Corvina needs a desktop session.\n",
                         WhichDisplay().c_str());
        else  // some other reason, such as a missing platform plugin: Qt's first line
            std::fprintf(stderr, "corvina: cannot start: %s\n",
                         corvina::desktop::Sentence(message.section(QLatin1Char('\n'), 0, 0).toStdString()).c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.emplace_back(type, message);
}

}  // namespace

int main(int argc, char** argv) {
    corvina::deck::DeckOptions options;
    if (!TakeOptions(argc, argv, options)) return 2;
    // A faulty line of the settings file is told and left out; the others count.
    options.faults = corvina::serial::Faults::LeaveOutTheLine;
    const corvina::deck::DeckChoice deck = corvina::deck::ChooseDeck(options);
    // Told at start as the settings file's faults are, and once.
    corvina::serial::PortChoice port = deck.port;
    port.problems = deck.problems;
    const corvina::serial::LineChoice& line = deck.line;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            std::printf("\nThe serial port now: %s (%s).\n", corvina::text::Printable(port.device).c_str(),
                        port.Origin().c_str());
            std::printf("The line now: %s (%s).\n", std::string(line.line->name).c_str(), line.Origin().c_str());
            for (const std::string& problem : port.problems) std::fprintf(stderr, "corvina: %s\n", problem.c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("corvina " CORVINA_VERSION);
            return 0;
        }
    }
    // One allocator arena, set before any thread starts: glibc would give
    // each of the recorder's player threads an arena of its own, and the
    // memory those keep after the player has gone grows with every
    // recording. A tray program has no use for parallel allocation.
    mallopt(M_ARENA_MAX, 1);

    // Under Wayland a program cannot place its own windows, and the panel has
    // a fixed place on the screen: go through XWayland where there is one,
    // unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    g_previousHandler = qInstallMessageHandler(HoldWhileConnecting);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    for (const auto& [type, held] : g_held) {
        const QByteArray text = held.toLocal8Bit();
        switch (type) {
        case QtDebugMsg: qDebug("%s", text.constData()); break;
        case QtInfoMsg: qInfo("%s", text.constData()); break;
        case QtWarningMsg: qWarning("%s", text.constData()); break;
        default: qCritical("%s", text.constData()); break;
        }
    }
    g_held.clear();

    // Qt has taken its own options out of argv; what is left is no option of ours.
    if (argc > 1) {
        std::fprintf(stderr, "corvina: unknown argument '%s'. See corvina --help.\n",
                     corvina::text::Printable(argv[1]).c_str());
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("corvina"));
    QApplication::setApplicationVersion(QStringLiteral(CORVINA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("corvina"));
    for (const std::string& problem : port.problems) std::fprintf(stderr, "corvina: %s\n", problem.c_str());
    corvina::deck::UseDeck(deck);
    return corvina::panel::Main(port);
}
