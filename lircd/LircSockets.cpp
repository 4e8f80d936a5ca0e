/*
 * Opens the listening sockets of the server, a Unix one for this user or a TCP one on loopback,
 * and looks after the Unix socket's file and folder. Both kinds pass through their checks, then
 * socket and bind, and end in Finish, which does the listen. No state is kept between calls: the
 * caller owns the returned descriptor and keeps the SocketFile that RemoveSocketFile later
 * compares. The folder in the path must exist before ListenUnix, since bind makes the file but no
 * folder.
 */
#include "lircd/LircSockets.h"

#include "desktop/RuntimeFolder.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvina::lircd {

namespace {

std::string Reason() { return std::strerror(errno); }

// Takes over fd: it comes back listening or is closed here, so a caller never closes it after a
// failure. The reason is read before close, which may change errno.
int Finish(int fd, const std::string& what, std::string& problem) {
    if (::listen(fd, 64) != 0) {
        problem = "Cannot listen on " + what + ": " + Reason();
        ::close(fd);
        return -1;
    }
    return fd;
}

// Is a server there? A socket's connect completes at once when the server
// has room for it, fails at once when nobody listens, and says "try again"
// while its queue is full: that one is tried for a moment, then taken as a
// server that is there but does not take clients now.
enum class Probe { Nobody, Answers, Busy };

Probe ProbeServer(const sockaddr_un& address) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kProbeMilliseconds);
    for (;;) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (probe < 0) return Probe::Nobody;
        const int connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Kept before close can overwrite it. It has a meaning only when connect failed, so
        // `connected` is looked at first below.
        const int error = errno;
        ::close(probe);
        if (connected == 0 || error == EINPROGRESS) return Probe::Answers;
        if (error != EAGAIN && error != EINTR) return Probe::Nobody;
        // The deadline is looked at after a try, so there is at least one; with 1000 ms and pauses
        // of 10 ms a full queue gets about 100 at most.
        if (Clock::now() >= deadline) return Probe::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string DefaultSocketPath(std::string& problem) {
    std::string runtime;
    const int folder = desktop::OpenRuntimeFolder(&runtime);
    if (folder < 0) {
        problem = "No runtime folder of this user's alone (XDG_RUNTIME_DIR, /run/user/" + std::to_string(::geteuid()) +
                  " or one in the temporary folder); give the socket with --socket PATH";
        return {};
    }
    ::close(folder);
    // A runtime folder of /run/user/1000 gives /run/user/1000/corvina/lircd.
    return runtime + "/corvina/lircd";
}

bool MakePrivateFolder(const std::string& folder, std::string& problem) {
    // mkdir makes one level, so the parent must be there already. A folder that exists is no error
    // yet: the checks below decide on it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "Cannot make " + folder + ": " + Reason();
        return false;
    }
    // The folder must be a real one of this user's; it is then made the
    // user's alone, whatever it was.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        problem = "Cannot use " + folder + ": " + Reason();
        if (fd >= 0) ::close(fd);
        return false;
    }
    // Owner and mode are read from the open descriptor and fchmod acts on it too, so a folder
    // swapped under the path meanwhile cannot mix them up. The mask 07777 takes in the setuid,
    // setgid and sticky bits: 02700 is no more accepted as it stands than 0755.
    bool ok = true;
    if (info.st_uid != ::getuid()) {
        problem = "Cannot use " + folder + ": it belongs to another user";
        ok = false;
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        problem = "Cannot make " + folder + " private: " + Reason();
        ok = false;
    }
    ::close(fd);
    return ok;
}

int ListenUnix(const std::string& path, std::string& problem, SocketFile* made) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must stay free for the closing zero, which the memcpy below takes along: with the
    // 108 bytes of Linux, 107 characters fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        problem = "Cannot listen on " + path + ": the path is " + (path.empty() ? "empty" : "too long");
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        problem = "Cannot make a socket: " + Reason();
        return -1;
    }
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link, even one to a socket, counts as
    // something that is no socket.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            problem = "Cannot listen on " + path + ": something that is no socket is there";
            ::close(fd);
            return -1;
        }
        const Probe probe = ProbeServer(address);
        if (probe != Probe::Nobody) {
            problem = "Cannot listen on " + path + ": another server " +
                      (probe == Probe::Answers ? "answers there" : "is there but does not take clients");
            ::close(fd);
            return -1;
        }
        ::unlink(path.c_str());  // left behind by a server that has ended
    }
    // Made 0600 from the start: no other user can connect in between.
    const mode_t mask = ::umask(0177);
    // 0777 without the bits of 0177 leaves 0600. The mask holds for the whole process, so it is
    // put back before the result is looked at, after a failure too.
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(mask);
    if (bound != 0) {
        problem = "Cannot listen on " + path + ": " + Reason();
        ::close(fd);
        return -1;
    }
    if (made) {
        struct stat file {};
        if (::lstat(path.c_str(), &file) == 0) *made = SocketFile{file.st_dev, file.st_ino};
    }
    return Finish(fd, path, problem);
}

bool RemoveSocketFile(const std::string& path, const SocketFile& made) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0 || !S_ISSOCK(file.st_mode) || file.st_dev != made.device ||
        file.st_ino != made.inode)
        return false;
    return ::unlink(path.c_str()) == 0;
}

namespace {

// The loopback address given as [host:]port, or false with the reason.
bool LoopbackAddress(const std::string& given, sockaddr_storage& storage, socklen_t& size, std::string& why) {
    // Without a colon the whole text is the port. The last colon splits, since an IPv6 address has
    // its own: "[::1]:8765" gives "[::1]" and "8765", and the brackets then go. ":8765" leaves an
    // empty host, which is refused below as no numeric address.
    std::string host = "127.0.0.1", port = given;
    if (const std::size_t colon = given.rfind(':'); colon != std::string::npos) {
        host = given.substr(0, colon);
        port = given.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    }
    // The checks run before std::stoi so that it cannot throw: up to five digits are at most
    // 99999, which fits an int. Signs and spaces are refused as well.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
        why = "the port must be a number from 1 to 65535";
        return false;
    }
    const auto number = htons(static_cast<std::uint16_t>(std::stoi(port)));
    const char* onlyLoopback = "only a loopback address (127.x.x.x or ::1) is taken";
    storage = {};
    in_addr v4{};
    in6_addr v6{};
    // inet_pton reads numeric addresses and looks up no names, so "localhost" is refused.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        if ((ntohl(v4.s_addr) >> 24) != 127) {
            why = onlyLoopback;
            return false;
        }
        auto& in = reinterpret_cast<sockaddr_in&>(storage);
        in.sin_family = AF_INET;
        in.sin_addr = v4;
        in.sin_port = number;
        size = sizeof in;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6)) {
            why = onlyLoopback;
            return false;
        }
        auto& in = reinterpret_cast<sockaddr_in6&>(storage);
        in.sin6_family = AF_INET6;
        in.sin6_addr = v6;
        in.sin6_port = number;
        size = sizeof in;
    } else {
        why = "'" + host + "' is no numeric address; " + onlyLoopback;
        return false;
    }
    return true;
}

}  // namespace

// Runs the same parser as ListenLoopback and opens nothing, so what is given can be checked early
// with the same words.
std::string LoopbackProblem(const std::string& given) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    std::string why;
    return LoopbackAddress(given, storage, size, why) ? std::string() : "Cannot listen on " + given + ": " + why;
}

int ListenLoopback(const std::string& given, std::string& problem) {
    const auto refuse = [&](const std::string& why) {
        problem = "Cannot listen on " + given + ": " + why;
        return -1;
    };
    sockaddr_storage storage{};
    socklen_t size = 0;
    std::string why;
    if (!LoopbackAddress(given, storage, size, why)) return refuse(why);
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return refuse(Reason());
    // Set before bind, where it counts: a restarted server can take its port again while old
    // connections are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
        const std::string why = Reason();
        ::close(fd);
        return refuse(why);
    }
    return Finish(fd, given, problem);
}

}  // namespace corvina::lircd
