#pragma once

#include <chrono>
#include <string>

namespace corvina::testing {

// A client of corvina-lircd's Unix socket, speaking the protocol by hand:
// what irsend cannot send (junk, half lines, many requests unread).
class LircClient {
public:
    // Connects to the socket at path; connected() tells whether it did.
    explicit LircClient(const std::string& path);
    ~LircClient();
    LircClient(const LircClient&) = delete;
    LircClient& operator=(const LircClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Sends the bytes as they are; false when the server is gone.
    bool Send(const std::string& bytes);
    // One reply packet, BEGIN to END; empty when none came in time.
    std::string ReadReply(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything up to the server's close; false when it did not close in time.
    bool ReadToEnd(std::string& got, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Is a byte of a reply there already? Does not wait.
    bool HasData();
    void Close();

private:
    int fd_ = -1;
    std::string buffered_;
};

// A request sent on a connection of its own, and its reply.
std::string LircRequest(const std::string& path, const std::string& line);

}  // namespace corvina::testing
