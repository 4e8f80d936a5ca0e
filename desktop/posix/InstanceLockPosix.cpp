#include "desktop/InstanceLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina::desktop {

InstanceLock::Result InstanceLock::Take(int folder, const std::string& name) {
    Release();
    error_.clear();
    // A holder removes the file as it ends; a start that locked the removed
    // file holds nothing and opens the new one. A few rounds settle that.
    for (int round = 0; round < 8; ++round) {
        const int file = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file < 0) {
            error_ = std::strerror(errno);
            return Result::Failed;
        }
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(file);
            if (error == EWOULDBLOCK) return Result::Held;
            error_ = std::strerror(error);
            return Result::Failed;
        }
        struct stat opened {}, named {};
        if (::fstat(file, &opened) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            // The holder's number, for a person looking; no one reads it.
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (::ftruncate(file, 0) == 0) (void)!::write(file, pid.data(), pid.size());
            folder_ = folder;
            file_ = file;
            name_ = name;
            return Result::Taken;
        }
        ::close(file);
    }
    error_ = "the lock file keeps being replaced";
    return Result::Failed;
}

void InstanceLock::Release() {
    if (file_ < 0) return;
    // Removed while still held, so that no one locks a file on its way out.
    ::unlinkat(folder_, name_.c_str(), 0);
    ::close(file_);
    file_ = -1;
}

}  // namespace corvina::desktop
