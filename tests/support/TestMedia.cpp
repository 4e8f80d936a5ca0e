/*
 * Builds a sox command line that synthesises a sine and runs it; sox's exit status decides the
 * result.
 */
#include "tests/support/TestMedia.h"

#include "tests/support/RunProgram.h"

#include <cstdio>
#include <vector>

namespace corvina::testing {

bool MakeTone(const std::string& path, double seconds, const std::string& title, std::string* why) {
    std::vector<std::string> args = {"-n", "-r", "44100", "-c", "2"};
    // The comment option has to precede the path: sox applies it to the file named next.
    if (!title.empty()) args.insert(args.end(), {"--comment", "TITLE=" + title});
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    args.insert(args.end(), {path, "synth", length, "sine", "440", "vol", "0.2"});
    const ProgramResult result = RunProgram(CORVINA_SOX, args);
    if (why) *why = result.err;
    return result.exitStatus == 0;
}

}  // namespace corvina::testing
