#include "runtime/RunRecordPlatform.h"

#include "runtime/RunRecord.h"
#include "runtime/RuntimeFolder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// The record is the file corvina-run in the runtime folder, locked with an
// open-file-description lock: it goes with the last descriptor, so with the
// holder's process when that ends however it ends, and a second open in the
// same process conflicts as another program's would.
namespace corvina::runtime {

namespace {

constexpr const char* kRecordName = "corvina-run";

// The record, the user's own plain file; made when missing, and made anew
// in place of a link, a FIFO or another's file (nobody holds a lock on one
// of those). -1 without one, with why in problem: the path and the reason.
int OpenRecord(std::string& problem, std::string* where = nullptr) {
    std::string path, refused;
    const int folder = OpenRuntimeFolder(&path, &refused);
    if (folder < 0) {
        problem = "no runtime folder of the user's alone to keep corvina-run in";
        return -1;
    }
    path += std::string("/") + kRecordName;
    if (!refused.empty()) {
        // Other programs, with the good folder, would not see this record.
        ::close(folder);
        problem = refused;
        return -1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::openat(folder, kRecordName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                0600);
        const int error = errno;
        struct stat st {};
        const bool good = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        if (good) {
            ::close(folder);
            if (where) *where = path;
            return fd;
        }
        if (fd >= 0) ::close(fd);
        struct stat there {};
        const bool found = ::fstatat(folder, kRecordName, &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && S_ISDIR(there.st_mode)) {
            problem = path + ": a folder";
            break;
        }
        if (fd < 0 && error != ELOOP && error != ENXIO && error != EACCES) {
            problem = path + ": " + std::strerror(error);
            break;
        }
        if (!found || (S_ISREG(there.st_mode) && there.st_uid == ::geteuid()) ||
            ::unlinkat(folder, kRecordName, 0) != 0) {
            problem = path + ": " + (found ? std::strerror(errno) : "cannot be made");
            break;
        }
    }
    ::close(folder);
    if (problem.empty()) problem = path + ": cannot be made";
    return -1;
}

struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

std::string ReadRecord(int fd) {
    std::string text(kRunRecordSize, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

class PosixHold : public RecordHold {
public:
    explicit PosixHold(int fd) : fd_(fd) {}
    ~PosixHold() override {
        (void)!::ftruncate(fd_, 0);
        ::close(fd_);  // lets the lock go
    }
    void Write(const std::string& text) override {
        (void)!::pwrite(fd_, text.data(), text.size(), 0);
    }

private:
    int fd_;
};

}  // namespace

RecordTake TakeRunRecord(std::unique_ptr<RecordHold>& hold, std::string& text) {
    std::string path;
    const int fd = OpenRecord(text, &path);
    if (fd < 0) return RecordTake::Unavailable;
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        hold = std::make_unique<PosixHold>(fd);
        return RecordTake::Taken;
    }
    const int error = errno;
    if (error == EAGAIN || error == EACCES) {
        text = ReadRecord(fd);
        ::close(fd);
        // The holder may be between its lock and its write.
        if (text.empty()) ::sched_yield();
        return RecordTake::Held;
    }
    text = path + ": " + std::strerror(error);
    ::close(fd);
    return RecordTake::Unavailable;
}

bool RunRecordHeld(std::string& text) {
    std::string problem;
    const int fd = OpenRecord(problem);
    if (fd < 0) return false;
    struct flock lock = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (held) text = ReadRecord(fd);
    ::close(fd);
    return held;
}

std::int64_t ThisProcess() {
    return ::getpid();
}

}  // namespace corvina::runtime
