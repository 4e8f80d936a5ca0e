/*
 * Runs the built corvina-send with various arguments and judges it from outside: by its exit
 * status, its two output streams and the bytes that reach the fixture's pty in place of the port.
 * Status 0 means done, 1 a send that failed and 2 arguments that were refused. Received lines are
 * decoded back to code values, so the tests compare numbers rather than waveforms.
 */
#include "tests/support/LineDecoder.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono;
using corvina::testing::CodeValues;
using corvina::testing::RunProgram;

const std::string kSend = CORVINA_SEND_PATH;

using CorvinaSend = corvina::testing::PortTest;

TEST_F(CorvinaSend, SendsCodesAndTextsThroughCom2) {
    auto r = RunProgram(kSend, {"500015042", "500015040"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(CodeValues(pty->WaitForLines(2, seconds(10))), (std::vector<std::int64_t>{500015042, 500015040}));

    // Without this the two lines of the first run would satisfy the wait below at once.
    pty->Clear();
    r = RunProgram(kSend, {"--text", "AB"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Each character goes out as 1303130000 plus its ASCII value: A is 65 and B is 66.
    EXPECT_EQ(CodeValues(pty->WaitForLines(2, seconds(10))), (std::vector<std::int64_t>{1303130065, 1303130066}));
}

TEST_F(CorvinaSend, EncodesWithoutOpeningThePort) {
    const auto r = RunProgram(kSend, {"--encode", "500015040", "1301850040"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The lines follow each other with no separator, 2212 bytes each, so the second starts at
    // offset 2212.
    ASSERT_EQ(r.out.size(), 2u * 2212u);
    const auto first = corvina::testing::DecodeLine(r.out.substr(0, 2212));
    EXPECT_EQ(first.codeValue, 500015040);
    EXPECT_EQ(r.out.substr(0, 35), std::string(28, '\x5B') + std::string(7, '\xFF'));
    EXPECT_EQ(corvina::testing::DecodeLine(r.out.substr(2212)).codeValue, 1301850040);
    // Bytes still on their way get time to arrive before the count is taken as zero.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);
}

TEST_F(CorvinaSend, BadArgumentsSendNothingAndExitWith2) {
    // 2147483648 is one more than a signed 32-bit number holds, and "5e8" and "1x" begin with
    // digits but are not whole numbers. A good code before a bad one must not be sent either, so
    // the arguments are checked before the port is used.
    const std::vector<std::vector<std::string>> bad = {
        {},           {"abc"},        {"-5"},          {"532768000"},     {"99999999999"},
        {"2147483648"}, {""},          {"500015042", "1x"}, {"--bogus"}, {"--text"},
        {"--text", "a", "b"}, {"--encode"}, {"--encode", "-1"}, {"5e8"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        const auto r = RunProgram(kSend, args);
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("corvina-send: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(pty->bytesReceived(), 0u);
}

TEST_F(CorvinaSend, AFailedSendSaysWhyAndExitsWith1) {
    // The code is valid and only the port is gone, hence status 1 and not 2.
    pty->RemoveLink();
    const auto r = RunProgram(kSend, {"500015042"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("Cannot open port"), std::string::npos) << r.err;
}

TEST_F(CorvinaSend, HelpExplainsTheArguments) {
    const auto r = RunProgram(kSend, {"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    for (const char* word : {"--text", "--encode", "500015042", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
