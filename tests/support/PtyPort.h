#pragma once

#include "tests/support/LineDecoder.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvina::testing {

// A pseudo-terminal standing in for the serial port. Its device is reached
// through a symbolic link at the path the program under test was built to
// open as COM2; a thread reads everything written to it, with arrival times.
class PtyPort {
public:
    explicit PtyPort(std::string linkPath);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    const std::string& devicePath() const { return device_; }
    const std::string& linkPath() const { return link_; }

    // Does the pseudo-terminal itself take so many data bits? Linux's take
    // only 8 (tcsetattr refuses the others).
    bool TakesDataBits(int bits) const;

    // Takes the link away (the port goes missing) and puts it back.
    void RemoveLink();
    void RestoreLink();

    std::vector<Arrival> arrivals() const;
    std::size_t bytesReceived() const;
    // The lines are read as bytes of the data bits the port is set to now.
    std::vector<DecodedLine> lines(std::chrono::milliseconds gap = std::chrono::milliseconds(100)) const;
    // Waits until n lines have arrived and the line is quiet, or until timeout.
    std::vector<DecodedLine> WaitForLines(std::size_t n, std::chrono::milliseconds timeout);
    void Clear();
    // Bytes that arrive at the port from outside, for the program to read.
    void Inject(const std::string& bytes);
    // The far end holds the line with XOFF, as a receiver with XON/XOFF flow
    // control does when its buffer is full: nothing more leaves the port
    // while the program keeps flow control on (it stays on until one turns
    // it off).
    void Hold();

private:
    void ReadLoop();
    int DataBits() const;

    std::string link_;
    std::string device_;
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the master readable between the program's opens
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
    std::size_t bytes_ = 0;
    std::thread reader_;
};

}  // namespace corvina::testing
