/*
 * Speaks to a Unix stream socket and cuts the bytes that come back into replies. What is received
 * beyond one reply stays in a buffer, which the next read uses up before it touches the socket.
 * Each read fixes its deadline once at the start, so a reply that trickles in does not extend the
 * wait. A connection that failed or was closed is descriptor -1.
 */
#include "tests/support/LircClient.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvina::testing {

LircClient::LircClient(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must both fit; a longer path leaves the client
    // unconnected.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
}

LircClient::~LircClient() { Close(); }

void LircClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LircClient::Send(const std::string& bytes) {
    std::size_t at = 0;
    while (fd_ >= 0 && at < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a server that has gone would raise SIGPIPE and end the
        // test program.
        const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

namespace {
// Reads what is there within the time left; 0 at the server's close, -1 on timeout or error.
ssize_t ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // Checked before poll, which would take a negative time as waiting forever.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    // A reset counts as the server's close: a Unix socket reports it when the peer closes with
    // requests still unread.
    return n < 0 ? (errno == ECONNRESET ? 0 : -1) : n;
}
}  // namespace

std::string LircClient::ReadReply(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t end = buffered_.find("\nEND\n");
        if (end != std::string::npos || buffered_.rfind("END\n", 0) == 0) {
            // For "BEGIN\nEND\n" the match is at 5, so the cut is at 10, just past the last
            // newline.
            const std::size_t cut = end == std::string::npos ? 4 : end + 5;
            std::string reply = buffered_.substr(0, cut);
            buffered_.erase(0, cut);
            return reply;
        }
        // On a timeout the partial reply stays buffered, and a later call can complete it.
        if (fd_ < 0 || ReadSome(fd_, buffered_, deadline) <= 0) return {};
    }
}

bool LircClient::ReadToEnd(std::string& got, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    got = std::move(buffered_);
    buffered_.clear();
    for (;;) {
        const ssize_t n = fd_ < 0 ? -1 : ReadSome(fd_, got, deadline);
        if (n == 0) return true;
        if (n < 0) return false;
    }
}

bool LircClient::HasData() {
    if (!buffered_.empty()) return true;
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, 0) > 0;
}

std::string LircRequest(const std::string& path, const std::string& line) {
    LircClient client(path);
    if (!client.Send(line + "\n")) return {};
    return client.ReadReply();
}

}  // namespace corvina::testing
