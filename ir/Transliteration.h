#pragma once

#include <string>

namespace corvina::ir {

// The text with letters of other scripts, Latin letters with marks, ligatures
// and typographic punctuation replaced by plain ASCII, as far as this
// platform knows how; what it cannot replace is left as it is. ASCII is never
// changed. One implementation per platform: ICU on Linux, Windows' own
// Unicode normalisation and a small table on Windows.
std::u16string TransliterateToAscii(std::u16string text);

}  // namespace corvina::ir
