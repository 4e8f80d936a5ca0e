/*
 * Gathers wakes from threads and stop signals as single bytes in one pipe, which Drain empties for
 * the loop.
 */
#include "deck/posix/WakePipe.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace corvina::deck {

namespace {

std::atomic<int> g_signalFd{-1};
std::atomic<char> g_signalByte{'s'};

extern "C" void OnStopSignal(int) {
    // write may change errno under the code that the signal interrupted.
    const int saved = errno;
    const char byte = g_signalByte.load();
    if (const int fd = g_signalFd.load(); fd >= 0) {
        [[maybe_unused]] const auto ignored = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

WakePipe::WakePipe() {
    // Non-blocking at both ends: Post must not wait on a full pipe, and Drain's reading ends when
    // the pipe is empty.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

WakePipe::~WakePipe() {
    if (g_signalFd.load() == fds_[1]) g_signalFd = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void WakePipe::Post(char byte) const { [[maybe_unused]] const auto ignored = ::write(fds_[1], &byte, 1); }

std::string WakePipe::Drain() const {
    std::string bytes;
    char chunk[64];
    for (ssize_t n; (n = ::read(fds_[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

void WakePipe::CatchStopSignals(char byte) const {
    // The byte goes in before the descriptor, so a signal in between cannot post a wrong one.
    g_signalByte = byte;
    g_signalFd = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace corvina::deck
