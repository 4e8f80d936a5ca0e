// corvina-bench: how exactly and how cheaply codes go out. It sends through a
// pseudo-terminal linked where this build opens COM2 and prints medians of one
// run, with the console desktop and, when built with Qt, the Qt desktop:
//   - the gap from the last byte of one line to the first byte of the next;
//   - CPU time per second of wall time while sending 20 codes, during
//     Pause(5000) and during 10 s of open attempts on a missing port;
//   - how late Pause(1000) returns after its deadline;
//   - with Qt, the tray program against a bare tray icon (start to the icon
//     docked, idle memory, libmpv not mapped) and the memory that eight
//     player cycles leave;
//   - the gap between the lines of corvina-send runs one after the other,
//     which share the time of the last line through the runtime folder, and
//     between lines of this program in the user's locale and corvina-send's; and
//     how long a send takes to give up on a line held with XOFF;
//   - the time to lay out another remote's code of 1024 marks and spaces.
// Targets are printed beside the figures; the exit status is 0 unless the run
// itself failed, or --strict is given and a target was missed.

#include "bench/Cpu.h"
#include "bench/Median.h"
#include "desktop/ConsoleDesktop.h"
#include "tests/support/ScriptedClock.h"
#include "ir/RawCode.h"
#include "ir/modSonyIR.h"
#include "serial/CommLayer.h"
#include "tests/support/LineDecoder.h"
#include "tests/support/PtyPort.h"
#include "tests/support/RunProgram.h"

#ifdef CORVINA_BENCH_QT
#include "bench/bench_memory.h"
#include "bench/bench_recording.h"
#include "desktop/qt/QtDesktop.h"
#include <QGuiApplication>
#endif

#include <malloc.h>
#include <sys/resource.h>

#include <clocale>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using corvina::ir::modSonyIR;

using corvina::bench::CpuSeconds;
using corvina::bench::Median;

struct CpuShare {
    double mainThread;  // percent of one core
    double process;
};

CpuShare MeasureCpu(const std::function<void()>& work) {
    const double thread0 = CpuSeconds(RUSAGE_THREAD), process0 = CpuSeconds(RUSAGE_SELF);
    const auto wall0 = steady_clock::now();
    work();
    const double wall = duration<double>(steady_clock::now() - wall0).count();
    return {100.0 * (CpuSeconds(RUSAGE_THREAD) - thread0) / wall, 100.0 * (CpuSeconds(RUSAGE_SELF) - process0) / wall};
}

int missed = 0;

void Report(const char* what, double value, const char* unit, double low, double high) {
    const bool ok = value >= low && value <= high;
    if (!ok) ++missed;
    std::printf("  %-44s %9.4f %-4s target %g to %g %s\n", what, value, unit, low, high, ok ? "ok" : "MISSED");
}

bool RunWith(const char* name, corvina::desktop::Services services, corvina::testing::PtyPort& pty) {
    std::printf("%s desktop\n", name);
    modSonyIR ir(services, corvina::serial::PlatformCommLayer());
    auto& messages = static_cast<corvina::testing::MessageRecorder&>(services.messages);

    pty.Clear();
    const CpuShare sending = MeasureCpu([&] {
        for (int i = 0; i < 20; ++i) ir.SendCode(500015042 + (i % 2));
    });
    const auto lines = pty.WaitForLines(20, seconds(10));
    if (lines.size() != 20 || !messages.texts.empty()) {
        std::printf("  FAILED: %zu lines arrived, %zu messages%s%s\n", lines.size(), messages.texts.size(),
                    messages.texts.empty() ? "" : ": ", messages.texts.empty() ? "" : messages.texts[0].c_str());
        return false;
    }
    const std::vector<double> gaps = corvina::testing::Gaps(lines);
    Report("gap between lines, median", Median(gaps), "s", 0.500, 0.505);
    Report("CPU while sending 20 codes (main thread)", sending.mainThread, "%", 0, 2);
    std::printf("  %-44s %9.4f %%    (the reading thread included)\n", "CPU while sending 20 codes (process)",
                sending.process);

    const CpuShare pausing = MeasureCpu([&] { ir.Pause(5000); });
    Report("CPU during Pause(5000)", pausing.mainThread, "%", 0, 2);

    pty.RemoveLink();
    const CpuShare opening = MeasureCpu([&] { ir.SendCode(500015042); });
    pty.RestoreLink();
    if (messages.texts.size() != 1 || messages.texts[0].rfind("Cannot open port\n", 0) != 0) {
        std::printf("  FAILED: the missing port was not reported\n");
        return false;
    }
    messages.texts.clear();
    Report("CPU during 10 s of failed open attempts", opening.mainThread, "%", 0, 2);

    std::vector<double> lateness;
    for (int i = 0; i < 7; ++i) {
        const auto start = steady_clock::now();
        ir.Pause(1000);
        lateness.push_back(1000.0 * (duration<double>(steady_clock::now() - start).count() - 1.0));
    }
    Report("Pause(1000) late after its deadline, median", Median(lateness), "ms", 0, 5);
    return true;
}

bool AcrossPrograms(corvina::testing::PtyPort& pty) {
    std::printf("across programs\n");
    pty.Clear();
    for (int i = 0; i < 11; ++i) {
        const auto r = corvina::testing::RunProgram(CORVINA_SEND_PATH, {i % 2 ? "500015040" : "500015042"});
        if (r.exitStatus != 0) {
            std::printf("  FAILED: corvina-send said %s\n", r.err.c_str());
            return false;
        }
    }
    const auto lines = pty.WaitForLines(11, seconds(10));
    if (lines.size() != 11) {
        std::printf("  FAILED: %zu lines arrived of 11\n", lines.size());
        return false;
    }
    const std::vector<double> gaps = corvina::testing::Gaps(lines);
    Report("gap between corvina-send runs, median", Median(gaps), "s", 0.500, 0.505);

    // The tray program writes its numbers in the user's locale, corvina-send
    // from a script in C's.
    const std::string user = std::setlocale(LC_NUMERIC, "") ? std::setlocale(LC_NUMERIC, nullptr) : "C";
    pty.Clear();
    {
        corvina::desktop::ConsoleDesktop console(std::cerr);
        corvina::testing::MessageRecorder messages;
        auto s = console.services();
        modSonyIR ir({s.clock, s.events, s.pointer, messages}, corvina::serial::PlatformCommLayer());
        for (int i = 0; i < 5; ++i) {
            ir.SendCode(500015042);
            if (corvina::testing::RunProgram(CORVINA_SEND_PATH, {"500015040"}).exitStatus != 0) {
                std::printf("  FAILED: corvina-send after this program's send\n");
                return false;
            }
        }
    }
    std::setlocale(LC_NUMERIC, "C");
    const auto mixed = pty.WaitForLines(10, seconds(10));
    if (mixed.size() != 10) {
        std::printf("  FAILED: %zu lines arrived of 10\n", mixed.size());
        return false;
    }
    Report(("gap from a send in " + user + " to corvina-send's, median").c_str(),
           Median(corvina::testing::Gaps(mixed)), "s", 0.500, 0.505);

    pty.Hold();
    std::this_thread::sleep_for(milliseconds(600));  // past the pacing of the last line
    const auto start = steady_clock::now();
    const auto r = corvina::testing::RunProgram(CORVINA_SEND_PATH, {"500015042"});
    Report("a send on a held line gives up after", duration<double>(steady_clock::now() - start).count(), "s",
           5.19, 5.5);
    if (r.exitStatus != 1) {
        std::printf("  FAILED: corvina-send on a held line ended with %d, not 1: %s\n", r.exitStatus, r.err.c_str());
        return false;
    }
    return true;
}

#ifdef CORVINA_BENCH_QT
// Runs a measuring program of the bench's own and reports the figures it
// prints, one a line: "FIGURE<TAB>what<TAB>value<TAB>unit<TAB>low<TAB>high";
// "INFO<TAB>text" lines are shown, "FAILED<TAB>why" fails the run.
bool RunFigures(const std::string& program, const std::vector<std::string>& args) {
    const auto r = corvina::testing::RunProgram(program, args);
    bool failed = r.exitStatus != 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() == 6 && fields[0] == "FIGURE") {
            Report(fields[1].c_str(), std::stod(fields[2]), fields[3].c_str(), std::stod(fields[4]),
                   std::stod(fields[5]));
        } else if (fields.size() >= 2 && fields[0] == "INFO") {
            std::printf("  %s\n", fields[1].c_str());
        } else if (fields.size() >= 2 && fields[0] == "FAILED") {
            std::printf("  FAILED: %s\n", fields[1].c_str());
            failed = true;
        }
    }
    if (failed) std::printf("  FAILED: %s ended with %d: %s\n", program.c_str(), r.exitStatus, r.err.c_str());
    return !failed;
}

// The child that measures the player's cycles in a process of its own.
int PlayerCycles(int argc, char** argv) {
    mallopt(M_ARENA_MAX, 1);  // as the tray program runs
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool ran = corvina::bench::BenchPlayerCycles(
        [](const char* what, double value, const char* unit, double low, double high) {
            std::printf("FIGURE\t%s\t%.4f\t%s\t%g\t%g\n", what, value, unit, low, high);
        });
    std::fflush(stdout);
    return ran ? 0 : 1;
}
#endif

}  // namespace

// The longest code there may be: 1024 marks and spaces of 1.9 ms, nearly
// 2 s of signal, laid out on each line; far below the 0.5 s between codes.
bool LayOutLongest() {
    std::printf("another remote's code of 1024 marks and spaces\n");
    corvina::ir::RawCode code;
    for (std::size_t i = 0; i < corvina::ir::kMostRawDurations; ++i) code.once.push_back(i % 2 ? -1900.3 : 1900.3);
    for (const corvina::serial::LineFormat* line : corvina::serial::kLines) {
        std::vector<double> times;
        for (int run = 0; run < 21; ++run) {
            std::string problem;
            const auto start = steady_clock::now();
            const auto bytes = corvina::ir::LayOutRaw(code, *line, problem);
            times.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
            if (!bytes) {
                std::printf("  FAILED: %s\n", problem.c_str());
                return false;
            }
        }
        Report(("laid out on " + std::string(line->name) + ", median").c_str(), Median(times), "ms", 0, 5);
    }
    return true;
}

int main(int argc, char** argv) {
#ifdef CORVINA_BENCH_QT
    if (argc > 1 && std::strcmp(argv[1], "--player-cycles") == 0) return PlayerCycles(argc, argv);
#endif
    const bool strict = argc > 1 && std::strcmp(argv[1], "--strict") == 0;
    const std::string device = CORVINA_COM2_DEVICE;
    if (device.rfind("/dev/", 0) == 0) {
        std::fprintf(stderr,
                     "corvina-bench: this build sends to the real device %s; build with "
                     "-DCORVINA_COM2_DEVICE=<a path in the build tree> (scripts/test does) to bench on a "
                     "pseudo-terminal\n",
                     device.c_str());
        return 2;
    }
    bool ran = true;
#ifdef CORVINA_BENCH_QT
    // First, while this bench holds no COM2 link of its own: the session's
    // line tap makes it.
    std::printf("the tray program against a bare tray icon, on Xvfb with a notification area\n");
    ran = RunFigures("/usr/bin/python3", {CORVINA_TRAY_BENCH, "--build", CORVINA_BUILD_DIR, "--com2", device,
                                          "--minimal", CORVINA_MINIMAL_TRAY}) &&
          ran;
    std::printf("the player made, run and destroyed eight times, in a process of its own\n");
    ran = RunFigures(std::filesystem::read_symlink("/proc/self/exe").string(), {"--player-cycles"}) && ran;
#endif
    ran = LayOutLongest() && ran;
    corvina::testing::PtyPort pty(device);
    const float timeOfDay = static_cast<float>(corvina::desktop::SystemClock::WallTimeOfDay());
    std::printf("time of day at start: %.0f s; the single-precision clock moves in steps of %.2g s there\n",
                timeOfDay, static_cast<double>(std::nextafter(timeOfDay, 1e9f) - timeOfDay));

    {
        corvina::desktop::ConsoleDesktop console(std::cerr);
        corvina::testing::MessageRecorder messages;
        auto s = console.services();
        ran = RunWith("console", {s.clock, s.events, s.pointer, messages}, pty) && ran;
    }
#ifdef CORVINA_BENCH_QT
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        // The figures read the same in every locale (QGuiApplication takes the user's).
        std::setlocale(LC_NUMERIC, "C");
        corvina::desktop::QtDesktop qt;
        corvina::testing::MessageRecorder messages;
        auto s = qt.services();
        ran = RunWith("Qt", {s.clock, s.events, s.pointer, messages}, pty) && ran;
        std::printf("Qt desktop, recording a playlist\n");
        corvina::testing::MessageRecorder recorderMessages;
        ran = corvina::bench::BenchRecording({s.clock, s.events, s.pointer, recorderMessages}, pty, Report) && ran;
        std::printf("Qt desktop, the look at a playlist's entries before a run\n");
        corvina::testing::MessageRecorder lookMessages;
        ran = corvina::bench::BenchLook({s.clock, s.events, s.pointer, lookMessages}, pty, Report) && ran;
    }
#endif
    ran = AcrossPrograms(pty) && ran;
    std::printf("%s\n", !ran ? "bench FAILED" : missed ? "some targets missed" : "all targets met");
    return !ran ? 1 : (strict && missed) ? 3 : 0;
}
