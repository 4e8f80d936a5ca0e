#pragma once

#include <string>

namespace corvina::ir {

// The text with letters of other scripts, Latin letters with marks, ligatures
// and typographic punctuation replaced by plain ASCII, as far as this
// platform knows how; what it cannot replace is left as it is. ASCII is never
// changed. One implementation per platform: ICU on Linux, Windows' own
// Unicode normalisation and a small table on Windows.
std::u16string TransliterateToAscii(std::u16string text);

// True for a format character (Unicode category Cf: the byte-order mark,
// zero-width spaces, direction marks), which shows nothing and has no ASCII
// form: the deck gets nothing for it, not a "?".
bool IsFormatCharacter(char32_t cp);

}  // namespace corvina::ir
