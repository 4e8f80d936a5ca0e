/*
 * Drives the real POSIX serial layer against a pseudo-terminal, whose far end the fixture holds as
 * pty: it gathers the lines sent, injects bytes and can take the device link away. Port 2 leads to
 * that device. Some tests go through modSonyIR to see whole codes arrive, others use
 * clsCommHandler alone for opening, line settings and reading. Pacing is measured in real time,
 * while the wait for a missing port runs on a scripted clock.
 */
#include "desktop/testing/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "serial/PosixComm.h"
#include "serial/clsCommHandler.h"
#include "tests/support/PortTestFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::desktop::testing::MessageRecorder;
using corvina::desktop::testing::PointerRecorder;
using corvina::desktop::testing::ScriptedClock;
using corvina::ir::modSonyIR;
using corvina::serial::clsCommHandler;
using corvina::testing::PortTest;
using corvina::testing::RealTimeDesktop;

// Terminal settings belong to the device, not to a descriptor, so a second open shows what the
// port has set while it is still held. It relies on the port's hold not stopping a plain open().
// O_NONBLOCK keeps the open from waiting for a carrier. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
termios LineSettings(const std::string& device) {
    termios tio{};
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    return tio;
}

TEST_F(PortTest, CodesSentReadBackExactlyAndPaced) {
    RealTimeDesktop desktop;
    corvina::serial::PosixComm comm;
    modSonyIR ir(desktop.services(), comm);
    const std::vector<std::int64_t> codes = {500015042, 1301850040, 500016018};
    for (const auto code : codes) ir.SendCode(static_cast<std::int32_t>(code));
    ir.SendText("A");
    const auto lines = pty->WaitForLines(4, seconds(10));
    EXPECT_TRUE(desktop.messages.texts.empty());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(corvina::testing::CodeValues(lines),
              (std::vector<std::int64_t>{500015042, 1301850040, 500016018, 1303130065}));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].bytes.size(), 2212u);
        // A pseudo-terminal shows the line as the write hands it over; the
        // reading thread's own delays blur the gap by a few milliseconds.
        if (i > 0) {
            // The gap runs from the last byte of one line to the first of the next and has only a
            // lower bound, so a slow machine does not fail it.
            EXPECT_GE(duration<double>(lines[i].first - lines[i - 1].last).count(), 0.45);
        }
    }
}

TEST_F(PortTest, TheLineIsSetUpAndCtsFlowKeptAsItWas) {
    const std::string device = pty->devicePath();
    for (const bool cts : {false, true}) {
        SCOPED_TRACE(cts);
        {
            // The flow bit is set through a descriptor of its own before the port opens, so the
            // later check tells a kept setting from one that SetState chose.
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            termios tio{};
            ::tcgetattr(fd, &tio);
            if (cts)
                tio.c_cflag |= CRTSCTS;
            else
                tio.c_cflag &= ~CRTSCTS;
            ::tcsetattr(fd, TCSANOW, &tio);
            ::close(fd);
        }
        MessageRecorder messages;
        clsCommHandler port(corvina::serial::PlatformCommLayer(), messages);
        ASSERT_TRUE(port.OpenPort(2));
        ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
        // A pseudo-terminal has no modem lines to report.
        EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0Cannot get Comm Status.");
        const termios tio = LineSettings(device);
        EXPECT_EQ(cfgetospeed(&tio), B115200);
        // CSIZE is a mask of several bits, so the masked value is compared with CS8 instead of
        // being tested for nonzero.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
        EXPECT_EQ(static_cast<bool>(tio.c_cflag & CRTSCTS), cts);
        EXPECT_TRUE(tio.c_iflag & IXON);
        EXPECT_TRUE(tio.c_iflag & IXOFF);
        EXPECT_EQ(tio.c_cc[VSTART], 17);
        EXPECT_EQ(tio.c_cc[VSTOP], 19);
        EXPECT_FALSE(tio.c_oflag & OPOST);  // bytes go out untranslated
        // With ICANON a lone byte would wait for a line end before it could be read; with ECHO the
        // device would get its own bytes back.
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
    }
}

TEST_F(PortTest, ASecondHolderCannotOpenThePort) {
    MessageRecorder messages;
    // A layer object of its own shows that the refusal does not come from a list of open ports
    // kept inside one object.
    corvina::serial::PosixComm other;  // another program's view of the port
    clsCommHandler first(corvina::serial::PlatformCommLayer(), messages);
    clsCommHandler second(corvina::serial::PlatformCommLayer(), messages);
    clsCommHandler elsewhere(other, messages);
    ASSERT_TRUE(first.OpenPort(2));
    EXPECT_FALSE(second.OpenPort(2));
    EXPECT_FALSE(elsewhere.OpenPort(2));
    second.ClosePort();
    first.ClosePort();
    EXPECT_TRUE(second.OpenPort(2));
}

TEST_F(PortTest, AMissingPortIsReportedAfterTenSecondsAndTheNextSendTriesAfresh) {
    pty->RemoveLink();
    // The ten seconds pass on this clock, and the recorder stamps each message with its time, so
    // the limit is checked without waiting for it.
    ScriptedClock clock;
    PointerRecorder pointer;
    MessageRecorder messages(&clock, &pointer);
    corvina::serial::PosixComm comm;
    modSonyIR ir({clock, clock, pointer, messages}, comm);
    const double start = clock.Now();
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts, (std::vector<std::string>{"Cannot open port"}));
    EXPECT_NEAR(messages.times[0] - start, 10.0, 0.1);

    pty->RestoreLink();
    ir.SendCode(500015040);
    EXPECT_EQ(messages.texts.size(), 1u);
    // The first line to arrive carries the second code, so the one that failed was not kept and
    // sent late.
    EXPECT_EQ(corvina::testing::CodeValues(pty->WaitForLines(1, seconds(5))),
              (std::vector<std::int64_t>{500015040}));
}

TEST_F(PortTest, ReadsAByteWhenOneCameAndNothingOtherwise) {
    MessageRecorder messages;
    clsCommHandler port(corvina::serial::PlatformCommLayer(), messages);
    ASSERT_TRUE(port.OpenPort(2));
    ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
    EXPECT_EQ(port.CommReadChar(), "");
    // Two bytes at once: reading one character must leave the other for CommRead, and an empty
    // answer means that nothing is waiting.
    pty->Inject("K!");
    EXPECT_EQ(port.CommReadChar(), "K");
    std::string answer;
    port.CommRead(answer);
    EXPECT_EQ(answer, "!");
    EXPECT_EQ(port.CommReadChar(), "");
}

}  // namespace
