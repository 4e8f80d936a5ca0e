/*
 * Measures what a player leaves behind in memory, by reading this process's own entries under
 * /proc before and after a series of players. Each cycle makes a player, runs the Qt event loop
 * until a notification sets a flag, and destroys the player before the next reading. The
 * differences and a last look for libmpv go to the caller's report function, while a track that
 * fails ends the series at once.
 */
#include "bench/bench_memory.h"

#include "recorder/qt/MediaPlayer1.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace corvina::bench {

namespace {

// Resident memory of this process, in MB.
double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The label is six characters long, so substr(6) leaves the padded number, which the
        // kernel gives in kB: 51200 becomes 50 MB.
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kilobytes = 0;
            fields >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

// Looks for the library's name in the paths of the process's memory map; one matching line is
// enough.
bool LibmpvMapped() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libmpv") != std::string::npos) return true;
    return false;
}

}  // namespace

bool BenchPlayerCycles(const ReportFigure& report) {
    constexpr int kCycles = 8;
    const testing::TempDir dir("bench-cycles");
    std::string why;
    if (!testing::MakeTone(dir / "one.wav", 1.0, "One", &why)) {
        std::printf("  FAILED: sox made no test media: %s\n", why.c_str());
        return false;
    }
    const double idle = ResidentMegabytes();
    std::vector<double> after;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        {
            recorder::MediaPlayer1::Options options;
            options.audioOutput = "pulse,null";  // a sound server if there is one
            recorder::MediaPlayer1 player(options);
            bool ended = false, failed = false;
            player.SetNotifications({[&] { ended = true; }, [&] { failed = true; }});
            player.SetFileName(dir / "one.wav");
            if (player.Duration() <= 0) {
                std::printf("  FAILED: the track did not load: %s\n", player.ErrorDescription().c_str());
                return false;
            }
            player.Play();
            QElapsedTimer waited;
            waited.start();
            // The notifications arrive while events are processed, so the loop must keep doing
            // that. A failure or 10 s without an end both leave `ended` false and fail the bench
            // below.
            while (!ended && !failed && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
            if (!ended) {
                std::printf("  FAILED: the track did not play to its end: %s\n", player.ErrorDescription().c_str());
                return false;
            }
        }
        // Read after the closing brace has destroyed the player, so that a living one is not
        // counted.
        after.push_back(ResidentMegabytes());
    }
    std::printf("  RSS before the first cycle %.1f MB, after the first %.1f MB, after the eighth %.1f MB\n", idle,
                after.front(), after.back());
    // Memory may also shrink, and a negative difference must not count as a missed target.
    constexpr double kNoLow = -std::numeric_limits<double>::infinity();
    report("RSS after 8 player cycles, above before", after.back() - idle, "MB", kNoLow, 20);
    report("RSS after the 8th player cycle, above the 1st", after.back() - after.front(), "MB", kNoLow, 2);
    report("libmpv mapped once the last player is gone", LibmpvMapped() ? 1 : 0, "", 0, 0);
    return true;
}

}  // namespace corvina::bench
