#include "ir/TextCodes.h"

#include "ir/Transliteration.h"
#include "text/Charsets.h"

#include <algorithm>

namespace corvina::ir {

namespace {

bool IsPrintableAscii(char32_t cp) { return cp >= 0x20 && cp <= 0x7E; }

// Tabs, line breaks and the other control characters, which a pasted text or
// a tag may carry; the deck gets a blank for each.
bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string DeckText(std::string_view utf8) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return IsPrintableAscii(static_cast<unsigned char>(c)); }))
        return std::string(utf8);

    std::u16string units;
    units.reserve(utf8.size());
    bool ascii = true;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t at = pos;
        char32_t cp = text::NextCodePoint(utf8, pos).value_or(0xFFFD);
        // A byte-order mark inside a tag, a zero-width space, a direction mark.
        if (IsFormatCharacter(cp)) continue;
        if (IsControl(cp)) {
            // CR LF is one line break, so one blank.
            if (cp == '\n' && at > 0 && utf8[at - 1] == '\r') continue;
            cp = ' ';
        }
        ascii = ascii && cp < 0x80;
        text::AppendUtf16(units, cp);
    }
    if (!ascii) units = TransliterateToAscii(std::move(units));

    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // A surrogate pair is one character, so one "?".
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        out += IsPrintableAscii(unit) ? static_cast<char>(unit) : IsControl(unit) ? ' ' : '?';
    }
    return out;
}

}  // namespace corvina::ir
