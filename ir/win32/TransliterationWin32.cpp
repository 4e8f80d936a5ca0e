#include "ir/Transliteration.h"

#include "ir/FormatCharacters.h"

#include <windows.h>

#include <winnls.h>

namespace corvina::ir {

namespace {

// Combining marks, which compatibility decomposition splits off the letters
// that carry them ("\u00E9" becomes "e" and U+0301).
bool IsCombiningMark(char16_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Letters that do not decompose, and typographic punctuation.
struct Replacement {
    char16_t from;
    const char16_t* to;
};
constexpr Replacement kTable[] = {
    {u'\u00DF', u"ss"}, {u'\u1E9E', u"SS"}, {u'\u00E6', u"ae"}, {u'\u00C6', u"AE"}, {u'\u00F8', u"o"},
    {u'\u00D8', u"O"},  {u'\u0153', u"oe"}, {u'\u0152', u"OE"}, {u'\u0142', u"l"},  {u'\u0141', u"L"},
    {u'\u0111', u"d"},  {u'\u0110', u"D"},  {u'\u00F0', u"d"},  {u'\u00D0', u"D"},  {u'\u00FE', u"th"},
    {u'\u00DE', u"TH"}, {u'\u0131', u"i"},  {u'\u2018', u"'"},  {u'\u2019', u"'"},  {u'\u201A', u"'"},
    {u'\u201B', u"'"},  {u'\u201C', u"\""}, {u'\u201D', u"\""}, {u'\u201E', u"\""}, {u'\u201F', u"\""},
    {u'\u2010', u"-"},  {u'\u2011', u"-"},  {u'\u2012', u"-"},  {u'\u2013', u"-"},  {u'\u2014', u"-"},
    {u'\u2015', u"-"},  {u'\u00AB', u"<<"}, {u'\u00BB', u">>"}, {u'\u2039', u"<"},  {u'\u203A', u">"},
};

// NFKD, or the text as it is should Windows refuse it.
std::wstring Decomposed(const std::wstring& text) {
    if (text.empty()) return text;
    int size = NormalizeString(NormalizationKD, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    // The size is an estimate; a larger one comes back when it falls short.
    for (int attempt = 0; size > 0 && attempt < 4; ++attempt) {
        std::wstring out(static_cast<std::size_t>(size), L'\0');
        const int written =
            NormalizeString(NormalizationKD, text.c_str(), static_cast<int>(text.size()), out.data(), size);
        if (written > 0) {
            out.resize(static_cast<std::size_t>(written));
            return out;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        size = -written > size ? -written : size * 2;
    }
    return text;
}

}  // namespace

std::u16string TransliterateToAscii(std::u16string text) {
    const std::wstring decomposed = Decomposed(std::wstring(text.begin(), text.end()));
    std::u16string out;
    out.reserve(decomposed.size());
    for (const wchar_t w : decomposed) {
        const auto c = static_cast<char16_t>(w);
        if (IsCombiningMark(c)) continue;
        const Replacement* found = nullptr;
        for (const Replacement& r : kTable)
            if (r.from == c) found = &r;
        if (found)
            out += found->to;
        else
            out += c;
    }
    return out;
}

bool IsFormatCharacter(char32_t cp) {
    return IsInFormatTable(cp);
}

}  // namespace corvina::ir
