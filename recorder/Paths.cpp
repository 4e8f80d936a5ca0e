#include "recorder/Paths.h"

#include "recorder/PathsPlatform.h"
#include "text/Charsets.h"

#include <optional>

namespace corvina::recorder {

namespace {

using platform::IsSeparator;

// Where the root of a path ends: after "/" here; after "C:\", "C:" or "\"
// on Windows. 0 for a relative path.
std::size_t RootLength(std::string_view path) {
    const std::size_t drive = platform::DriveLength(path);
    return drive + (path.size() > drive && IsSeparator(path[drive]) ? 1 : 0);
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
    return platform::LocalPathOfUrlPath(std::move(path));
}

}  // namespace

bool IsWebAddress(std::string_view name) {
    return StartsWithNoCase(name, "http://") || StartsWithNoCase(name, "https://");
}

std::string EntryPath(const std::string& line, std::string_view folder) {
    if (StartsWithNoCase(line, "file://"))
        if (auto path = FileUrlPath(line)) return *path;
    if (IsWebAddress(line) || platform::IsAbsolutePath(line)) return line;
    std::string path(folder);
    path += kPathSeparator;
    path += line;
    return path;
}

std::filesystem::path PathOfUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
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
    if (start == 0) name.remove_prefix(platform::DriveLength(name));
    return std::string(name);
}

std::string GetBaseName(std::string_view path) {
    std::string name = GetFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace corvina::recorder
