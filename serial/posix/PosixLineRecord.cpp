/*
 * Keeps one device's record text in a file of its own and gives the clock that times in it are
 * measured with. The constructor settles the name and the folder once. What it finds missing it
 * puts into noFolder_, and both ReadText and Replace then refuse with that reason before they
 * touch a file. Otherwise both work relative to the folder's descriptor, which the object holds
 * open until it is destroyed.
 */
#include "serial/posix/PosixLineRecord.h"

#include "runtime/RuntimeFolder.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvina::serial {

std::string PosixLineRecord::NameFor(int deviceFd) {
    struct stat st {};
    if (::fstat(deviceFd, &st) != 0) return {};
    // st_rdev is the number of the device itself, not of the file system its node lies on, so two
    // paths to one device share a record. Major 4 and minor 64 give "corvina-line-4-64".
    return "corvina-line-" + std::to_string(major(st.st_rdev)) + "-" + std::to_string(minor(st.st_rdev));
}

PosixLineRecord::PosixLineRecord(int deviceFd) : name_(NameFor(deviceFd)) {
    std::string folder;
    folder_ = runtime::OpenRuntimeFolder(&folder, &unshared_);
    if (folder_ < 0) {
        noFolder_ = "no runtime folder of the user's alone";
        path_ = name_;
    } else {
        path_ = folder + "/" + name_;
    }
    // Without a name, openat and renameat would have nothing to work on, so this too turns the
    // record off, even where the folder is there.
    if (name_.empty()) noFolder_ = "the device has no number";
}

PosixLineRecord::~PosixLineRecord() {
    if (folder_ >= 0) ::close(folder_);
}

// A clock that every process of the machine shares and that no setting of
// the wall clock moves, in nanoseconds: a whole number, so that the record
// reads the same in every locale.
std::uint64_t PosixLineRecord::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 3 s and 5 ns become 3'000'000'005, in step with the 1e9 of UnitsPerSecond.
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

LineRecordFile::Read PosixLineRecord::ReadText(std::string& text, std::string& problem) {
    if (!noFolder_.empty()) {
        problem = noFolder_;
        return Read::Refused;
    }
    // Non-blocking: a FIFO in its place must not hold the open.
    const int fd = ::openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // No record yet is an ordinary answer, so problem stays as it was.
        if (errno == ENOENT) return Read::Missing;
        problem = errno == ELOOP ? "a link" : std::strerror(errno);
        return Read::Refused;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so that the file checked is the very file
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        problem = S_ISDIR(st.st_mode) ? "a folder" : !S_ISREG(st.st_mode) ? "no plain file" : "another user's file";
        ::close(fd);
        return Read::Refused;
    }
    char buffer[64];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    // Taken before close, which may set errno anew.
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        problem = std::strerror(error);
        return Read::Refused;
    }
    text.assign(buffer, static_cast<std::size_t>(n));
    return Read::Text;
}

bool PosixLineRecord::Replace(const std::string& text, std::string& problem) {
    if (!noFolder_.empty()) {
        problem = noFolder_;
        return false;
    }
    // Only one sender holds the device, so one name for the new file serves.
    const std::string fresh = name_ + ".new";
    ::unlinkat(folder_, fresh.c_str(), 0);
    // O_EXCL makes the open fail if the name exists again after the unlink, so the text goes into
    // a new file that only the user can read.
    const int fd = ::openat(folder_, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno;
    ::close(fd);
    // The old record stays whole until the rename puts the new one in its place in one step.
    if (!written || ::renameat(folder_, fresh.c_str(), folder_, name_.c_str()) != 0) {
        const int error = written ? errno : writeError;
        problem = error == EISDIR || error == ENOTEMPTY || error == EEXIST ? "a folder, which is not replaced"
                                                                            : std::strerror(error);
        ::unlinkat(folder_, fresh.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace corvina::serial
