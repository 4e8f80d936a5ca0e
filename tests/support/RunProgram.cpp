/*
 * Starts programs with their output redirected into pipes, and turns the way they end into a
 * number. A program run to its end has both pipes drained by the calling thread; one in the
 * background has a thread that collects its output under a mutex. The background status stays -2
 * until the process is reaped and is kept from then on, so a reaped process is neither signalled
 * nor waited for again.
 */
#include "tests/support/RunProgram.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvina::testing {

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed address asks for port 0, which lets the kernel choose a free one; getsockname
    // reads back its choice. Closing the socket releases the port for the server to bind.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : -1;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The pipe ends are close-on-exec, but the copies that dup2 makes are not, so the program
    // keeps just its descriptors 1 and 2.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + path);

    ProgramResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[4096];
    // Both pipes are served together: reading one to its end first could leave the program blocked
    // on the other once that is full. The end of a pipe shows only when no write end is open,
    // which is why the parent closed its own above.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips a negative descriptor, so the finished pipe drops out while the other
                // goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal keeps the initial -1.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

BackgroundProgram::BackgroundProgram(const std::string& path, const std::vector<std::string>& args, bool outputToo) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both streams share one pipe, so err() holds them mixed in the order they were written.
    if (outputToo)
        posix_spawn_file_actions_adddup2(&actions, err[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Unlike RunProgram, this searches PATH when the name has no slash.
    const int spawned = ::posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(err[0]);
        throw std::runtime_error("cannot start " + path);
    }
    errPipe_ = err[0];
    reader_ = std::thread([this] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(errPipe_, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Locked only for the append, not during the blocking read, so err() can be called
            // while the program is silent.
            std::lock_guard lock(mutex_);
            err_.append(buffer, static_cast<std::size_t>(n));
        }
    });
}

BackgroundProgram::~BackgroundProgram() {
    Stop();
    // Stop returns without joining when ExitStatusIfEnded has already noted the end, so the thread
    // may still be running here. It reads errPipe_, which must stay open until it is done.
    if (reader_.joinable()) reader_.join();
    ::close(errPipe_);
}

std::string BackgroundProgram::err() const {
    std::lock_guard lock(mutex_);
    return err_;
}

bool BackgroundProgram::WaitForErr(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searches all the output so far each time, so text that came before the call or was split
    // between two reads is found.
    while (err().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

namespace {
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
}  // namespace

int BackgroundProgram::ExitStatusIfEnded() {
    if (status_ != -2) return status_;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the program runs, which leaves status_ at -2.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = StatusOf(status);
    return status_;
}

int BackgroundProgram::Stop() { return End(SIGTERM); }

void BackgroundProgram::Kill() { End(SIGKILL); }

int BackgroundProgram::Wait() { return End(0); }

int BackgroundProgram::End(int signal) {
    if (ExitStatusIfEnded() != -2) return status_;
    // The process is not reaped yet, so its pid cannot have passed to another one, even if it has
    // just ended.
    if (signal != 0) ::kill(pid_, signal);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    status_ = StatusOf(status);
    // After the join, the output is complete up to the pipe's end. A child of the program that
    // still holds the pipe open delays this.
    if (reader_.joinable()) reader_.join();
    return status_;
}

}  // namespace corvina::testing
