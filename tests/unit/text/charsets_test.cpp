/*
 * Checks the conversion from Windows-1252 to UTF-8 over all 256 bytes, and the UTF-8 check on good
 * and malformed text.
 */
#include "text/Charsets.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace corvina::text;

TEST(Charsets, EveryByteIsACharacterOfItsOwn) {
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = Windows1252ToUtf8(std::string(1, static_cast<char>(b)));
        EXPECT_TRUE(IsValidUtf8(utf8)) << b;
        // The insertion fails on a repeat, so no two bytes may share a character.
        EXPECT_TRUE(seen.insert(utf8).second) << b;
        if (b < 0x80) {
            EXPECT_EQ(utf8, std::string(1, static_cast<char>(b)));
        }
    }
    // The bytes that Windows-1252 leaves unassigned stand for their own
    // control characters.
    EXPECT_EQ(Windows1252ToUtf8("\x80\xE9\x81\x93"), "\xE2\x82\xAC\xC3\xA9\xC2\x81\xE2\x80\x9C");
}

TEST(Charsets, RecognisesUtf8) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("Song \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5"));
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));
    // An overlong form: two bytes for the slash, which must be written as one.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

}  // namespace
