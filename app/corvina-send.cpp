// corvina-send: sends code values or a text to the hi-fi system from the
// command line, through the same IR module and port as the tray program.

#include "desktop/ConsoleDesktop.h"
#include "ir/CodeValue.h"
#include "ir/RawCode.h"
#include "ir/modSonyIR.h"
#include "lircd/LircdConf.h"
#include "deck/DeckChoice.h"
#include "deck/Keymap.h"
#include "deck/RunWords.h"
#include "runtime/RunRecord.h"
#include "serial/CommLayer.h"
#include "serial/LineChoice.h"
#include "serial/LineFormat.h"
#include "serial/PortChoice.h"
#include "serial/PortList.h"
#include "text/Printable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "text/win32/Utf16.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

using corvina::ir::modSonyIR;

// The one prefix of everything the program says on standard error.
constexpr const char* kProgram = "corvina-send";
// A port as this system names it, for the examples.
#ifdef _WIN32
constexpr const char* kExamplePort = "COM5";
#else
constexpr const char* kExamplePort = "/dev/ttyUSB0";
#endif

// "38k makes 38400 Hz and serves codes of 34560 to 42240 Hz"
std::string Serves(const corvina::serial::LineFormat& line) {
    const auto served = corvina::ir::CarriersServed(line);
    const auto hz = [](double value) { return std::to_string(std::lround(value)); };
    return std::string(line.name) + " makes " + hz(corvina::ir::LineCarrierHz(line)) + " Hz and serves codes of " + hz(served.lowHz) + " to " + hz(served.highHz) + " Hz";
}

void PrintHelp(const corvina::serial::PortChoice& port, const corvina::serial::LineChoice& line) {
    std::cout <<
        R"(Usage: corvina-send [--port DEVICE] [--line 46k|38k] CODE...
       corvina-send [--port DEVICE] [--line 46k|38k] --text TEXT
       corvina-send [--line 46k|38k] --encode CODE...
       corvina-send [--port DEVICE] [--line 46k|38k] [--encode]
                    --raw TIMINGS [--carrier HZ] | --pronto CODE
       corvina-send --list | --list-ports
       corvina-send --lircd-conf

Sends Sony SIRC infrared codes through the IR LED on a serial port's
transmit line. The port now: )"
              << corvina::text::Printable(port.device) << " (" << port.Origin() << R"().
The line now: )" << line.line->name << " (" << line.Origin() << R"().

  CODE...         send each code in turn, at least 0.5 s apart: a code value
                  or the name of a key: a button of the remote panel
                  ("MD play"), or md-record, md-eject, title-entry, ...
  --text TEXT     send TEXT to the deck's title entry, one code a character
  --port DEVICE   send through DEVICE ()" << kExamplePort << R"() this time
  --line 38k      send on the 38 kHz line this time; 46k is the standard one
  --encode CODE...
                  write the encoded line of each code value on the line
                  chosen to standard output (2212 bytes for the system's
                  codes on 46k, 2528 on 38k); opens no port
  --raw TIMINGS   send another remote's code, given as its marks and
                  spaces in microseconds, a space negative:
                  --raw "9000 -4500 562 -562 562 -1687 ... 562"
  --carrier HZ    the carrier of the --raw code (38000 unless given)
  --pronto CODE   send another remote's code in Pronto hex, as code
                  databases publish them: --pronto "0000 006D 0022 ..."
                  (a learned code: its once sequence, then its repeat
                  sequence once)
                  With --encode, --raw and --pronto write the code's bytes
                  on the line chosen instead of sending it.
  --list          print every key, one a line: code value, name (the
                  panel's buttons first)
  --list-ports    print this machine's serial ports, one a line: the device,
                  then what it is; the one in use is marked
  --lircd-conf    print an lircd.conf of every key, for LIRC's
                  transmitters and receivers
  --help          show this text
  --version       print the version
  --              end the options: what follows is codes (or the text)

The port is the first of: --port, the environment variable CORVINA_PORT,
the line "port = DEVICE" in the settings file )"
              << (port.settingsFile.empty() ? std::string("corvina.conf") : port.settingsFile) << R"(,
and the build's default, )"
              << corvina::serial::BuildDefaultDevice() << R"(.

The line is 46k, the standard 46 kHz line (8 data bits, 0x5B and 0xFF), or
38k, an even 38.4 kHz carrier (7 data bits, 0x5B and 0x7C) that receivers
hear more strongly: try it when the deck answers only from close up. It is
chosen as the port is: --line, the environment variable CORVINA_LINE, the
line "line = 38k" in the settings file, else 46k.

A code value packs a code in decimal digits: address bits x 100000000 +
address x 1000 + command. 500015042 is MD play: 5 address bits, address 15,
command 42. The command may be at most 127 (7 bits), and the address must fit
in its address bits (at most 31 for 5 bits, and never above 32767). A button's
name is the label printed on it; case and the separators space, '-', '_' and
'/' do not matter, and a label that the handset shows twice carries its group:
md-play, cd-play, vol+, preset-.

Another remote's code is laid out in characters of carrier and of dark:
86.8 us each on 46k, 78.125 us on 38k, each edge within half a character
of its place, on the line's own carrier:
  )" << Serves(corvina::serial::kLine38k) << R"(
  )" << Serves(corvina::serial::kLine46k) << R"(
so 38k serves the common 36-40 kHz remotes better. A code has at most 1024
marks and spaces and lasts at most 2 s; one the line cannot carry is
refused, with the reason, and nothing is sent.

Codes go out at least 0.5 s apart, also after a code sent by another program
of the same user on the same port. The first send that fails ends the run:
nothing after it is sent.

Exit status: 0 when every code was sent, 1 when a send failed (the reason is
on standard error), 2 for bad arguments (nothing is sent).
)";
}

int Usage(const std::string& problem, const char* more = "--help") {
    std::cerr << kProgram << ": " << corvina::desktop::Sentence(problem) << " See " << kProgram << " " << more << "."
              << std::endl;
    return 2;
}

void PrintButtons() {
    for (const auto& button : corvina::deck::Keys()) {
        const std::string code = std::to_string(button.code);
        std::cout << code << std::string(11 - code.size(), ' ') << button.name << '\n';
    }
}

// The arguments after the program's name, as UTF-8. On Windows main gets them
// in the ANSI code page, which holds few of a title's letters; the wide
// command line holds them all.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(corvina::text::WideToUtf8(wide[i]));
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

// The port and line of this run, made the ones that every send uses; what
// is wrong with the settings file goes to standard error, and the run goes
// on with the file's sound lines, the faulty ones left out.
corvina::deck::DeckChoice ChooseAndUse(const corvina::deck::DeckOptions& options) {
    corvina::deck::DeckChoice choice = corvina::deck::ChooseDeck(options);
    for (const std::string& problem : choice.problems) std::cerr << kProgram << ": " << problem << std::endl;
    corvina::deck::UseDeck(choice);
    return choice;
}

// A run (a text, or more than one code) holds the deck while it sends, so
// that no other run's codes go out between its own; a single code needs no
// claim and goes out between another run's codes. False, with the one line
// that says who holds the deck, when another run does.
bool ClaimRun(corvina::runtime::RunClaim& claim, const std::string& doing) {
    claim = corvina::runtime::ClaimDeck(corvina::runtime::RunName::Program(kProgram), doing);
    if (claim) return true;
    std::cerr << kProgram << ": " << claim.RefusalMessage() << std::endl;
    return false;
}

// The encoded lines on standard output, as they are: 0, or 1 with the
// reason on standard error.
int WriteEncoded(const std::vector<std::string>& lines) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are, no CR before LF
#endif
    // A write that fails part of the way (a full disk, /dev/full) is a
    // failure, even when the last flush has nothing left to write.
    int error = 0;
    for (const std::string& line : lines)
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() && !error) error = errno;
    if (std::fflush(stdout) != 0 && !error) error = errno;
    if (!error && !std::ferror(stdout)) return 0;
    std::cerr << kProgram << ": cannot write the encoded lines: "
              << (error ? std::strerror(error) : "the output refused them") << std::endl;
    return 1;
}

// --raw and --pronto: another remote's code, read, laid out on the line
// chosen and judged before anything is sent; then written (--encode) or
// sent as one code, as a key is.
struct RawOptions {
    std::optional<std::string> raw, pronto, carrier;
    bool Given() const { return raw || pronto || carrier; }
};

bool TakeRawOptions(std::vector<std::string>& args, RawOptions& options, std::string& problem) {
    using corvina::serial::TakeOption;
    return TakeOption(args, "--raw", "the code's marks and spaces in microseconds, such as \"9000 -4500 562\"",
                      options.raw, problem) &&
           TakeOption(args, "--pronto", "a Pronto hex code, such as \"0000 006D ...\"", options.pronto, problem) &&
           TakeOption(args, "--carrier", "a frequency in Hz, such as 38000", options.carrier, problem);
}

int SendRawCode(std::vector<std::string> args, const RawOptions& options,
                const corvina::deck::DeckOptions& deckOptions) {
    if (options.raw && options.pronto) return Usage("give one code: --raw or --pronto, not both");
    if (!options.raw && !options.pronto) return Usage("--carrier goes with --raw");
    if (options.carrier && options.pronto) return Usage("--carrier goes with --raw: a Pronto code names its own frequency");
    bool encode = false;
    for (const std::string& arg : args) {
        if (arg == "--encode" && !encode) {
            encode = true;
            continue;
        }
        return Usage((options.raw ? "--raw" : std::string("--pronto")) + " sends one code, and '" +
                     corvina::text::Printable(arg) + "' is left over");
    }
    std::string problem;
    std::optional<corvina::ir::RawCode> code =
        options.raw ? corvina::ir::ParseTimings(*options.raw, problem) : corvina::ir::ParsePronto(*options.pronto, problem);
    if (!code) return Usage(problem);
    if (options.carrier) {
        const std::optional<double> carrier = corvina::ir::ParseCarrier(*options.carrier, problem);
        if (!carrier) return Usage(problem);
        code->carrierHz = *carrier;
    }
    ChooseAndUse(deckOptions);
    const std::optional<std::string> line = corvina::ir::LayOutRaw(*code, corvina::serial::LineInUse(), problem);
    if (!line) return Usage(problem);
    if (encode) return WriteEncoded({*line});

    corvina::desktop::ConsoleDesktop desktop(std::cerr, kProgram);
    modSonyIR ir(desktop.services(), corvina::serial::PlatformCommLayer());
    ir.SendRaw(*code);
    return desktop.messagesShown() > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = Arguments(argc, argv);
    std::string problem;
    corvina::deck::DeckOptions deckOptions;
    deckOptions.faults = corvina::serial::Faults::LeaveOutTheLine;
    if (!corvina::deck::TakeDeckOptions(args, deckOptions, problem)) return Usage(problem);
    RawOptions rawOptions;
    if (!TakeRawOptions(args, rawOptions, problem)) return Usage(problem);
    if (rawOptions.Given()) return SendRawCode(args, rawOptions, deckOptions);
    // "--" ends the options: what follows is codes or the text, even "-1".
    std::size_t options = args.size();
    if (const auto dashes = std::find(args.begin(), args.end(), "--"); dashes != args.end()) {
        options = static_cast<std::size_t>(dashes - args.begin());
        args.erase(dashes);
    }
    if (args.empty()) return Usage("nothing to send");
    const std::string option = options > 0 ? args[0] : std::string();
#ifdef _WIN32
    // Windows' own way to ask a command for its help.
    const bool help = option == "--help" || option == "-h" || option == "/?";
#else
    const bool help = option == "--help" || option == "-h";
#endif
    if (help) {
        const corvina::deck::DeckChoice deck = ChooseAndUse(deckOptions);
        PrintHelp(deck.port, deck.line);
        return 0;
    }
    if (option == "--list-ports") {
        if (args.size() != 1) return Usage("--list-ports takes no arguments");
        const corvina::deck::DeckChoice deck = ChooseAndUse(deckOptions);
        std::cout << corvina::serial::PortListText(corvina::serial::ListSerialPorts(), deck.port.device);
        return 0;
    }
    if (option == "--version") {
        std::cout << "corvina-send " CORVINA_VERSION "\n";
        return 0;
    }
    if (option == "--list") {
        if (args.size() != 1) return Usage("--list takes no arguments");
        PrintButtons();
        return 0;
    }
    if (option == "--lircd-conf") {
        if (args.size() != 1) return Usage("--lircd-conf takes no arguments");
        std::cout << corvina::lircd::LircdConf(CORVINA_VERSION);
        return 0;
    }

    ChooseAndUse(deckOptions);
    corvina::desktop::ConsoleDesktop desktop(std::cerr, kProgram);
    modSonyIR ir(desktop.services(), corvina::serial::PlatformCommLayer());
    // Every failure is a message; the first one ends the run.
    const auto failed = [&desktop] { return desktop.messagesShown() > 0; };

    if (option == "--text") {
        if (args.size() != 2) return Usage("--text takes exactly one text");
        corvina::runtime::RunClaim run;
        if (!ClaimRun(run, corvina::deck::Doing(corvina::deck::kSendingText))) return 1;
        ir.SendText(args[1], failed);
        return failed() ? 1 : 0;
    }

    const bool encode = option == "--encode";
    if (encode) {
        args.erase(args.begin());
        --options;
    }
    if (args.empty()) return Usage("--encode needs at least one code value");
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i < options && arg.rfind("--", 0) == 0) return Usage("unknown option '" + corvina::text::Printable(arg) + "'");
        std::string problem;
        bool unknownName = false;
        const auto code = corvina::deck::CodeOfKey(arg, problem, unknownName);
        if (!code) return Usage(problem, unknownName ? "--list" : "--help");
        codes.push_back(*code);
    }

    if (encode) {
        std::vector<std::string> lines;
        for (const std::int32_t code : codes) {
            const auto parts = corvina::ir::UnpackCodeValue(code);
            lines.push_back(ir.EncodedLine(parts->command, parts->address, parts->addressBits));
        }
        return WriteEncoded(lines);
    }

    corvina::runtime::RunClaim run;
    if (codes.size() > 1 && !ClaimRun(run, "is sending " + std::to_string(codes.size()) + " codes")) return 1;
    for (const std::int32_t code : codes) {
        ir.SendCode(code);
        if (failed()) return 1;
    }
    return 0;
}
