#include "recorder/Paths.h"
#include "recorder/PathsPlatform.h"

#include "text/win32/ErrorText.h"

#include <windows.h>

namespace corvina::recorder {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const char kPathSeparator = '\\';

// The standard library hands over the C library's texts ("No such file or
// directory"), so Windows itself is asked about the file.
std::string WhyUnreadable(const std::filesystem::path& file, const std::error_code& failed) {
    DWORD error = 0;
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return "it is a folder";  // Windows has no words of its own for it
    } else {
        const HANDLE handle =
            CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
        else CloseHandle(handle);
    }
    if (error) {
        const std::string words = text::SystemErrorText(error);
        if (!words.empty()) return words;
    }
    return failed.message();
}

namespace platform {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t DriveLength(std::string_view path) { return path.size() >= 2 && path[1] == ':' ? 2 : 0; }

bool IsAbsolutePath(std::string_view path) {
    if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) return true;
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

std::string LocalPathOfUrlPath(std::string path) {
    if (path.size() >= 3 && IsAsciiLetter(path[1]) && path[2] == ':') path.erase(0, 1);
    return path;
}

}  // namespace platform

}  // namespace corvina::recorder
