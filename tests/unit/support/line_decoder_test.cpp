#include "tests/support/LineDecoder.h"

#include <gtest/gtest.h>

namespace {

using namespace corvina::testing;
using namespace std::chrono;

std::string Encode(const std::string& slots) {
    std::string frame;
    for (char s : slots) frame += std::string(7, s == '1' ? '\x5B' : '\xFF');
    return frame + frame + frame + frame;
}

// The decoder is the tests' witness of what reached the port, so it must
// refuse what the deck could not read.
TEST(LineDecoder, ReadsAFrameBackAndRefusesDamagedLines) {
    const std::string slots = "11110" "1010101101011010" "11011011011010" + std::string(44, '0');
    const DecodedLine good = DecodeLine(Encode(slots));
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.slots, slots);
    EXPECT_EQ(good.codeValue, 500015040);

    std::string damaged = Encode(slots);
    damaged[600] = '\x5B';  // carrier in the second copy's fill
    EXPECT_NE(DecodeLine(damaged).error, "");
    EXPECT_NE(DecodeLine(Encode(slots).substr(0, 2211)).error, "");
    EXPECT_NE(DecodeLine(Encode("0111" + slots.substr(4))).error, "");
    std::string odd = Encode(slots);
    odd[3] = 'A';
    EXPECT_NE(DecodeLine(odd).error, "");
}

std::string Encode(const std::string& slots, std::size_t slotBytes, char carrier, char dark) {
    std::string frame;
    for (char s : slots) frame += std::string(slotBytes, s == '1' ? carrier : dark);
    return frame + frame + frame + frame;
}

// The 7-bit line: 9 bit times a byte, 8 bytes a slot. Its dark byte lights
// the LED in one pulse of three bit times, its carrier in three short ones.
TEST(LineDecoder, ReadsTheSevenBitLine) {
    const std::string slots = "11110" "1010101101011010" "11011011011010" + std::string(44, '0');
    const DecodedLine good = DecodeLine(Encode(slots, 8, '\x5B', '\x7C'), 7);
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.codeValue, 500015040);

    struct Bad {
        const char* what;
        std::string bytes;
        int dataBits;
    };
    const Bad cases[] = {
        {"the 7-bit line read as 8 bits", Encode(slots, 8, '\x5B', '\x7C'), 8},
        {"the 8-bit line read as 7 bits", Encode(slots), 7},
        {"7-byte slots on the 7-bit line", Encode(slots, 7, '\x5B', '\x7C'), 7},
        // On an 8-bit line the eighth bit of 0x7C, a 0, is a second flash.
        {"0x7C as dark of an 8-bit line", Encode(slots, 7, '\x5B', '\x7C'), 8},
        {"0x41 for carrier", Encode(slots, 8, '\x41', '\x7C'), 7},
    };
    for (const Bad& c : cases) EXPECT_NE(DecodeLine(c.bytes, c.dataBits).error, "") << c.what;
    std::string mixed = Encode(slots, 8, '\x5B', '\x7C');
    mixed[3] = '\x7C';  // dark inside a carrier slot
    EXPECT_NE(DecodeLine(mixed, 7).error, "");
}

TEST(LineDecoder, SplitsLinesAtQuietSpells) {
    const std::string a = Encode("11110" "10101010101010" + std::string(60, '0'));
    const TimePoint t0{};
    const std::vector<Arrival> arrivals = {{a.substr(0, 1000), t0},
                                           {a.substr(1000), t0 + milliseconds(1)},
                                           {a, t0 + milliseconds(600)}};
    const auto lines = SplitAndDecode(arrivals);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SentCodes(lines), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(lines[0].last - lines[0].first, milliseconds(1));
    EXPECT_EQ(lines[1].first - lines[0].last, milliseconds(599));
}

}  // namespace
