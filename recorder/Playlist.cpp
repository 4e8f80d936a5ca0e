#include "recorder/Playlist.h"

#include "ir/TextCodes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace corvina::recorder {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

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

// Where the root of a path ends: after "/" here, after "C:\" or "\\server\share\"
// on Windows. 0 for a relative path.
std::size_t RootLength(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
#endif
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

ParsedPlaylist ParsePlaylist(std::string_view bytes, std::string_view folder) {
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) bytes.remove_prefix(kUtf8Mark.size());
    const bool utf8 = ir::IsValidUtf8(bytes);

    ParsedPlaylist result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(pos, end - pos);
        pos = end;
        if (pos < bytes.size()) pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;

        if (line.front() == '#' || BlanksOnly(line)) continue;
        if (result.entries.size() == kMaxPlaylistEntries) {
            result.tooMany = true;
            break;
        }
        std::string entry(folder);
        entry += kPathSeparator;
        entry += utf8 ? std::string(line) : ir::Windows1252ToUtf8(line);
        result.entries.push_back(std::move(entry));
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

std::string GetBaseName(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    std::string_view name = path.substr(start, end - start);
#ifdef _WIN32
    if (start == 0 && name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
#endif
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

std::optional<std::vector<std::string>> ReadPlaylist(const std::string& path, desktop::Messages& messages) {
    const std::string quoted = "\"" + path + "\"";
    std::string bytes;
    std::error_code why;
    if (std::filesystem::is_directory(path, why)) {
        why = std::make_error_code(std::errc::is_a_directory);
    } else {
        errno = 0;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            why = std::error_code(errno ? errno : ENOENT, std::generic_category());
        } else {
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            if (file.bad()) why = std::make_error_code(std::errc::io_error);
            else why.clear();
        }
    }
    if (why) {
        messages.ShowMessage("Cannot open the playlist " + quoted + ": " + why.message());
        return std::nullopt;
    }
    ParsedPlaylist parsed = ParsePlaylist(bytes, GetParentFolderName(path));
    if (parsed.tooMany) {
        messages.ShowMessage("The playlist " + quoted + " has more than " + std::to_string(kMaxPlaylistEntries) +
                             " entries; a recording takes at most that many.");
        return std::nullopt;
    }
    return std::move(parsed.entries);
}

}  // namespace corvina::recorder
