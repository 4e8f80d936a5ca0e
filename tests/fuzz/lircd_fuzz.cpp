// Fuzz target for corvina-lircd's server: the input is the bytes that up to
// three clients write, each write pipelining whatever requests it holds
// (sends, held keys and their stops, junk, half lines). One server serves
// every input, with a sender that sends at once, so that the sanitizers
// see the poll loop, the queue and the repeat's stops as a client makes
// them meet. Besides crashes and sanitizer findings it checks that every
// client gets whole reply packets and that the server lets every client go
// once it has said all.
//
// Built with libFuzzer (scripts/fuzz) it is LLVMFuzzerTestOneInput; built
// without, it is a program that feeds it seeded random request sequences:
//   lircd_fuzz [sequences] [seed]

#include "lircd/LircServer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "lircd_fuzz: %s\n", what);
    std::abort();
}

// Codes leave at once; a held key's frames until it is let go.
class InstantSender final : public corvina::lircd::CodeSender {
public:
    corvina::ir::SendOutcome Send(std::int32_t code, const std::function<bool()>& cancelled) override {
        if (cancelled()) return corvina::ir::SendOutcome::Cancelled();
        if (code == corvina::lircd::ParseRequest("SEND_ONCE corvina power", "").keys.at(0).code)
            return corvina::ir::SendOutcome::Failed(
                "Cannot open port", {corvina::serial::CommError::Kind::Missing, "/dev/ttyFUZZ", "No such file or directory", 2});
        return corvina::ir::SendOutcome::Sent();
    }
    corvina::ir::SendOutcome Hold(std::int32_t, const std::function<bool(int)>& held,
                                  const std::function<bool()>& cancelled) override {
        if (cancelled()) return corvina::ir::SendOutcome::Cancelled();
        for (int frames = 1; held(frames); ++frames) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return corvina::ir::SendOutcome::Sent();
    }
};

// The log goes nowhere: a stream that keeps nothing.
class NullBuffer final : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Service {
    Service() : log(&nothing) {
        // A socket of its own in the abstract namespace: nothing to clean up.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "corvina-lircd-fuzz-%d", ::getpid());
        address.sun_family = AF_UNIX;
        Require(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 64) == 0,
                "cannot listen");
        // A held key ends by itself soon, and a line must end soon: an
        // input left hanging holds up the next one only briefly.
        server = new corvina::lircd::LircServer(sender, log, "fuzz", 0.02, 2.0);
        server->AddListener(fd, true);
        running = std::thread([this] { server->Run(); });
        running.detach();  // serves until the process ends
    }
    NullBuffer nothing;
    std::ostream log;
    InstantSender sender;
    sockaddr_un address{};
    corvina::lircd::LircServer* server = nullptr;
    std::thread running;
};

Service& TheService() {
    static Service* service = new Service;  // never ended: the threads run to the process's end
    return *service;
}

// Every reply is BEGIN, the request, SUCCESS or ERROR, DATA with its
// count of lines when there is any, and END.
void CheckReplies(const std::string& got) {
    std::istringstream lines(got);
    std::string line;
    while (std::getline(lines, line)) {
        Require(line == "BEGIN", "a reply does not begin with BEGIN");
        Require(static_cast<bool>(std::getline(lines, line)), "a reply ends after BEGIN");
        Require(std::getline(lines, line) && (line == "SUCCESS" || line == "ERROR"), "no SUCCESS or ERROR");
        Require(static_cast<bool>(std::getline(lines, line)), "a reply ends early");
        if (line == "DATA") {
            Require(static_cast<bool>(std::getline(lines, line)), "no count after DATA");
            const int count = std::atoi(line.c_str());
            Require(count > 0 && line == std::to_string(count), "a bad count of data lines");
            for (int i = 0; i < count; ++i) Require(static_cast<bool>(std::getline(lines, line)), "data lines missing");
            Require(static_cast<bool>(std::getline(lines, line)), "no END after the data");
        }
        Require(line == "END", "a reply does not end with END");
    }
    Require(got.empty() || got.back() == '\n', "a reply ends in the middle");
}

}  // namespace

// The input: writes, each a client's number (its first byte, modulo three)
// and the bytes up to the next NUL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Service& service = TheService();
    int clients[3];
    for (int& fd : clients) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Require(fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&service.address), sizeof service.address) == 0,
                "cannot connect");
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < input.size();) {
        const int client = static_cast<unsigned char>(input[at]) % 3;
        std::size_t end = input.find('\0', at + 1);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view bytes = input.substr(at + 1, end - at - 1);
        // Small inputs: the socket's buffer takes them whole.
        if (!bytes.empty()) ::send(clients[client], bytes.data(), bytes.size(), MSG_NOSIGNAL);
        at = end + 1;
    }
    // Said all: the server answers what it has and lets each client go.
    for (const int fd : clients) ::shutdown(fd, SHUT_WR);
    // Read side by side, as fast as they come, so that no client is let go
    // for replies left unread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got[3];
    bool open[3] = {true, true, true};
    for (int left = 3; left > 0;) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        pollfd ready[3];
        for (int i = 0; i < 3; ++i) ready[i] = {open[i] ? clients[i] : -1, POLLIN, 0};
        Require(wait.count() > 0 && ::poll(ready, 3, static_cast<int>(wait.count())) > 0,
                "the server did not let a client go that had said all");
        for (int i = 0; i < 3; ++i) {
            if (!open[i] || !ready[i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::recv(clients[i], buffer, sizeof buffer, 0);
            if (n > 0) {
                got[i].append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            Require(n == 0, "a client's connection was reset");
            open[i] = false;
            --left;
        }
    }
    for (int i = 0; i < 3; ++i) {
        CheckReplies(got[i]);
        ::close(clients[i]);
    }
    return 0;
}

#ifndef CORVINA_LIBFUZZER
namespace {

// Request lines as clients pipeline them, good and bad.
const char* const kLines[] = {
    "SEND_START corvina vol+\n", "SEND_STOP corvina vol+\n", "SEND_STOP corvina vol+\n", "SEND_STOP corvina vol-\n",
    "SEND_START corvina vol-\n", "SEND_ONCE corvina md-stop\n", "SEND_ONCE corvina md-play 3\n",
    "SEND_ONCE corvina md-play md-stop 25\n", "SEND_ONCE corvina md-play md-stop 26\n", "SEND_ONCE corvina power\n",
    "VERSION\n", "LIST corvina\n", "LIST corvina vol+\n", "LIST\r\n", "SEND_ONCE corvina md-\n", "\n", "BOGUS\n",
    "SEND_STOP corvina\n", "SEND_START corvina vol+ vol-\n", "SIMULATE 0 0 x y\n",
};

std::string RandomInput(std::mt19937& random) {
    std::string input;
    const int writes = 1 + static_cast<int>(random() % 8);
    for (int w = 0; w < writes; ++w) {
        input += static_cast<char>(random() % 3);
        const int lines = 1 + static_cast<int>(random() % 6);
        for (int l = 0; l < lines; ++l) {
            switch (random() % 20) {
            case 0:  // half a line, the rest perhaps in a later write
                input += std::string(kLines[random() % std::size(kLines)]).substr(0, random() % 12);
                break;
            case 1:  // junk
                for (int i = static_cast<int>(random() % 40); i > 0; --i) input += static_cast<char>(1 + random() % 255);
                break;
            case 2:  // a line over the longest
                input += std::string(257 + random() % 300, 'A') + "\n";
                break;
            default:
                input += kLines[random() % std::size(kLines)];
            }
        }
        input += '\0';
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    const int sequences = argc > 1 ? std::atoi(argv[1]) : 300;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 25u;
    std::mt19937 random(seed);
    for (int i = 0; i < sequences; ++i) {
        const std::string input = RandomInput(random);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    std::printf("lircd_fuzz: %d request sequences served (seed %u)\n", sequences, seed);
    return 0;
}
#endif
