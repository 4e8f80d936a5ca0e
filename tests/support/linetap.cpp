// corvina-linetap [--hold] LINK: stands a pseudo-terminal in for the serial
// port at LINK and prints every encoded line that arrives, for end-to-end
// tests written as scripts. With --hold the far end holds the line with XOFF
// from the start, so that a write to the port cannot finish. One line of
// output per encoded line:
//   <first byte> <last byte> <code value>    (monotonic seconds)
//   <first byte> <last byte> ERROR <why>     (bytes that are no line)
// It runs until it is sent SIGTERM or SIGINT.

#include "tests/support/PtyPort.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t stop = 0;
void Stop(int) { stop = 1; }

double Seconds(corvina::testing::TimePoint t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}
}  // namespace

int main(int argc, char** argv) {
    const bool hold = argc == 3 && std::string(argv[1]) == "--hold";
    if (argc != 2 && !hold) {
        std::fprintf(stderr, "usage: corvina-linetap [--hold] LINK\n");
        return 2;
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    corvina::testing::PtyPort port(argv[argc - 1]);
    if (hold) port.Hold();
    std::printf("ready %s\n", port.devicePath().c_str());
    std::fflush(stdout);

    std::size_t printed = 0;
    const auto print = [&](bool all) {
        const auto lines = port.lines();
        const auto now = std::chrono::steady_clock::now();
        for (; printed < lines.size(); ++printed) {
            const auto& l = lines[printed];
            // The newest line may still grow until a quiet spell has passed.
            if (!all && printed + 1 == lines.size() && now - l.last < std::chrono::milliseconds(150)) break;
            if (l.error.empty())
                std::printf("%.6f %.6f %lld\n", Seconds(l.first), Seconds(l.last),
                            static_cast<long long>(l.codeValue));
            else
                std::printf("%.6f %.6f ERROR %s\n", Seconds(l.first), Seconds(l.last), l.error.c_str());
        }
        std::fflush(stdout);
    };
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        print(false);
    }
    print(true);
    return 0;
}
