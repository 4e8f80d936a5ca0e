#include "ir/Transliteration.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace corvina::ir {

namespace {

// Any script to Latin, Latin to ASCII, then what compatibility decomposition
// still brings down to ASCII ("x\u00B2" to "x2"), marks dropped.
constexpr const char* kRules = "Any-Latin; Latin-ASCII; NFKD; [:Nonspacing Mark:] Remove; NFC";

struct Shared {
    Shared() {
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(
            icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(kRules), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) transliterator.reset();
    }
    std::mutex mutex;
    std::unique_ptr<icu::Transliterator> transliterator;
};

// Made once, on first use: it takes some tens of milliseconds.
Shared& TheTransliterator() {
    static Shared shared;
    return shared;
}

}  // namespace

std::u16string TransliterateToAscii(std::u16string text) {
    Shared& shared = TheTransliterator();
    // Without ICU's data there is nothing to map with.
    if (!shared.transliterator) return text;
    icu::UnicodeString unicode(text.data(), static_cast<int32_t>(text.size()));
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.transliterator->transliterate(unicode);
    }
    return std::u16string(unicode.getBuffer(), static_cast<std::size_t>(unicode.length()));
}

bool IsFormatCharacter(char32_t cp) {
    return u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR;
}

}  // namespace corvina::ir
