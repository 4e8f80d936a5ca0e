/*
 * Checks the path of a numeric code value from its decimal fields to the bytes for a serial line.
 * UnpackCodeValue splits the value, BuildFrame turns the fields into a string of '1' and '0'
 * slots, and EncodeLine expands each slot into a block of equal bytes and lays the frame down four
 * times over. The early tests pin each step to literal results; the last one takes the deck's keys
 * through the whole path and decodes them again on both lines.
 */
#include "ir/CodeValue.h"
#include "ir/modSonyIR.h"
#include "deck/Keymap.h"
#include "tests/support/LineDecoder.h"
#include "tests/support/ScriptedSending.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvina::ir::CodeValueProblem;
using corvina::ir::modSonyIR;
using corvina::ir::UnpackCodeValue;

struct Unpacked {
    std::int32_t value;
    int addressBits, address, command;
};

// The command is the last three decimal digits, the address the five before them, and the address
// width what is left: 1301850040 is 13, 01850 and 040.
TEST(CodeValue, UnpacksIntoItsDecimalFields) {
    const Unpacked cases[] = {
        {500015040, 5, 15, 40},     {500012105, 5, 12, 105},    {1301850040, 13, 1850, 40},
        {1301850122, 13, 1850, 122}, {0, 0, 0, 0},               {532767999, 5, 32767, 999},
        {2100032767, 21, 32, 767},  {999, 0, 0, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto parts = UnpackCodeValue(c.value);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->addressBits, c.addressBits);
        EXPECT_EQ(parts->address, c.address);
        EXPECT_EQ(parts->command, c.command);
    }
}

// The address field has room for 99999 but the limit is 32767, so 532768000 is the first value of
// five address bits to be refused. 2147483647 reads as 21, 47483 and 647, and fails by its address
// too.
TEST(CodeValue, RefusesNegativeValuesAndAddressesAbove32767) {
    for (const std::int64_t bad : {-1LL, -500015040LL, 532768000LL, 599999999LL, 2147483647LL}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(CodeValueProblem(bad), "");
        if (bad >= INT32_MIN && bad <= INT32_MAX) {
            EXPECT_FALSE(UnpackCodeValue(static_cast<std::int32_t>(bad)).has_value());
        }
    }
    EXPECT_EQ(CodeValueProblem(-1), "Code value -1 cannot be sent: it is negative.");
    EXPECT_EQ(CodeValueProblem(532768000),
              "Code value 532768000 cannot be sent: its address 32768 is larger than 32767.");
    EXPECT_EQ(CodeValueProblem(532767000), "");
}

// GoogleTest builds a new fixture for each test, so the first one can count on masks that are not
// filled yet.
class FrameTest : public ::testing::Test, protected corvina::testing::ScriptedSending {};

TEST_F(FrameTest, BitMasksAreFilledByTheFirstFrame) {
    EXPECT_FALSE(ir.MasksReady());
    ir.BuildFrame(15, 5, 40, 7);
    ASSERT_TRUE(ir.MasksReady());
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(ir.BitMask(i), 1 << (i - 1)) << i;
    EXPECT_EQ(ir.BitMask(30), 536870912);
    // Masks double up to the 31st, 1 << 30. The 32nd stays there instead of reaching the sign bit.
    EXPECT_EQ(ir.BitMask(31), 1073741824);
    EXPECT_EQ(ir.BitMask(32), 1073741824);
    ir.InitBitMasks();
    EXPECT_EQ(ir.BitMask(32), 1073741824);
    EXPECT_EQ(ir.BitMask(1), 1);
}

std::string Zeros(int n) { return std::string(n, '0'); }

struct FrameCase {
    const char* what;
    std::int16_t address, addressBits, command;
    std::string slots;
};

// After the start slots 11110 come seven command bits, then the address bits, both least
// significant first. A 0 bit takes the slots 10 and a 1 bit 110, so command 40 takes 16 slots and
// address 15 in five bits takes 14. With the start that is 35, and 44 zeros fill the frame up to
// 79.
TEST_F(FrameTest, LaysCodesOutInSlots) {
    const FrameCase cases[] = {
        // Start, 7 command bits of 40, 5 address bits of 15, 44 fill slots.
        {"500015040", 15, 5, 40, "11110" "10101011010110" "10" "1101101101101" "0" + Zeros(44)},
        {"no address bits", 0, 0, 0, "11110" "10101010101010" + Zeros(60)},
        {"command 200 as 72", 0, 0, 200, "11110" "1010101101010110" + Zeros(58)},  // 72: 0001001
        {"13 address bits of 3130, command 65", 3130, 13, 65,
         "11110" "1101010101010110"  // 65, least significant bit first: 1000001
         "10110101101101101010101011011010"  // 3130: 0101110000110
         + Zeros(26)},
        // 78 slots before the fill: one fill slot. 79 or more: none.
        {"78 before the fill", -1, 18, 124, "11110" "1010" + std::string("110110110110110") + [] {
             // Address -1 supplies 18 one bits, 54 slots. Command 124 has two 0 bits and five 1
             // bits, 19 slots, which with the start makes 78.
             std::string s; for (int i = 0; i < 18; ++i) s += "110"; return s; }() + "0"},
        {"79 before the fill", -1, 18, 126, "11110" "10" + std::string("110110110110110110") + [] {
             std::string s; for (int i = 0; i < 18; ++i) s += "110"; return s; }()},
        {"80 before the fill", -1, 18, 127, "11110" + std::string("110110110110110110110") + [] {
             std::string s; for (int i = 0; i < 18; ++i) s += "110"; return s; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ir.BuildFrame(c.address, c.addressBits, c.command, 7), c.slots);
    }
}

TEST_F(FrameTest, EveryFrameOfFiveOrThirteenAddressBitsIs79Slots) {
    for (int command = 0; command < 256; ++command)
        for (const std::int16_t address : {0, 1, 15, 31, 1850, 3130, 8191, 32767})
            for (const std::int16_t bits : {5, 13}) {
                const std::string frame = ir.BuildFrame(address, bits, static_cast<std::int16_t>(command), 7);
                ASSERT_EQ(frame.size(), 79u) << command << " " << address << " " << bits;
                // A bit of either value ends in a single 0, so the used part ends one slot past
                // the last 1. With five address bits it is 5 + 14 + 10 = 29 slots when all bits
                // are 0, and 5 + 21 + 15 = 41 when all are 1.
                const std::size_t used = frame.find_last_of('1') + 2;
                EXPECT_GE(used, bits == 5 ? 29u : 45u);
                EXPECT_LE(used, bits == 5 ? 41u : 65u);
            }
}

TEST(EncodeLine, SlotsBecomeSevenByteBlocksFourTimesOver) {
    EXPECT_EQ(modSonyIR::EncodeFrame("10"), std::string(7, '\x5B') + std::string(7, '\xFF'));
    EXPECT_EQ(modSonyIR::EncodeLine(""), "");
    const std::string pair = std::string(7, '\x5B') + std::string(7, '\xFF');
    EXPECT_EQ(modSonyIR::EncodeLine("10"), pair + pair + pair + pair);
}

TEST_F(FrameTest, TheLineOf500015040HasFourFramesOf553Bytes) {
    const std::string line = modSonyIR::EncodeLine(ir.BuildFrame(15, 5, 40, 7));
    // 79 slots of 7 bytes make 553, and four frames 2212. The four 1 slots that open the frame
    // give the 28 equal bytes checked next.
    ASSERT_EQ(line.size(), 2212u);
    EXPECT_EQ(line.substr(0, 28), std::string(28, '\x5B'));
    EXPECT_EQ(line.substr(28, 7), std::string(7, '\xFF'));
    const std::string frame = line.substr(0, 553);
    for (const std::size_t offset : {553u, 1106u, 1659u}) EXPECT_EQ(line.substr(offset, 553), frame) << offset;
    EXPECT_EQ(line.find_first_not_of("\x5B\xFF"), std::string::npos);
}

// codeBytes is 4 frames x 79 slots x slotBytes, and wireSeconds is that count times one
// character's length: 2528 x 78.125 us = 0.1975 s.
struct LineCase {
    const corvina::serial::LineFormat& line;
    std::size_t slotBytes;
    char carrier, dark;
    int dataBits;
    std::size_t codeBytes;
    double wireSeconds;
};

const LineCase kLineCases[] = {
    {corvina::serial::kLine46k, 7, '\x5B', '\xFF', 8, 2212, 0.19201},
    {corvina::serial::kLine38k, 8, '\x5B', '\x7C', 7, 2528, 0.19750},
};

TEST(EncodeLine, EachLineHasItsOwnBlocksAndTimes) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(std::string(c.line.name));
        const std::string pair = std::string(c.slotBytes, c.carrier) + std::string(c.slotBytes, c.dark);
        EXPECT_EQ(modSonyIR::EncodeLine("10", c.line), pair + pair + pair + pair);
        EXPECT_EQ(modSonyIR::EncodeFrame("10", c.line), pair);
        EXPECT_EQ(c.line.dataBits, c.dataBits);
        EXPECT_EQ(modSonyIR::CodeBytes(c.line), c.codeBytes);
        EXPECT_NEAR(modSonyIR::CodeSeconds(c.line), c.wireSeconds, 5e-6);
    }
    // The default line is the one every program had before there was a choice.
    EXPECT_EQ(&corvina::serial::LineInUse(), &corvina::serial::kLine46k);
}

// Both lines carry every key, as the deck reads them back.
TEST_F(FrameTest, EveryKeyDecodesOnEachLine) {
    for (const LineCase& c : kLineCases)
        for (const auto& button : corvina::deck::Keys()) {
            SCOPED_TRACE(std::string(c.line.name) + " " + std::to_string(button.code));
            const auto parts = UnpackCodeValue(button.code);
            ASSERT_TRUE(parts.has_value());
            const std::string line =
                modSonyIR::EncodeLine(ir.BuildFrame(parts->address, parts->addressBits, parts->command, 7), c.line);
            ASSERT_EQ(line.size(), c.codeBytes);
            // Braces make a string of these two characters; parentheses would take the first as a
            // count.
            EXPECT_EQ(line.find_first_not_of(std::string{c.carrier, c.dark}), std::string::npos);
            // The decoder gets only the bytes and the number of data bits, so an equal code value
            // shows that width, address and command all came through.
            const auto decoded = corvina::testing::DecodeLine(line, c.dataBits);
            EXPECT_EQ(decoded.error, "");
            EXPECT_EQ(decoded.codeValue, button.code);
        }
}

}  // namespace
