/*
 * POSIX rules for paths: slash alone separates, no drive prefix exists, and a URL's path passes
 * through unchanged.
 */
#include "recorder/Paths.h"
#include "recorder/PathsPlatform.h"

namespace corvina::recorder {

const char kPathSeparator = '/';

std::string WhyUnreadable(const std::filesystem::path&, const std::error_code& failed) {
    return failed.message();
}

namespace platform {

bool IsSeparator(char c) { return c == '/'; }

std::size_t DriveLength(std::string_view) { return 0; }

// The empty test comes first because an empty view has no path[0] to read.
bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string LocalPathOfUrlPath(std::string path) { return path; }

}  // namespace platform

}  // namespace corvina::recorder
