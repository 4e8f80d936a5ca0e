#include "serial/PosixLineRecord.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvina::serial {

namespace {

// A clock that every process of the machine shares and that no setting of
// the wall clock moves.
double MonotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// A folder that only this user can write to: owned by the user, no rights
// for anyone else. fd is closed when it is not.
int TrustedFolder(int fd) {
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

int OpenExisting(const std::string& path) {
    if (path.empty() || path[0] != '/') return -1;
    return TrustedFolder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Makes the folder if it is not there; an existing one is used only when it
// is the user's own and no link.
int OpenOrMake(const std::string& parent, const std::string& name) {
    if (parent.empty() || parent[0] != '/') return -1;
    const int up = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return -1;
    if (::mkdirat(up, name.c_str(), 0700) != 0 && errno != EEXIST) {
        ::close(up);
        return -1;
    }
    const int fd = ::openat(up, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(up);
    return TrustedFolder(fd);
}

// The folder of the records, opened; -1 when there is none to trust.
int OpenFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const int fd = OpenExisting(runtime);
        if (fd >= 0) return fd;
    }
    const std::string uid = std::to_string(::geteuid());
    int fd = OpenExisting("/run/user/" + uid);
    if (fd >= 0) return fd;
    const char* temp = std::getenv("TMPDIR");
    fd = OpenOrMake(temp && *temp ? temp : "/tmp", "corvina-" + uid);
    if (fd < 0 && temp && *temp) fd = OpenOrMake("/tmp", "corvina-" + uid);
    return fd;
}

}  // namespace

std::string PosixLineRecord::NameFor(int deviceFd) {
    struct stat st {};
    if (::fstat(deviceFd, &st) != 0) return {};
    return "corvina-line-" + std::to_string(major(st.st_rdev)) + "-" + std::to_string(minor(st.st_rdev));
}

PosixLineRecord::PosixLineRecord(int deviceFd) : deviceFd_(deviceFd) {}

PosixLineRecord::~PosixLineRecord() {
    if (fd_ >= 0) ::close(fd_);
}

bool PosixLineRecord::Open() {
    if (tried_) return fd_ >= 0;
    tried_ = true;
    const std::string name = NameFor(deviceFd_);
    const int folder = OpenFolder();
    if (name.empty() || folder < 0) {
        if (folder >= 0) ::close(folder);
        return false;
    }
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    ::close(folder);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        fd_ = fd;
        return true;
    }
    if (fd >= 0) ::close(fd);
    return false;
}

std::optional<double> PosixLineRecord::SecondsSinceLineEnd() {
    if (!Open()) return std::nullopt;
    char text[64] = {};
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return std::nullopt;
    char* end = nullptr;
    const double ended = std::strtod(text, &end);
    if (end == text || !std::isfinite(ended)) return std::nullopt;
    const double since = MonotonicSeconds() - ended;
    if (since < 0) return std::nullopt;
    return since;
}

void PosixLineRecord::NoteLineEnd() {
    if (!Open()) return;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.6f\n", MonotonicSeconds());
    if (n <= 0) return;
    if (::pwrite(fd_, text, static_cast<std::size_t>(n), 0) == n) (void)!::ftruncate(fd_, n);
}

}  // namespace corvina::serial
