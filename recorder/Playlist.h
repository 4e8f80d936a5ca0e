#pragma once

#include "desktop/Desktop.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::recorder {

// The entry count of a run is a 16-bit signed number.
inline constexpr std::size_t kMaxPlaylistEntries = 32767;

// Playlists larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxPlaylistBytes = 64u << 20;

struct PlaylistEntry {
    // What the player is given: a full path, or a web address.
    std::string path;
    // The line as the playlist names it, for messages.
    std::string line;
};

struct ParsedPlaylist {
    // In the order of their lines, as UTF-8.
    std::vector<PlaylistEntry> entries;
    // More entry lines than a run can count; entries then holds only the first
    // kMaxPlaylistEntries.
    bool tooMany = false;
};

// The entries of an .m3u file's bytes: every line that is neither a comment
// ("#" as its very first character) nor empty or blanks only, each resolved
// against folder as EntryPath (recorder/Paths.h) says. Lines end at CR,
// CR LF or LF. A file that starts with the byte-order mark of UTF-16 (either
// order) is read as that; else a UTF-8 mark at the start is skipped, and
// bytes that are not valid UTF-8 as a whole are read as Windows-1252. The
// folder is taken as UTF-8 already.
ParsedPlaylist ParsePlaylist(std::string_view bytes, std::string_view folder);

// Reads the playlist at path. A file that cannot be read, that is no regular
// file, that is larger than kMaxPlaylistBytes or that has more entries than a
// run can count is reported through messages, naming the file, and gives no
// list. An empty list is a valid result.
std::optional<std::vector<PlaylistEntry>> ReadPlaylist(const std::string& path, desktop::Messages& messages);

}  // namespace corvina::recorder
