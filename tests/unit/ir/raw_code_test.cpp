/*
 * Checks codes given as plain durations in microseconds, where a positive number is a mark and a
 * negative one a space. ParseTimings and ParsePronto turn text into a RawCode, LayOutRaw turns
 * that into one byte per character time of the chosen line, and SendRaw puts the bytes on the
 * port. Each stage can refuse its input with a sentence for the user, and the tests compare those
 * sentences word for word or by their beginning. The helpers LaidOut and Refusal wrap the two
 * outcomes of LayOutRaw.
 */
#include "ir/RawCode.h"
#include "tests/support/LineDecoder.h"
#include "tests/support/NecCode.h"
#include "tests/support/ScriptedSending.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using corvina::ir::LayOutRaw;
using corvina::ir::RawCode;
using corvina::serial::kLine38k;
using corvina::serial::kLine46k;
using corvina::serial::LineFormat;

// A refusal fails the test with its reason but does not stop it: the caller gets an empty string
// and goes on to its own comparison.
std::string LaidOut(const RawCode& code, const LineFormat& line) {
    std::string problem;
    const auto bytes = LayOutRaw(code, line, problem);
    EXPECT_TRUE(bytes) << problem;
    return bytes.value_or("");
}

std::string Refusal(const RawCode& code, const LineFormat& line = kLine38k) {
    std::string problem;
    EXPECT_FALSE(LayOutRaw(code, line, problem));
    return problem;
}

// Leaves the repeat sequence and its count as RawCode sets them; tests that need repeats fill them
// in afterwards.
RawCode Code(std::vector<double> once, double carrier = 38000) {
    RawCode code;
    code.carrierHz = carrier;
    code.once = std::move(once);
    return code;
}

// A 38k character is 78.125 us. Marks and spaces of 1.4 characters each,
// rounded one by one, would all be one character and the code would end
// 1.6 characters early; carried, the edges fall at 1, 3, 4, 6.
TEST(RawCode, CarriesEachRoundingErrorIntoTheNext) {
    const double c = 78.125;
    const std::string C(1, '\x5B'), D(1, '\x7C');
    struct Case {
        std::vector<double> durations;
        std::string bytes;
    } cases[] = {
        {{1.4 * c, -1.4 * c, 1.4 * c, -1.4 * c}, C + D + D + C + D + D},
        {{2 * c, -3 * c, c}, C + C + D + D + D + C},
        {{1.6 * c, -1.6 * c, 1.6 * c}, C + C + D + C + C},
    };
    // In the last case the edges lie at 1.6, 3.2 and 4.8 characters and fall at 2, 3 and 5, so the
    // space gets one character. Rounded alone, each duration would take two, six in all.
    for (const Case& k : cases) EXPECT_EQ(LaidOut(Code(k.durations), kLine38k), k.bytes);
}

// On both lines, read back as the LED shows it: every edge of a NEC code
// within half a character of its place, every mark and space within one.
TEST(RawCode, ANecCodeKeepsItsEdgesWithinHalfACharacterOnBothLines) {
    const std::vector<double> nec = corvina::testing::NecDurations(0x20DF10EF);
    for (const LineFormat* line : {&kLine46k, &kLine38k}) {
        SCOPED_TRACE(line->name);
        const double c = corvina::ir::CharacterMicroseconds(*line);
        std::string error;
        const std::vector<double> back = corvina::testing::MarksAndSpaces(LaidOut(Code(nec), *line), line->dataBits, error);
        // The loop below indexes both lists by the same position, so a different length must end
        // the test here.
        ASSERT_EQ(back.size(), nec.size()) << error;
        // Running totals give the place of each edge from the start of the code, so an error that
        // builds up over many durations shows, even where each mark and space alone is close.
        double sent = 0, read = 0;
        for (std::size_t i = 0; i < nec.size(); ++i) {
            sent += std::abs(nec[i]);
            read += std::abs(back[i]);
            EXPECT_EQ(back[i] > 0, nec[i] > 0) << i;
            EXPECT_LE(std::abs(read - sent), c / 2 + 1e-9) << i;
            // Both ends of a mark or space may be off by half a character in opposite directions,
            // which makes one whole character. The 1e-9 only allows for floating point.
            EXPECT_LE(std::abs(std::abs(back[i]) - std::abs(nec[i])), c + 1e-9) << i;
        }
    }
    EXPECT_NEAR(corvina::ir::CharacterMicroseconds(kLine46k), 86.806, 0.001);
    // One character holds a whole number of carrier periods: 38400 Hz x 78.125 us is 3, and 46080
    // Hz x 86.806 us is 4.
    EXPECT_EQ(corvina::ir::LineCarrierHz(kLine38k), 38400);
    EXPECT_EQ(corvina::ir::LineCarrierHz(kLine46k), 46080);
}

// The 38k line takes carriers within a tenth of its own 38400 Hz, so 34560 and 42240 are the last
// ones accepted. The 46k line has the same margin upwards, to 50688 Hz, but reaches down to 36000
// Hz, further than a tenth below 46080.
TEST(RawCode, TakesCarriersNearTheLinesAndRefusesOthersNamingBoth) {
    struct Case {
        const LineFormat* line;
        double hz;
        bool taken;
    } cases[] = {
        {&kLine38k, 38000, true},  {&kLine38k, 34560, true},  {&kLine38k, 42240, true},
        {&kLine38k, 34000, false}, {&kLine38k, 42500, false}, {&kLine38k, 56000, false},
        {&kLine46k, 36000, true},  {&kLine46k, 40000, true},  {&kLine46k, 46080, true},
        {&kLine46k, 35900, false}, {&kLine46k, 56000, false}, {&kLine46k, 455000, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.line->name) + " " + std::to_string(k.hz));
        std::string problem;
        EXPECT_EQ(LayOutRaw(Code({9000, -4500, 562}, k.hz), *k.line, problem).has_value(), k.taken) << problem;
    }
    EXPECT_EQ(Refusal(Code({9000, -4500, 562}, 56000), kLine46k),
              "A code on a carrier of 56000 Hz cannot be sent on the 46k line: its carrier is 46080 Hz, "
              "and it serves codes of 36000 to 50688 Hz.");
}

TEST(RawCode, RefusesOddLayoutsAndCodesBeyondTheBoundsSayingWhy) {
    std::vector<double> most;
    // Even positions are marks, so the 1025th duration added below is a mark after a space and
    // breaks nothing but the count. At 500 us each, the full list lasts 0.51 s, well within the
    // time limit.
    for (std::size_t i = 0; i < corvina::ir::kMostRawDurations; ++i) most.push_back(i % 2 ? -500 : 500);
    std::vector<double> tooMany = most;
    tooMany.push_back(500);
    RawCode repeated = Code({9000, -4500, 562, -40000});
    repeated.repeat = {9000, -2250, 562, -40000};
    // 20 is the highest count accepted. The code then lasts 54.1 ms + 20 x 51.8 ms = 1.09 s, so
    // one more repeat is refused for the count and not for the time.
    repeated.repeats = 20;
    RawCode tooOften = repeated;
    tooOften.repeats = 21;
    RawCode markIntoRepeat = repeated;
    // Without its closing space the once sequence ends on the 562 us mark, and the repeat sequence
    // begins with another.
    markIntoRepeat.once.pop_back();
    RawCode tooLong = repeated;
    tooLong.repeat.back() = -90000;  // 54.1 ms + 20 x 101.8 ms

    for (const RawCode& fine : {Code(most), repeated}) EXPECT_FALSE(LaidOut(fine, kLine38k).empty());
    struct Case {
        RawCode code;
        std::string problem;
    } cases[] = {
        {Code({9000, 0, 562}), "Duration 2 is 0: every mark and space lasts a while."},
        {Code({-4500, 562}), "Duration 1 (-4500) is a space: a sequence begins with a mark."},
        {Code({9000, 562}), "Durations 1 and 2 are both marks: marks and spaces alternate."},
        {Code({9000, -4500, -562}), "Durations 2 and 3 are both spaces: marks and spaces alternate."},
        {Code({9000, -40}), "Duration 2 (40 us) is shorter than a character of the line (78.1 us)."},
        {Code({}), "The code has no marks and spaces to send."},
        {Code(tooMany), "A code has at most 1024 marks and spaces, not 1025."},
        {Code({1500000, -600000, 562}), "The code lasts 2.10 s: a code lasts at most 2 s."},
        {tooLong, "The code lasts 2.09 s: a code lasts at most 2 s."},
        {tooOften, "A code repeats at most 20 times, not 21."},
        {markIntoRepeat, "The code has two marks in a row where its repeat sequence follows: a sequence that is "
                         "repeated, or followed by one, ends with a space."},
    };
    for (const Case& k : cases) EXPECT_EQ(Refusal(k.code), k.problem);
}

// The repeat sequence follows the once sequence so many times, the rounding
// carried through them all.
TEST(RawCode, RepeatsFollowTheOnceSequence) {
    // All durations are whole characters, so nothing is rounded and the bytes show the order
    // alone: 6 characters once, then 3 x 2.
    RawCode code = Code({4 * 78.125, -2 * 78.125});
    code.repeat = {78.125, -78.125};
    code.repeats = 3;
    EXPECT_EQ(LaidOut(code, kLine38k), "\x5B\x5B\x5B\x5B\x7C\x7C" "\x5B\x7C\x5B\x7C\x5B\x7C");
}

TEST(RawCode, ReadsTimingsAndRefusesWhatIsNoNumber) {
    std::string problem;
    const auto code = corvina::ir::ParseTimings(" 9000 -4500\t+562 ", problem);
    ASSERT_TRUE(code) << problem;
    EXPECT_EQ(code->once, (std::vector<double>{9000, -4500, 562}));
    EXPECT_EQ(code->carrierHz, 38000);

    // A sign must be followed by digits, and fractions are refused. A number too large for the
    // time limit is reported as too long, not as unreadable, and is cut short in the message; an
    // unprintable byte is shown as an escape.
    const std::pair<std::string, std::string> bad[] = {
        {"9000 -4500 abc", "'abc' is not a number of microseconds."},
        {"9000 -4500.5", "'-4500.5' is not a number of microseconds."},
        {"9000 +-5", "'+-5' is not a number of microseconds."},
        {"9000 -", "'-' is not a number of microseconds."},
        {"9000 -99999999999999999999999", "'-9999999999999999999...' lasts longer than a code may: at most 2 s."},
        {"3000000", "'3000000' lasts longer than a code may: at most 2 s."},
        {"  ", "The code has no marks and spaces to send."},
        {"9000 \x01", "'\\x01' is not a number of microseconds."},
    };
    for (const auto& [text, why] : bad) {
        EXPECT_FALSE(corvina::ir::ParseTimings(text, problem)) << text;
        EXPECT_EQ(problem, why);
    }
    std::string many;
    // The <= makes 1025 durations. They are only 4100 characters of text, so the limit on the
    // count is met before the one on the length.
    for (std::size_t i = 0; i <= corvina::ir::kMostRawDurations; ++i) many += "500 ";
    EXPECT_FALSE(corvina::ir::ParseTimings(many, problem));
    EXPECT_EQ(problem, "A code has at most 1024 marks and spaces.");
    // Blank text would otherwise be refused for having no marks and spaces, so this message shows
    // that the length is checked first.
    const std::string huge(20000, ' ');
    for (const auto parse : {corvina::ir::ParseTimings, corvina::ir::ParsePronto}) {
        EXPECT_FALSE(parse(huge, problem));
        EXPECT_EQ(problem, "A code is at most 16384 characters long, not 20000.");
    }

    for (const char* carrier : {"0", "38k", "-38000", "", "99999999999"}) {
        EXPECT_FALSE(corvina::ir::ParseCarrier(carrier, problem)) << carrier;
        EXPECT_EQ(problem.rfind("--carrier needs a frequency in Hz", 0), 0u) << problem;
    }
    EXPECT_EQ(corvina::ir::ParseCarrier("36000", problem), 36000);
}

// A database's NEC code: frequency word 0x006D is 109 periods of Pronto's
// clock, 38029 Hz; 0x0156 of those periods is 8993 us.
TEST(RawCode, ReadsProntoLearnedCodesWithTheirSequences) {
    std::string problem;
    // The third and fourth words count pairs, so 0002 0002 means four words sent once and four in
    // the repeat sequence. Words alternate between mark and space, which is why every second
    // duration is negative: 0x00AB is 171 periods of 26.3 us, or -4496.6 us.
    const auto code = corvina::ir::ParsePronto("0000 006D 0002 0002 0156 00AB 0015 0040 0156 0055 0015 0E47", problem);
    ASSERT_TRUE(code) << problem;
    EXPECT_NEAR(code->carrierHz, 38029, 1);
    ASSERT_EQ(code->once.size(), 4u);
    EXPECT_NEAR(code->once[0], 8993.2, 0.1);
    EXPECT_NEAR(code->once[1], -4496.6, 0.1);
    EXPECT_NEAR(code->once[3], -1682.9, 0.1);
    ASSERT_EQ(code->repeat.size(), 4u);
    EXPECT_NEAR(code->repeat[1], -2235.1, 0.1);
    EXPECT_NEAR(code->repeat[3], -96111.2, 0.1);
    EXPECT_EQ(code->repeats, 1);
    // A code of a repeat sequence alone sends it once.
    const auto only = corvina::ir::ParsePronto("0000 0073 0000 0001 0020 0020", problem);
    ASSERT_TRUE(only) << problem;
    EXPECT_TRUE(only->once.empty());
    EXPECT_EQ(only->repeats, 1);
    // The edges at 11.4 and 22.7 characters fall at 11 and 23, so the space is one character
    // longer than the mark though both words are 0020.
    EXPECT_EQ(LaidOut(*only, kLine38k), std::string(11, '\x5B') + std::string(12, '\x7C'));  // 11.4 and 22.7 characters

    const std::pair<std::string, std::string> bad[] = {
        {"0000 006D 0001 0000 0156", "The Pronto code names 1 + 0 pairs, 2 words, but has 1."},
        {"0000 006D 0001", "A Pronto code begins with four words: 0000, the frequency, and the lengths of its sequences."},
        {"0100 006D 0001 0000 0156 00AB", "Only learned Pronto codes (beginning 0000) are taken, not '0100'."},
        {"0000 0000 0001 0000 0156 00AB", "The Pronto code's frequency word is 0000: it names no carrier."},
        {"0000 006D 0001 0000 0156 00G1", "A Pronto code is words of four hex digits: '00G1' is none."},
        {"0000 006D 0001 0000 0156 AB", "A Pronto code is words of four hex digits: 'AB' is none."},
    };
    for (const auto& [text, why] : bad) {
        EXPECT_FALSE(corvina::ir::ParsePronto(text, problem)) << text;
        EXPECT_EQ(problem, why);
    }
}

class RawSendTest : public ::testing::Test, protected corvina::testing::ScriptedSending {};

// A raw code goes through the module's one door: paced after the code
// before, on the module's line, the port closed after it.
TEST_F(RawSendTest, GoesOutPacedOnTheModulesLineAndARefusalSendsNothing) {
    ir.UseLine(kLine38k);
    const RawCode nec = Code(corvina::testing::NecDurations(0x20DF10EF));
    // An ordinary code goes first, so that the raw code has one to be paced after.
    ir.SendCode(500015042);
    ir.SendRaw(nec);
    ASSERT_EQ(comm.writes.size(), 2u);
    EXPECT_EQ(comm.writes[1].bytes, LaidOut(nec, kLine38k));
    EXPECT_EQ(comm.writes[1].dataBits, 7);
    // At least half a second must lie between the end of one write and the start of the next; the
    // millisecond allows for rounding in the times.
    EXPECT_GE(comm.writes[1].start - comm.writes[0].end, 0.5 - 1e-3);
    EXPECT_EQ(comm.openHandle, 0);
    EXPECT_TRUE(messages.texts.empty());

    ir.SendRaw(Code({9000, -4500, 562}, 56000));
    // Still the two writes from before: the refused code reached the user as a message and the
    // port not at all.
    EXPECT_EQ(comm.writes.size(), 2u);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].rfind("A code on a carrier of 56000 Hz cannot be sent on the 38k line", 0), 0u);
}

}  // namespace
