#include "tests/support/TestMedia.h"

#include "tests/support/RunProgram.h"

#include <charconv>
#include <vector>

namespace corvina::testing {

bool MakeTone(const std::string& path, double seconds, const std::string& title, std::string* why) {
    std::vector<std::string> args = {"-n", "-r", "44100", "-c", "2"};
    if (!title.empty()) args.insert(args.end(), {"--comment", "TITLE=" + title});
    // sox reads the length with a decimal point, whatever the locale of the test.
    char length[32];
    const auto written = std::to_chars(length, length + sizeof length, seconds, std::chars_format::fixed, 3);
    args.insert(args.end(), {path, "synth", std::string(length, written.ptr), "sine", "440", "vol", "0.2"});
    const ProgramResult result = RunProgram(CORVINA_SOX, args);
    if (why) *why = result.err;
    return result.exitStatus == 0;
}

}  // namespace corvina::testing
