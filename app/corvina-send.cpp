// corvina-send: sends code values or a text to the hi-fi system from the
// command line, through the same IR module and port as the tray program.

#include "desktop/ConsoleDesktop.h"
#include "ir/CodeValue.h"
#include "ir/modSonyIR.h"
#include "serial/CommLayer.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using corvina::ir::modSonyIR;

void PrintHelp() {
    std::cout <<
        R"(Usage: corvina-send CODE...
       corvina-send --text TEXT
       corvina-send --encode CODE...

Sends Sony SIRC infrared codes through the IR LED on the serial port's
transmit line (port 2, )"
              << corvina::serial::PlatformDeviceOfPort(2) << R"( in this build).

  CODE...         send each code value in turn, at least 0.5 s apart
  --text TEXT     send TEXT to the deck's title entry, one code a character
  --encode CODE...
                  write the encoded line of each code value (2212 bytes for
                  the system's codes) to standard output; opens no port
  --help          show this text

A code value packs a code in decimal digits: address bits x 100000000 +
address x 1000 + command. 500015042 is MD play: 5 address bits, address 15,
command 42. The address may be at most 32767.

Exit status: 0 when every code was sent, 1 when a send failed (the reason is
on standard error), 2 for bad arguments (nothing is sent).
)";
}

int Usage(const std::string& problem) {
    std::cerr << "corvina-send: " << problem << " (see corvina-send --help)" << std::endl;
    return 2;
}

// A code value from an argument, or a sentence on why it is none.
bool ParseCodeValue(const std::string& text, std::int32_t& value, std::string& problem) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos)
            problem = "'" + text + "' is not a code value: it is negative.";
        else
            problem = "'" + text + "' is not a code value: use decimal digits only.";
        return false;
    }
    const std::size_t digits = text.find_first_not_of('0');
    if (digits != std::string::npos && text.size() - digits > 10) {
        problem = "'" + text + "' is not a code value: it is larger than 2147483647.";
        return false;
    }
    const long long wide = std::stoll(text);
    problem = corvina::ir::CodeValueProblem(wide);
    if (!problem.empty()) return false;
    value = static_cast<std::int32_t>(wide);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage("nothing to send");
    if (args[0] == "--help" || args[0] == "-h") {
        PrintHelp();
        return 0;
    }

    corvina::desktop::ConsoleDesktop desktop(std::cerr);
    modSonyIR ir(desktop.services(), corvina::serial::PlatformCommLayer());

    if (args[0] == "--text") {
        if (args.size() != 2) return Usage("--text takes exactly one text");
        ir.SendText(args[1]);
        return desktop.messagesShown() == 0 ? 0 : 1;
    }

    const bool encode = args[0] == "--encode";
    if (encode) args.erase(args.begin());
    if (args.empty()) return Usage("--encode needs at least one code value");
    std::vector<std::int32_t> codes;
    for (const std::string& arg : args) {
        if (arg.rfind("--", 0) == 0) return Usage("unknown option '" + arg + "'");
        std::int32_t value = 0;
        std::string problem;
        if (!ParseCodeValue(arg, value, problem)) return Usage(problem);
        codes.push_back(value);
    }

    if (encode) {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are, no CR before LF
#endif
        for (const std::int32_t code : codes) {
            const auto parts = corvina::ir::UnpackCodeValue(code);
            const std::string line =
                modSonyIR::EncodeLine(ir.BuildFrame(parts->address, parts->addressBits, parts->command,
                                                    modSonyIR::kCommandBits));
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    for (const std::int32_t code : codes) ir.SendCode(code);
    return desktop.messagesShown() == 0 ? 0 : 1;
}
