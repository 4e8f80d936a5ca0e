#include "runtime/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina::runtime {

namespace {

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

// The folder corvina in the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), which no other user can have made first: the fallback when the
// shared temporary folders hold only another's. The cache folder is made
// when missing, as the XDG base directories have it; a corvina folder of the
// user's own there with rights for others is taken back to 0700.
int CacheFolder(std::string& found) {
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::geteuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return -1;
        cache = std::string(home) + "/.cache";
    }
    ::mkdir(cache.c_str(), 0700);
    const int up = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return -1;
    if (::mkdirat(up, "corvina", 0700) != 0 && errno != EEXIST) {
        ::close(up);
        return -1;
    }
    const int fd = ::openat(up, "corvina", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(up);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, 0700);
    found = cache + "/corvina";
    return TrustedFolder(fd);
}

int Found(int fd, std::string found, std::string* path) {
    if (fd >= 0 && path) *path = std::move(found);
    return fd;
}

}  // namespace

int OpenRuntimeFolder(std::string* path, std::string* refused) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const int fd = OpenExisting(runtime);
        if (fd >= 0) return Found(fd, runtime, path);
        if (refused) *refused = "XDG_RUNTIME_DIR (" + std::string(runtime) + ") is no folder of the user's alone";
    }
    const std::string uid = std::to_string(::geteuid());
    const std::string users = "/run/user/" + uid;
    if (const int fd = OpenExisting(users); fd >= 0) return Found(fd, users, path);
    const std::string name = "corvina-" + uid;
    const char* variable = std::getenv("TMPDIR");
    const std::string temp = variable && *variable ? variable : "/tmp";
    if (const int fd = OpenOrMake(temp, name); fd >= 0) return Found(fd, temp + "/" + name, path);
    // Another user made that name first, or the temporary folder is no use.
    std::string cache;
    const int fd = CacheFolder(cache);
    return Found(fd, cache, path);
}

bool IsOwnFolder(const std::string& path) {
    const int fd = OpenExisting(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace corvina::runtime
