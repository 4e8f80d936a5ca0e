#pragma once

#include <string>
#include <string_view>

namespace corvina::ir {

// Texts travel inside the program as UTF-8; the deck and old playlists speak
// the single-byte Windows-1252.

// Every character as its Windows-1252 code; one without a code, or a byte
// that is not UTF-8, becomes "?" (63).
std::string Utf8ToWindows1252(std::string_view utf8);

// Every byte as the character that Windows-1252 gives it, in UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

}  // namespace corvina::ir
