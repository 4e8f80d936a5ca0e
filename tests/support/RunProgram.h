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

// A loopback TCP port that nothing listens on just now, for a server that a
// test starts; -1 when there is none.
int FreeLoopbackPort();

// Runs a program to its end with no standard input, collecting its output.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args);

// A program that runs beside the test (a server) until Stop(), its standard
// error collected as it comes; with outputToo, its standard output as well
// (a client that prints what it receives).
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& path, const std::vector<std::string>& args, bool outputToo = false);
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
    // SIGKILL, as a crash would end it, then waits for the end.
    void Kill();
    // Waits for it to end by itself; the exit status (-1: not normally).
    int Wait();

private:
    int End(int signal);  // 0: no signal

    pid_t pid_ = -1;
    int status_ = -2;
    int errPipe_ = -1;
    mutable std::mutex mutex_;
    std::string err_;
    std::thread reader_;
};

}  // namespace corvina::testing
