/*
 * Supplies the POSIX side of the port settings: where they are kept, how environment variables and
 * device names are read, and how a file is replaced. The functions share no state. An empty result
 * means no folder from SettingsFolder but success from WriteFileAtomically, whose other results
 * are the error text.
 */
#include "serial/PortChoicePlatform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina::serial::platform {

const char kPathSeparator = '/';
const char* const kSettingsHelp = "corvina(1)";

std::string SettingsFolder() {
    // A relative XDG_CONFIG_HOME is to be ignored, as the base directory
    // rules say.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/corvina";
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; the user database is asked then, and it may have no entry
    // either.
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return {};
    return std::string(home) + "/.config/corvina";
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// "ttyUSB0" becomes "/dev/ttyUSB0"; a name with a slash anywhere in it is returned as it is.
std::string NormalizedDeviceName(const std::string& device) {
    if (device.find('/') == std::string::npos) return "/dev/" + device;
    return device;
}

std::string WriteFileAtomically(const std::string& path, const std::string& content) {
    // A settings file that is a link (kept with other dotfiles, say) stays
    // one: its target is replaced.
    std::string target = path;
    if (char resolved[PATH_MAX]; ::realpath(path.c_str(), resolved)) target = resolved;
    const std::string folder = target.substr(0, target.rfind('/'));
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot make the folder " + folder + ": " + ec.message();

    struct stat old {};
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // The temporary sits beside the target because rename cannot cross file systems.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::strerror(errno);
    const char* data = content.data();
    std::size_t left = content.size();
    int error = 0;
    while (left > 0 && !error) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        else {
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // mkstemp makes the file with mode 0600, so the wanted mode is set here. The data must reach
    // the disk before the rename, or a crash could leave the name on an incomplete file.
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    // The descriptor is closed even after an error, and the first error is the one kept.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        // Uses the saved code, as unlink may change errno.
        return std::strerror(error);
    }
    // The rename itself is on disk once the folder is.
    if (const int dir = ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace corvina::serial::platform
