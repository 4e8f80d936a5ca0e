#include "runtime/RunRecord.h"
#include "tests/support/LineDecoder.h"
#include "tests/support/NecCode.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;
using corvina::testing::RunProgram;
using CorvinaSendRaw = corvina::testing::PortTest;

const std::string kSend = CORVINA_SEND_PATH;
constexpr std::uint32_t kPower = 0x20DF10EF;

// The television's remote as LIRC describes it, for irsimreceive to decode
// what left the port.
constexpr const char* kTelevision = R"(begin remote
  name tv
  bits 32
  flags SPACE_ENC|CONST_LENGTH
  eps 30
  aeps 100
  header 9000 4500
  one 562 1687
  zero 562 562
  ptrail 562
  repeat 9000 2250
  gap 108000
  begin codes
    power 0x20DF10EF
  end codes
end remote
)";

std::string Timings(const std::vector<double>& durations) {
    std::string text;
    for (const double d : durations) text += (text.empty() ? "" : " ") + std::to_string(std::lround(d));
    return text;
}

// The power code in Pronto hex as a database has it: the frame as the once
// sequence, NEC's repeat burst as the repeat sequence, in periods of 38 kHz.
std::vector<double> ProntoOnce() {
    std::vector<double> once = corvina::testing::NecDurations(kPower);
    once.push_back(-40000);
    return once;
}
const std::vector<double> kProntoRepeat{9000, -2250, 562, -96000};
constexpr double kProntoPeriod = 0x6D * 0.241246;

std::string Pronto() {
    char word[8];
    std::string text = "0000 006D";
    const auto add = [&](double value) {
        std::snprintf(word, sizeof word, " %04X", static_cast<unsigned>(std::lround(value)));
        text += word;
    };
    add(ProntoOnce().size() / 2);
    add(kProntoRepeat.size() / 2);
    for (const double d : ProntoOnce()) add(std::abs(d) / kProntoPeriod);
    for (const double d : kProntoRepeat) add(std::abs(d) / kProntoPeriod);
    return text;
}

// What left the port, read back as marks and spaces: every edge within half
// a character of the one the code asks for (as whole Pronto periods ask it),
// and what LIRC's own decoder makes of it.
void ExpectTheCode(const std::string& bytes, int dataBits, std::vector<double> asked, const std::string& decoded) {
    const double character = 1e6 * (dataBits + 2) / 115200;
    std::string error;
    std::vector<double> read = corvina::testing::MarksAndSpaces(bytes, dataBits, error);
    ASSERT_EQ(error, "");
    // The code's last space is dark bytes as any other; its end is the line's.
    ASSERT_EQ(read.size(), asked.size());
    double wanted = 0, got = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        wanted += std::abs(asked[i]);
        got += std::abs(read[i]);
        ASSERT_EQ(read[i] > 0, asked[i] > 0) << i;
        EXPECT_LE(std::abs(got - wanted), character / 2 + 1e-6) << "edge " << i;
    }
    corvina::testing::TempDir dir("raw");
    corvina::testing::ScopedVariable cache("XDG_CACHE_HOME", dir.path().string());
    const auto received = RunProgram("/usr/bin/irsimreceive", {dir.Write("tv.lircd.conf", kTelevision),
                                                               dir.Write("wave", corvina::testing::Mode2Text(read))});
    EXPECT_EQ(received.exitStatus, 0) << received.err;
    EXPECT_EQ(received.out, decoded);
}

std::vector<double> InProntoPeriods(std::vector<double> durations) {
    for (double& d : durations) d = std::round(d / kProntoPeriod) * kProntoPeriod;
    return durations;
}

const std::string kFrameDecoded = "0000000020df10ef 00 power tv\n";
const std::string kWithRepeat = kFrameDecoded + "0000000020df10ef 01 power tv\n";

std::vector<double> ProntoSent() {
    std::vector<double> sent = InProntoPeriods(ProntoOnce());
    for (const double d : InProntoPeriods(kProntoRepeat)) sent.push_back(d);
    return sent;
}

// Sent through the port after a key of the deck: each code half a second
// after the one before, as every code is, and decoded back to its own.
TEST_F(CorvinaSendRaw, ANecCodeGoesOutByRawTimingsAndByProntoBehindADeckKey) {
    const std::vector<double> nec = corvina::testing::NecDurations(kPower);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"md-play"},
                                                 {"--raw", Timings(nec), "--carrier", "38000"},
                                                 {"--pronto", Pronto()}}) {
        const auto r = RunProgram(kSend, args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    const auto lines = pty->WaitForLines(3, seconds(10));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].codeValue, 500015042);
    for (const double gap : corvina::testing::Gaps(lines)) EXPECT_GE(gap, 0.45);
    {
        SCOPED_TRACE("--raw");
        ExpectTheCode(lines[1].bytes, 8, nec, kFrameDecoded);
    }
    {
        SCOPED_TRACE("--pronto");
        ExpectTheCode(lines[2].bytes, 8, ProntoSent(), kWithRepeat);
    }
}

// --encode writes the bytes on the line chosen; the 7-bit line, which a
// pseudo-terminal does not take, is read back from them.
TEST_F(CorvinaSendRaw, EncodesOnEitherLine) {
    const std::vector<double> nec = corvina::testing::NecDurations(kPower);
    struct Case {
        std::vector<std::string> args;
        int dataBits;
        std::vector<double> asked;
        std::string decoded;
    } cases[] = {
        {{"--encode", "--raw", Timings(nec)}, 8, nec, kFrameDecoded},
        {{"--line", "38k", "--raw=" + Timings(nec), "--encode"}, 7, nec, kFrameDecoded},
        {{"--line=38k", "--encode", "--pronto", Pronto()}, 7, ProntoSent(), kWithRepeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = RunProgram(kSend, c.args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        ExpectTheCode(r.out, c.dataBits, c.asked, c.decoded);
        // The code's characters are all carrier or dark, of the line's kind.
        EXPECT_EQ(r.out.find_first_not_of(c.dataBits == 7 ? "\x5B\x7C" : "\x5B\xFF"), std::string::npos);
    }
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);
}

// Whatever is wrong is said on one line, the exit status is 2 and nothing
// reaches the port.
TEST_F(CorvinaSendRaw, RefusesWhatTheLineCannotCarryAndSendsNothing) {
    std::string tooMany;
    for (int i = 0; i < 1025; ++i) tooMany += i % 2 ? " -500" : " 500";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--raw", "9000 -4500 562", "--carrier", "56000"},
         "A code on a carrier of 56000 Hz cannot be sent on the 46k line: its carrier is 46080 Hz, and it serves "
         "codes of 36000 to 50688 Hz."},
        {{"--line", "38k", "--raw", "9000 -4500 562", "--carrier", "36000"}, ""},
        {{"--line", "38k", "--pronto", "0000 004A 0000 0001 0020 0020"},  // 56 kHz
         "A code on a carrier of 56015 Hz cannot be sent on the 38k line: its carrier is 38400 Hz, and it serves "
         "codes of 34560 to 42240 Hz."},
        {{"--raw", "9000 -4500 0 562"}, "Duration 3 is 0: every mark and space lasts a while."},
        {{"--raw", "-4500 562"}, "Duration 1 (-4500) is a space: a sequence begins with a mark."},
        {{"--raw", "9000 4500"}, "Durations 1 and 2 are both marks: marks and spaces alternate."},
        {{"--raw", "9000 -4500 5x62"}, "'5x62' is not a number of microseconds."},
        {{"--raw", tooMany}, "A code has at most 1024 marks and spaces."},
        {{"--raw", "1500000 -600000 562"}, "The code lasts 2.10 s: a code lasts at most 2 s."},
        {{"--raw", "9000", "--carrier", "38 kHz"}, "--carrier needs a frequency in Hz, such as 38000, not '38 kHz'."},
        {{"--raw", "9000", "--pronto", "0000"}, "give one code: --raw or --pronto, not both."},
        {{"--pronto", "0000 006D 0001 0000 0156 00AB", "--carrier", "38000"},
         "--carrier goes with --raw: a Pronto code names its own frequency."},
        {{"--pronto", "0100 006D 0001 0000 0156 00AB"},
         "Only learned Pronto codes (beginning 0000) are taken, not '0100'."},
        {{"--raw", "9000", "md-play"}, "--raw sends one code, and 'md-play' is left over."},
        {{"--raw"}, "--raw needs the code's marks and spaces in microseconds, such as \"9000 -4500 562\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        if (c.err.empty()) {
            // Taken: on 38k a 36 kHz code is within its band.
            args.insert(args.begin(), "--encode");
            const auto r = RunProgram(kSend, args);
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_FALSE(r.out.empty());
            continue;
        }
        const auto r = RunProgram(kSend, args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.err, "corvina-send: " + c.err + " See corvina-send --help.\n");
        EXPECT_EQ(r.out, "");
    }
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);
}

// A raw code is a single code: it goes out between another program's run's
// codes, as a key does.
TEST_F(CorvinaSendRaw, ARawCodeIsASingleCodeBesideAnotherProgramsRun) {
    auto recording = corvina::runtime::ClaimDeck(corvina::runtime::RunName::Part("recorder"), "is recording");
    ASSERT_TRUE(recording);
    const auto r = RunProgram(kSend, {"--raw", Timings(corvina::testing::NecDurations(kPower))});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const auto lines = pty->WaitForLines(1, seconds(10));
    ASSERT_EQ(lines.size(), 1u);
    ExpectTheCode(lines[0].bytes, 8, corvina::testing::NecDurations(kPower), kFrameDecoded);
}

}  // namespace
