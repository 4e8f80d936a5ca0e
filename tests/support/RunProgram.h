#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace corvina::testing {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs a program to its end with no standard input, collecting its output.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args);

// A program that runs beside the test (a server) until Stop(), its standard
// error collected as it comes.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& path, const std::vector<std::string>& args);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    std::string err() const;
    // Waits until standard error holds text, or the timeout; true if it does.
    bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout) const;
    // Has it ended by itself? Then its status, else -2 (-1: not normally).
    int ExitStatusIfEnded();
    // SIGTERM, then waits for the end; the exit status (-1: not normally).
    int Stop();

private:
    pid_t pid_ = -1;
    int status_ = -2;
    int errPipe_ = -1;
    mutable std::mutex mutex_;
    std::string err_;
    std::thread reader_;
};

}  // namespace corvina::testing
