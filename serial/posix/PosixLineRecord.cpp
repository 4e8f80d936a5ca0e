#include "serial/posix/PosixLineRecord.h"

#include "runtime/RuntimeFolder.h"
#include "serial/CommLayer.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvina::serial {

namespace {

// A clock that every process of the machine shares and that no setting of
// the wall clock moves, in nanoseconds: a whole number, so that the record
// reads the same in every locale.
std::uint64_t MonotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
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
    const int folder = runtime::OpenRuntimeFolder();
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
    char text[64];
    const ssize_t n = ::pread(fd_, text, sizeof text, 0);
    if (n == 0) return std::nullopt;  // made just now: no line has ended yet
    const auto ended = n > 0 ? ParseLineRecord(std::string_view(text, static_cast<std::size_t>(n))) : std::nullopt;
    const std::uint64_t now = MonotonicNanoseconds();
    return SinceLineEnd(ended, now, 1e9);
}

void PosixLineRecord::NoteLineEnd() {
    if (!Open()) return;
    const std::string text = LineRecordText(MonotonicNanoseconds());
    const auto n = static_cast<ssize_t>(text.size());
    if (::pwrite(fd_, text.data(), text.size(), 0) == n) (void)!::ftruncate(fd_, n);
}

}  // namespace corvina::serial
