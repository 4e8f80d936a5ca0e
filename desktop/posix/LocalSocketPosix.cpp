/*
 * Opens, accepts and connects Unix stream sockets named by a path, and moves text over them within
 * a time limit. Every descriptor made here is non-blocking, so the waiting is done in poll,
 * against one deadline fixed when the call begins. A line being received gathers in the caller's
 * string, which carries the part read so far from one call to the next. Descriptors returned are
 * the caller's to close.
 */
#include "desktop/LocalSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvina::desktop {

namespace {

using Clock = std::chrono::steady_clock;

bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The closing null must fit as well: sun_path has 108 bytes on Linux, so a path of 107 passes
    // and one of 108 is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll takes a negative timeout as no limit; 0 makes it look once and
    // return.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `socket` until `deadline`; false when it ran out or
// the socket failed.
bool WaitFor(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd waiting{socket, events, 0};
        const int n = ::poll(&waiting, 1, Remaining(deadline));
        // poll reports errors and hang-ups unasked. A hang-up counts as ready, so that the next
        // recv or send meets it; POLLERR alone gives false.
        if (n > 0) return (waiting.revents & (events | POLLHUP)) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

}  // namespace

int ListenLocal(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!Address(path, address)) {
        error = "The path is too long for a socket.";
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // The caller holds the lock that goes with the name: a socket file there
    // is a crashed holder's.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    // chmod comes before listen: until then a connect is refused, so no one gets in under the mode
    // the umask left.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        // Read before close, which may set errno itself.
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int AcceptLocal(int listener) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int ConnectLocal(const std::string& path, int timeoutMs) {
    sockaddr_un address;
    if (!Address(path, address)) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    // A listener whose queue is full makes the connection wait.
    if (errno == EAGAIN || errno == EINPROGRESS || errno == EINTR) {
        int problem = 0;
        socklen_t size = sizeof problem;
        if (WaitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size) == 0 &&
            problem == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

bool SendLocal(int socket, const std::string& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE; a SIGPIPE would by default
        // end the program.
        const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(socket, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

LineRead ReadLocalLine(int socket, std::string& line, std::size_t longest) {
    for (;;) {
        if (!line.empty() && line.back() == '\n') return LineRead::Done;
        // Checked after the newline, so a line may be exactly `longest` bytes with it: "show\n" is
        // 5 bytes and passes with a limit of 5, not 4.
        if (line.size() >= longest) return LineRead::Failed;
        // One byte at a time: nothing past the newline is taken.
        char c;
        const ssize_t n = ::recv(socket, &c, 1, 0);
        if (n == 1) {
            line += c;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // 0 means the peer closed: without a newline that is a failure, whatever was read.
            return n < 0 && errno == EAGAIN ? LineRead::More : LineRead::Failed;
        }
    }
}

bool ReceiveLocalLine(int socket, std::string& line, std::size_t longest, int timeoutMs) {
    // The deadline covers the whole line, so a peer sending byte by byte gains no time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        switch (ReadLocalLine(socket, line, longest)) {
        case LineRead::Done: return true;
        case LineRead::Failed: return false;
        case LineRead::More:
            if (!WaitFor(socket, POLLIN, deadline)) return false;
            break;
        }
    }
}

}  // namespace corvina::desktop
