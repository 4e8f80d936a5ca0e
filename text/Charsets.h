#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvina::text {

// Texts travel inside the program as UTF-8; old playlists are written in the
// single-byte Windows-1252.

// Every byte as the character that Windows-1252 gives it, in UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// UTF-16 in the given byte order, without its byte-order mark, as UTF-8; a
// lone surrogate or an odd last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// The character that starts at text[pos], pos moved past it; nothing (and
// one byte consumed) for a byte that does not begin a well-formed sequence.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos);

void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

}  // namespace corvina::text
