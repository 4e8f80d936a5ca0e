#pragma once

#include <string>

// A pipe that wakes a service's poll loop: from its sending thread, and from
// SIGTERM and SIGINT. Each wake is one byte, so the loop tells them apart.
namespace corvina::deck {

class WakePipe {
public:
    // Throws std::system_error when the system refuses the pipe.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // The end to poll for reading.
    int ReadEnd() const { return fds_[0]; }
    // Safe from a signal handler and from any thread; a full pipe already
    // wakes the loop, so a byte it cannot take is left out.
    void Post(char byte) const;
    // The bytes posted since the last drain.
    std::string Drain() const;
    // SIGTERM and SIGINT post byte into this pipe from now on (one pipe
    // per process).
    void CatchStopSignals(char byte) const;

private:
    int fds_[2] = {-1, -1};
};

}  // namespace corvina::deck
