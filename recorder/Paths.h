#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The paths and web addresses of playlist entries and media files, as UTF-8
// text, in this platform's form: "/" here; "\" (or "/") and drive letters on
// Windows.
namespace corvina::recorder {

// The separator that joins a playlist's folder and its lines.
extern const char kPathSeparator;

// An http:// or https:// address, which the player is handed as it stands;
// every other entry names a file.
bool IsWebAddress(std::string_view name);

// What the player is given for a UTF-8 line of a playlist in folder: a line
// that is an absolute path or a web address (http, https) as it stands, a
// file:// URL of this machine as the path it names; any other line
// unchanged, behind folder and a separator.
std::string EntryPath(const std::string& line, std::string_view folder);

// The path without its last component: "a/b/list.m3u" gives "a/b", "list.m3u"
// gives "", and a file in the root gives the root with its separator.
std::string GetParentFolderName(std::string_view path);

// The path of a UTF-8 name: on Windows the file is then opened by its
// UTF-16 name, not through the ANSI code page, which lacks most letters.
std::filesystem::path PathOfUtf8(const std::string& utf8);

// The last component of a path: ".../Song One.mp3" gives "Song One.mp3".
std::string GetFileName(std::string_view path);

// The last component of a path without its extension: ".../Song One.mp3"
// gives "Song One".
std::string GetBaseName(std::string_view path);

// Why the file cannot be read, in the system's own words; failed is what the
// standard library said.
std::string WhyUnreadable(const std::filesystem::path& file, const std::error_code& failed);

}  // namespace corvina::recorder
