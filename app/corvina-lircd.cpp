// corvina-lircd: answers lircd's socket protocol, so that LIRC's clients
// (irsend, home automation, media centres) send the panel's codes through
// the same IR module and port as the tray program and corvina-send.

#include "ir/CodeSender.h"
#include "lircd/LircServer.h"
#include "lircd/LircSockets.h"
#include "deck/DeckChoice.h"
#include "serial/PortChoice.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

namespace {

using corvina::lircd::LircServer;

// Opens each line this program writes on standard error, and is handed to the sender as well, so
// that its messages carry the same name.
constexpr const char* kProgram = "corvina-lircd";

// The raw string is cut in two around BuildDefaultDevice(), so the help names the device this
// build really falls back to.
void PrintHelp() {
    std::cout << R"(Usage: corvina-lircd [--port DEVICE] [--line 46k|38k] [--socket PATH]
                     [--listen [ADDRESS:]PORT] [--every-user]

Answers lircd's socket protocol and sends the codes through the IR LED on the
serial port's transmit line, so that LIRC's clients drive the hi-fi system:
irsend -d SOCKET SEND_ONCE corvina md-play. The remote is called corvina; its
keys are the names of corvina-send --list.

  --port DEVICE   the serial device of the LED; else CORVINA_PORT, else the
                  settings file's port, else )"
              << corvina::serial::BuildDefaultDevice() << R"(
  --line 38k      the 38 kHz line (7 data bits), a stronger carrier for a deck
                  that answers only from close up; else CORVINA_LINE, else the
                  settings file's line, else 46k (the standard 46 kHz line)
  --socket PATH   listen on the Unix socket PATH instead of
                  $XDG_RUNTIME_DIR/corvina/lircd (made for this user alone)
  --listen [ADDRESS:]PORT
                  listen on TCP as well, on a loopback address only
                  (127.0.0.1 when none is given); any local user can send then
  --every-user    serve every user's clients on the Unix sockets, whose
                  rights decide who reaches them (the system service's
                  /run/lirc/corvina.socket, for the group dialout); else
                  this user's alone
  --help          show this text
  --version       print the version

Requests: VERSION, LIST, LIST corvina, LIST corvina KEY,
SEND_ONCE corvina KEY... [COUNT] (each key COUNT times, separate presses;
at most 50 codes in all), SEND_START corvina KEY and SEND_STOP corvina KEY
(the key held, its frame again and again with no pause, until the stop or
30 s). Codes go out at least 0.5 s apart, also after a code sent by another
program of the same user on the same port.

Started by systemd (corvina-lircd.socket) it serves the sockets it is given.
It logs one line per request, and every failure, on standard error, and ends
on SIGTERM or SIGINT.

Exit status: 0 when stopped by a signal, 1 when it cannot listen, 2 for bad
arguments.
)";
}

// Returns the exit status for bad arguments, so main can end with "return Usage(...)". It is
// called only before the deck is chosen or a socket opened, so there is nothing to undo.
int Usage(const std::string& problem) {
    std::cerr << kProgram << ": " << problem << " (see " << kProgram << " --help)" << std::endl;
    return 2;
}

}  // namespace

// Runs in a fixed order: arguments, deck, server, listeners, stop signals, then the loop. Bad
// arguments end with 2 and a failure to start with 1, while a stop that makes Run() return ends
// with 0.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    corvina::deck::DeckOptions deckOptions;
    // Must come before the loop below, which refuses every argument it doesn't know: --port and
    // --line have to be out of args by then.
    if (std::string problem; !corvina::deck::TakeDeckOptions(args, deckOptions, problem)) return Usage(problem);
    std::string socketPath, listen;
    bool everyUser = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "corvina-lircd " CORVINA_VERSION "\n";
            return 0;
        }
        if (arg == "--every-user") {
            everyUser = true;
            continue;
        }
        if (arg == "--socket" || arg == "--listen") {
            // Keeps args[++i] in range: with "--socket" as the sole argument, i + 1 is 1, the
            // size, and the run ends here.
            if (i + 1 == args.size()) return Usage(arg + " needs a value");
            (arg == "--socket" ? socketPath : listen) = args[++i];
            // arg still refers to the option, not to the value that i has moved on to, so the
            // message names the option.
            if (args[i].empty()) return Usage(arg + " needs a value; it is empty");
            continue;
        }
        return Usage("unknown argument '" + arg + "'");
    }
    if (!listen.empty()) {
        // Checked before anything is opened, so an address that is refused counts as a bad
        // argument (2), not as a failure to listen (1).
        if (const std::string problem = corvina::lircd::LoopbackProblem(listen); !problem.empty()) return Usage(problem);
    }

    const corvina::deck::DeckChoice deck = corvina::deck::ChooseDeck(deckOptions);
    // Problems with the choice of deck are reported but do not end the run.
    for (const std::string& problem : deck.problems) std::cerr << kProgram << ": " << problem << std::endl;
    corvina::deck::UseDeck(deck);

    // Writing to a client that has hung up would otherwise kill the process; ignored, the signal
    // leaves the write to fail with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Declared before served, and so destroyed after it: the server never outlives the sender it
    // was given.
    corvina::ir::ConsoleSender sender(std::cerr, kProgram);
    // The server's wake-up pipe may be refused (no descriptors left): said
    // in one line, as every failure to start is.
    std::optional<LircServer> served;
    try {
        served.emplace(sender, std::cerr, CORVINA_VERSION);
    } catch (const std::system_error& error) {
        std::cerr << kProgram << ": cannot start: " << error.what() << std::endl;
        return 1;
    }
    LircServer& server = *served;
    if (everyUser) server.ServeEveryUser();
    std::string problem;
    std::string made;  // the socket this run made, taken away at the end
    corvina::lircd::SocketFile madeFile;
    // Another server may have put its own socket there meanwhile: that one stays.
    const auto removeMade = [&] {
        // made stays empty when systemd passed the sockets, so those are never removed here.
        if (!made.empty() && !corvina::lircd::RemoveSocketFile(made, madeFile))
            std::cerr << kProgram << ": " << made << " is no longer the socket it made; left as it is" << std::endl;
    };

    // Sockets from systemd's socket activation come first; without them the
    // server makes its own.
    const int passed = sd_listen_fds(1);
    // A negative result is an errno with its sign turned, hence strerror(-passed). Zero is no
    // failure: it leads to the server's own socket below.
    if (passed < 0) {
        std::cerr << kProgram << ": Cannot take the sockets from systemd: " << std::strerror(-passed) << std::endl;
        return 1;
    }
    // The descriptors passed are consecutive: with two of them, SD_LISTEN_FDS_START and the one
    // after it.
    for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + passed; ++fd) {
        const bool isUnix = sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) > 0;
        // Family 0 and port 0 match any, so IPv4 and IPv6 both pass. A negative result, an error
        // in the check itself, is refused like a plain no.
        if (!isUnix && sd_is_socket_inet(fd, 0, SOCK_STREAM, 1, 0) <= 0) {
            std::cerr << kProgram << ": Cannot use socket " << fd << " from systemd: it is no listening stream socket"
                      << std::endl;
            return 1;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        server.AddListener(fd, isUnix);
    }
    // With sockets from systemd, --socket has no effect; --listen is still served, further down.
    if (passed == 0) {
        if (socketPath.empty()) {
            socketPath = corvina::lircd::DefaultSocketPath(problem);
            // Only the default path gets its folder made: for /run/user/1000/corvina/lircd that is
            // /run/user/1000/corvina. A path from --socket is used as given.
            if (socketPath.empty() ||
                !corvina::lircd::MakePrivateFolder(socketPath.substr(0, socketPath.rfind('/')), problem)) {
                std::cerr << kProgram << ": " << problem << std::endl;
                return 1;
            }
        }
        const int fd = corvina::lircd::ListenUnix(socketPath, problem, &madeFile);
        if (fd < 0) {
            std::cerr << kProgram << ": " << problem << std::endl;
            return 1;
        }
        // Set only once listening has succeeded, so that a failed start never tries to remove a
        // socket it did not make.
        made = socketPath;
        server.AddListener(fd, true);
    }
    if (!listen.empty()) {
        const int fd = corvina::lircd::ListenLoopback(listen, problem);
        if (fd < 0) {
            std::cerr << kProgram << ": " << problem << std::endl;
            // The Unix socket may exist by now, so this exit has to take it away; the earlier ones
            // come before made is set.
            removeMade();
            return 1;
        }
        server.AddListener(fd, false);
    }

    // Comes before Run(), so that a stop signal ends the loop and control reaches removeMade()
    // instead of the process dying with its socket file left behind.
    server.CatchStopSignals();

    std::cerr << kProgram << ": serving "
              << (passed ? std::to_string(passed) + " socket(s) from systemd" : made)
              << (listen.empty() ? "" : " and " + listen) << "; sending to " << deck.port.device << " ("
              << deck.port.Origin() << ")" << std::endl;
    server.Run();
    removeMade();
    std::cerr << kProgram << ": stopped" << std::endl;
    return 0;
}
