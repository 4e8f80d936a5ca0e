#include "ir/FormatCharacters.h"
#include "ir/Transliteration.h"

#include <gtest/gtest.h>

namespace {

using namespace corvina::ir;

#ifndef _WIN32
// Windows keeps its own table of the format characters; here it is held
// against the character database that Linux asks.
TEST(TextCodes, TheTableOfFormatCharactersIsTheCharacterDatabases) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
        if (IsFormatCharacter(cp) != IsInFormatTable(cp)) ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp);
}
#endif

}  // namespace
