#include "recorder/Playlist.h"

#include "text/Charsets.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "text/win32/ErrorText.h"
#endif

namespace corvina::recorder {

namespace {

// Why a file cannot be read, in the system's own words. On Windows the
// standard library hands over the C library's texts ("No such file or
// directory"), so Windows itself is asked about the file.
std::string ReasonOf([[maybe_unused]] const std::filesystem::path& file, const std::error_code& failed) {
#ifdef _WIN32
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
#endif
    return failed.message();
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

bool BlanksOnly(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

#ifdef _WIN32
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
#endif

// Where the root of a path ends: after "/" here, after "C:\" or "\\server\share\"
// on Windows. 0 for a relative path.
std::size_t RootLength(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
#endif
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// A path that names the same file from any folder: "/..." here; "C:\...",
// "C:/..." or "\\server\..." on Windows, where "\..." and "C:..." still
// depend on the current drive or folder.
bool IsAbsolutePath(std::string_view line) {
#ifdef _WIN32
    if (line.size() >= 3 && IsAsciiLetter(line[0]) && line[1] == ':' && IsSeparator(line[2])) return true;
    return line.size() >= 2 && IsSeparator(line[0]) && IsSeparator(line[1]);
#else
    return !line.empty() && line[0] == '/';
#endif
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX as the byte XX, or, with escapesAs1252, as the UTF-8 of the
// Windows-1252 character XX; a % without two hex digits stays as it is.
std::string PercentDecode(std::string_view text, bool escapesAs1252) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        const char byte = static_cast<char>(high * 16 + low);
        out += escapesAs1252 ? text::Windows1252ToUtf8(std::string_view(&byte, 1)) : std::string(1, byte);
        i += 2;
    }
    return out;
}

// The local path that a file:// URL names, for a UTF-8 line; its escapes are
// UTF-8, or, where they do not make UTF-8, Windows-1252 as older programs
// wrote them. No value for a URL of another host.
std::optional<std::string> FileUrlPath(std::string_view url) {
    std::string_view rest = url.substr(7);  // after "file://"
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    const bool local = host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"));
    if (slash == std::string_view::npos || !local) return std::nullopt;
    rest.remove_prefix(slash);
    std::string path = PercentDecode(rest, false);
    if (!text::IsValidUtf8(path)) path = PercentDecode(rest, true);
#ifdef _WIN32
    // "/C:/Music/a.mp3" names C:/Music/a.mp3.
    if (path.size() >= 3 && IsAsciiLetter(path[1]) && path[2] == ':') path.erase(0, 1);
#endif
    return path;
}

// What the player is given for a UTF-8 line of a playlist in folder.
std::string EntryPath(const std::string& line, std::string_view folder) {
    if (StartsWithNoCase(line, "file://"))
        if (auto path = FileUrlPath(line)) return *path;
    if (IsWebAddress(line) || IsAbsolutePath(line)) return line;
    std::string path(folder);
    path += kPathSeparator;
    path += line;
    return path;
}

}  // namespace

std::filesystem::path PathOfUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool IsWebAddress(std::string_view name) {
    return StartsWithNoCase(name, "http://") || StartsWithNoCase(name, "https://");
}

ParsedPlaylist ParsePlaylist(std::string_view bytes, std::string_view folder) {
    std::string decoded;
    bool utf8 = true;
    if (bytes.substr(0, 2) == kUtf16LeMark || bytes.substr(0, 2) == kUtf16BeMark) {
        decoded = text::Utf16ToUtf8(bytes.substr(2), bytes[0] == kUtf16BeMark[0]);
        bytes = decoded;
    } else {
        if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
        utf8 = text::IsValidUtf8(bytes);
    }

    ParsedPlaylist result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        pos = end;
        if (pos < bytes.size()) pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;

        if (BlanksOnly(line) || line.front() == '#') continue;
        if (result.entries.size() == kMaxPlaylistEntries) {
            result.tooMany = true;
            break;
        }
        std::string text = utf8 ? std::string(line) : text::Windows1252ToUtf8(line);
        std::string path = EntryPath(text, folder);
        result.entries.push_back({std::move(path), std::move(text)});
    }
    return result;
}

std::string GetParentFolderName(std::string_view path) {
    const std::size_t root = RootLength(path);
    std::size_t end = path.size();
    while (end > root && IsSeparator(path[end - 1])) --end;  // a trailing separator names no component
    while (end > root && !IsSeparator(path[end - 1])) --end;  // the last component
    while (end > root && IsSeparator(path[end - 1])) --end;
    return std::string(path.substr(0, end));
}

std::string GetFileName(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    std::string_view name = path.substr(start, end - start);
#ifdef _WIN32
    if (start == 0 && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
#endif
    return std::string(name);
}

std::string GetBaseName(std::string_view path) {
    std::string name = GetFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::optional<std::vector<PlaylistEntry>> ReadPlaylist(const std::string& path, desktop::Messages& messages) {
    const std::string quoted = "\"" + path + "\"";
    const auto refuse = [&](const std::string& why) {
        messages.ShowMessage(desktop::Sentence("Cannot open the playlist " + quoted + ": " + why));
        return std::nullopt;
    };
    // Only a regular file is read: a FIFO would block for ever, a device
    // such as /dev/zero never ends.
    const std::filesystem::path name = PathOfUtf8(path);
    std::error_code failed;
    const auto status = std::filesystem::status(name, failed);
    if (failed) return refuse(ReasonOf(name, failed));
    if (std::filesystem::is_directory(status))
        return refuse(ReasonOf(name, std::make_error_code(std::errc::is_a_directory)));
    if (!std::filesystem::is_regular_file(status)) return refuse("not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(kMaxPlaylistBytes >> 20) + " MiB";
    const auto size = std::filesystem::file_size(name, failed);
    if (failed) return refuse(ReasonOf(name, failed));
    if (size > kMaxPlaylistBytes) return refuse(tooLarge);

    errno = 0;
    std::ifstream file(name, std::ios::binary);
    if (!file) return refuse(ReasonOf(name, std::error_code(errno ? errno : ENOENT, std::generic_category())));
    // Read no further than the bound, also if the file grew meanwhile.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxPlaylistBytes) return refuse(tooLarge);
    }
    if (file.bad()) return refuse(std::make_error_code(std::errc::io_error).message());

    ParsedPlaylist parsed = ParsePlaylist(bytes, GetParentFolderName(path));
    if (parsed.tooMany) {
        messages.ShowMessage("The playlist " + quoted + " has more than " + std::to_string(kMaxPlaylistEntries) +
                             " entries; a recording takes at most that many.");
        return std::nullopt;
    }
    return std::move(parsed.entries);
}

}  // namespace corvina::recorder
