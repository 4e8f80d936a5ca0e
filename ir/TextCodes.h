#pragma once

#include <string>
#include <string_view>

namespace corvina::ir {

// Texts travel inside the program as UTF-8; old playlists are written in the
// single-byte Windows-1252.

// A text as the deck's title entry gets it, in printable ASCII (32 to 126),
// the only characters the deck shows. Printable ASCII stays as it is; other
// letters become their Latin transliteration in ASCII, as far as this
// platform knows them ("Caf\u00E9" gives "Cafe"); control characters such as
// tabs and line breaks become a blank; whatever is left, and bytes that are
// not UTF-8, become "?".
std::string DeckText(std::string_view utf8);

// Every byte as the character that Windows-1252 gives it, in UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// UTF-16 in the given byte order, without its byte-order mark, as UTF-8; a
// lone surrogate or an odd last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace corvina::ir
