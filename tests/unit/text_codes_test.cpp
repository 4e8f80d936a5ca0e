/*
 * Checks the conversion between UTF-8 and Windows-1252 in both directions. A table pins what
 * characters without a code and malformed bytes become; a loop then shows that no single byte is
 * lost on the way to UTF-8 and back.
 */
#include "ir/TextCodes.h"

#include <gtest/gtest.h>

namespace {

using namespace corvina::ir;

TEST(TextCodes, CharactersBecomeTheirWindows1252Codes) {
    const struct {
        const char* utf8;
        std::string bytes;
    } cases[] = {
        {"AB", "AB"},
        {"", ""},
        {"\xC3\x88", "\xC8"},                 // È, code 200
        {"\xE2\x82\xAC", "\x80"},             // €
        {"\xE2\x80\x9C" "x" "\xE2\x80\x9D", "\x93x\x94"},  // curly quotes
        {"\xC2\x81", "\x81"},                 // an unassigned byte's own control character
        {"\xE2\x98\x83", "?"},                // ☃ has no code
        {"\xF0\x9F\x8E\xB5", "?"},            // nor has a note outside the basic plane
        {"a\xFF" "b", "a?b"},                 // not UTF-8
        {"\xC0\x80", "??"},                   // overlong
        {"\xED\xA0\x80", "???"},              // a surrogate
        {"\xE2\x82", "??"},                   // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        // A valid character without a code gives one question mark, however many bytes it has:
        // three for the snowman. Malformed input gives one for each bad byte, so the three bytes
        // of the surrogate give three.
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes);
    }
}

TEST(TextCodes, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Windows1252ToUtf8(byte);
        EXPECT_TRUE(IsValidUtf8(utf8)) << b;
        // Holds only if no two bytes become the same character.
        EXPECT_EQ(Utf8ToWindows1252(utf8), byte) << b;
    }
    EXPECT_EQ(Windows1252ToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");
}

TEST(TextCodes, RecognisesUtf8) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("Song \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5"));
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

}  // namespace
