// libFuzzer target for the playlist parser. The input is a playlist path, a
// NUL byte and the file's bytes (or only the bytes, under the folder "f").
// Besides crashes and sanitizer findings it checks what every result must
// satisfy.

#include "recorder/Paths.h"
#include "recorder/Playlist.h"
#include "text/Charsets.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace corvina;

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsFileUrl(std::string_view line) {
    if (line.size() < 7) return false;
    for (std::size_t i = 0; i < 7; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != "file://"[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string folder = "f";
    std::string_view bytes = input;
    if (const auto nul = input.find('\0'); nul != std::string_view::npos) {
        const std::string_view path = input.substr(0, nul);
        folder = recorder::GetParentFolderName(path);
        Require(path.substr(0, folder.size()) == folder);
        Require(recorder::GetBaseName(path).find('/') == std::string::npos);
        bytes = input.substr(nul + 1);
    }

    const auto parsed = recorder::ParsePlaylist(bytes, folder);
    Require(parsed.entries.size() <= recorder::kMaxPlaylistEntries);
    Require(!parsed.tooMany || parsed.entries.size() == recorder::kMaxPlaylistEntries);

    std::string rejoined;
    for (const auto& entry : parsed.entries) {
        const std::string_view line = entry.line;
        Require(!line.empty() && line.front() != '#');
        Require(line.find_first_not_of(' ') != std::string_view::npos);
        Require(line.find_first_of("\r\n") == std::string_view::npos);
        Require(text::IsValidUtf8(line));
        // Joined to the folder, or as it stands, or the path a file URL names.
        const bool joined = entry.path.size() == folder.size() + 1 + line.size() &&
                            entry.path.compare(0, folder.size(), folder) == 0 &&
                            entry.path[folder.size()] == recorder::kPathSeparator &&
                            std::string_view(entry.path).substr(folder.size() + 1) == line;
        Require(joined || entry.path == line || IsFileUrl(line));
        if (text::IsValidUtf8(folder)) Require(text::IsValidUtf8(entry.path));
        rejoined.append(line).append("\n");
    }
    // The lines, written back as a UTF-8 file, read back the same.
    if (!parsed.tooMany && rejoined.rfind("\xEF\xBB\xBF", 0) != 0) {
        const auto again = recorder::ParsePlaylist(rejoined, folder);
        Require(again.entries.size() == parsed.entries.size());
        for (std::size_t i = 0; i < again.entries.size(); ++i) {
            Require(again.entries[i].line == parsed.entries[i].line);
            Require(again.entries[i].path == parsed.entries[i].path);
        }
    }
    return 0;
}
