/*
 * Reads a playlist file within fixed limits and turns its bytes into entries. ReadPlaylist checks
 * the file's kind and size, reads it in chunks and passes the bytes to ParsePlaylist with the
 * playlist's own folder. ParsePlaylist settles the encoding once for the whole file, then splits
 * it into lines and resolves each entry through EntryPath. Refusals are shown by ReadPlaylist
 * alone; ParsePlaylist just flags an excess of entries.
 */
#include "recorder/Playlist.h"

#include "recorder/Paths.h"
#include "text/Charsets.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace corvina::recorder {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// True for an empty line as well; a tab is not a blank here.
bool BlanksOnly(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

ParsedPlaylist ParsePlaylist(std::string_view bytes, std::string_view folder) {
    std::string decoded;
    bool utf8 = true;
    if (bytes.substr(0, 2) == kUtf16LeMark || bytes.substr(0, 2) == kUtf16BeMark) {
        decoded = text::Utf16ToUtf8(bytes.substr(2), bytes[0] == kUtf16BeMark[0]);
        // The view now points into decoded, which must outlive the loop. The text is UTF-8
        // already, so utf8 stays true.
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
        // For "a\r\nb" the first line ends at 1 and the next starts at 3; a lone CR or LF moves on
        // by 1.
        if (pos < bytes.size()) pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;

        // BlanksOnly must come first: it catches the empty line, on which front() is undefined.
        if (BlanksOnly(line) || line.front() == '#') continue;
        // Tested before adding, so exactly 32767 entries pass and only a further one sets tooMany.
        if (result.entries.size() == kMaxPlaylistEntries) {
            result.tooMany = true;
            break;
        }
        std::string lineText = utf8 ? std::string(line) : text::Windows1252ToUtf8(line);
        std::string path = EntryPath(lineText, folder);
        result.entries.push_back({std::move(path), std::move(lineText)});
    }
    return result;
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
    if (failed) return refuse(WhyUnreadable(name, failed));
    if (std::filesystem::is_directory(status))
        return refuse(WhyUnreadable(name, std::make_error_code(std::errc::is_a_directory)));
    if (!std::filesystem::is_regular_file(status)) return refuse("not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(kMaxPlaylistBytes >> 20) + " MiB";
    const auto size = std::filesystem::file_size(name, failed);
    if (failed) return refuse(WhyUnreadable(name, failed));
    if (size > kMaxPlaylistBytes) return refuse(tooLarge);

    // Cleared so that an error left by an earlier call is not given as the reason.
    errno = 0;
    std::ifstream file(name, std::ios::binary);
    if (!file) return refuse(WhyUnreadable(name, std::error_code(errno ? errno : ENOENT, std::generic_category())));
    // Read no further than the bound, also if the file grew meanwhile.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    // The last, short chunk makes read fail but still has a count: 100000 bytes come as 65536,
    // then 34464, then 0, which ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxPlaylistBytes) return refuse(tooLarge);
    }
    // Reaching the end also stops the loop; bad() singles out a real read error.
    if (file.bad()) return refuse(std::make_error_code(std::errc::io_error).message());

    ParsedPlaylist parsed = ParsePlaylist(bytes, GetParentFolderName(path));
    if (parsed.tooMany) {
        messages.ShowMessage("The playlist " + quoted + " has more than " + std::to_string(kMaxPlaylistEntries) +
                             " entries; a recording takes at most that many.");
        return std::nullopt;
    }
    // A member is not moved implicitly on return; without std::move the whole list would be
    // copied.
    return std::move(parsed.entries);
}

}  // namespace corvina::recorder
