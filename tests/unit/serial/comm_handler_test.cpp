/*
 * Checks clsCommHandler through a fake port layer that records what it is told and can be set to
 * fail. A handler opens a numbered port, sets its line state, writes and reads, and closes the
 * port when told or when it goes away. A failed open, configuration or write leaves its reason in
 * LastError, and a later success clears it. The last test stands apart and checks the text form of
 * a device's line record.
 */
#include "serial/clsCommHandler.h"
#include "serial/CommConstants.h"
#include "tests/support/FakeComm.h"

#include <gtest/gtest.h>

namespace {

using corvina::serial::clsCommHandler;
using corvina::testing::FakeComm;
namespace serial = corvina::serial;

class CommHandlerTest : public ::testing::Test {
protected:
    FakeComm comm;
};

TEST_F(CommHandlerTest, OpensThePortByNumberWithItsTimeouts) {
    {
        clsCommHandler port(comm);
        // PortHandle tells three states apart: 0 before an open, above 0 while open, and
        // kInvalidHandle after a failed open.
        EXPECT_EQ(port.PortHandle(), 0);
        ASSERT_TRUE(port.OpenPort(2));
        EXPECT_GT(port.PortHandle(), 0);
        ASSERT_EQ(comm.timeoutsSet.size(), 1u);
        const serial::CommTimeouts& t = comm.timeoutsSet[0];
        EXPECT_EQ(t.ReadIntervalTimeout, 1u);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 1u);
        EXPECT_EQ(t.ReadTotalTimeoutConstant, 1u);
        // A held line ends the write after about 5 s, not after hours.
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 1u);
        // Win32 timeouts are in milliseconds, with the multiplier counted per byte: a write of 100
        // bytes gets 100 * 1 + 5000 = 5100 ms.
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 5000u);
    }  // going away closes it
    EXPECT_EQ(comm.closes, 1);
    clsCommHandler port(comm);
    EXPECT_TRUE(port.OpenPort(12));
    EXPECT_EQ(comm.openedNames, (std::vector<std::string>{"COM2:", "COM12:"}));
}

TEST_F(CommHandlerTest, ClosingAClosedOrFailedPortCallsNothing) {
    clsCommHandler never(comm);
    EXPECT_TRUE(never.ClosePort());
    comm.portPresent = false;
    clsCommHandler failed(comm);
    EXPECT_FALSE(failed.OpenPort(2));
    EXPECT_EQ(failed.PortHandle(), serial::kInvalidHandle);
    EXPECT_TRUE(failed.ClosePort());
    comm.portPresent = true;
    clsCommHandler twice(comm);
    ASSERT_TRUE(twice.OpenPort(2));
    EXPECT_TRUE(twice.ClosePort());
    EXPECT_TRUE(twice.ClosePort());
    // Three handlers and four ClosePort calls make one close in the layer, since only the first
    // close of an open port reaches it.
    EXPECT_EQ(comm.closes, 1);
}

TEST_F(CommHandlerTest, SetStateWritesTheLineSettingsAndKeepsCtsFlow) {
    for (const std::uint32_t cts : {0u, 1u}) {
        SCOPED_TRACE(cts);
        // The port reports values unlike those expected later, such as DSR flow 1 and end
        // character 26, so the test can tell fields that SetState overwrites from those it hands
        // back. The state is reset in each round because both rounds share comm.
        comm.initialState = {};
        comm.initialState.fOutxCtsFlow = cts;
        comm.initialState.fOutxDsrFlow = 1;
        comm.initialState.fDtrControl = serial::DTR_CONTROL_ENABLE;
        comm.initialState.EofChar = 26;
        comm.initialState.fDummy2 = 5;
        comm.initialState.wReserved = 6;
        comm.initialState.wReserved1 = 7;
        comm.statesSet.clear();
        clsCommHandler port(comm);
        ASSERT_TRUE(port.OpenPort(2));
        ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
        ASSERT_EQ(comm.statesSet.size(), 1u);
        const serial::CommState& s = comm.statesSet[0];
        EXPECT_EQ(s.DCBlength, sizeof(serial::CommState));
        EXPECT_EQ(s.BaudRate, 115200u);
        // Forcing either value would pass one round and fail the other.
        EXPECT_EQ(s.fOutxCtsFlow, cts);
        // The reserved fields go back as the port reported them.
        EXPECT_EQ(s.fDummy2, 5u);
        EXPECT_EQ(s.wReserved, 6);
        EXPECT_EQ(s.wReserved1, 7);
        EXPECT_EQ(s.fBinary, 1u);
        EXPECT_EQ(s.fParity, 1u);
        EXPECT_EQ(s.fOutxDsrFlow, 0u);
        EXPECT_EQ(s.fDtrControl, 0u);
        EXPECT_EQ(s.fDsrSensitivity, 0u);
        EXPECT_EQ(s.fTXContinueOnXoff, 0u);
        EXPECT_EQ(s.fOutX, 1u);
        EXPECT_EQ(s.fInX, 1u);
        EXPECT_EQ(s.fErrorChar, 0u);
        EXPECT_EQ(s.fNull, 0u);
        EXPECT_EQ(s.fRtsControl, 0u);
        EXPECT_EQ(s.fAbortOnError, 0u);
        EXPECT_EQ(s.XonLim, 2048);
        EXPECT_EQ(s.XoffLim, 512);
        EXPECT_EQ(s.ByteSize, 8);
        EXPECT_EQ(s.Parity, 0);
        EXPECT_EQ(s.StopBits, 0);
        EXPECT_EQ(s.XonChar, 17);
        EXPECT_EQ(s.XoffChar, 19);
        EXPECT_EQ(s.ErrorChar, 0);
        EXPECT_EQ(s.EofChar, 0);
        EXPECT_EQ(s.EvtChar, 0);
    }
    comm.refuseState = true;
    clsCommHandler port(comm);
    ASSERT_TRUE(port.OpenPort(2));
    EXPECT_FALSE(port.SetState(115200, 0, 8, 0));
}

TEST_F(CommHandlerTest, AWriteThatFallsShortKeepsTheLayersReason) {
    clsCommHandler port(comm);
    ASSERT_TRUE(port.OpenPort(2));
    port.CommWrite("");
    EXPECT_FALSE(port.LastError());
    port.CommWrite("abc");
    EXPECT_FALSE(port.LastError());
    // Only 2 of the 3 bytes go out. That sets the reason but leaves the port open, and the next
    // full write clears it.
    comm.shortBy = 1;
    port.CommWrite("abc");
    EXPECT_EQ(port.LastError().kind, serial::CommError::Kind::NotDrained);
    EXPECT_EQ(port.LastError().Text(), "/dev/ttyFAKE: the line did not drain within 5.2 s (flow control?)");
    EXPECT_GT(port.PortHandle(), 0);
    comm.shortBy = 0;
    port.CommWrite("abc");
    EXPECT_FALSE(port.LastError());
}

// The reason of a failure is the layer's, taken when the call failed, not
// whatever the layer says later.
TEST_F(CommHandlerTest, AFailedOpenOrConfigurationKeepsTheLayersReason) {
    comm.portPresent = false;
    clsCommHandler port(comm);
    EXPECT_FALSE(port.OpenPort(2));
    EXPECT_EQ(port.LastError().kind, serial::CommError::Kind::Missing);
    EXPECT_EQ(port.LastError().Text(), "/dev/ttyFAKE: No such file or directory");
    EXPECT_EQ(port.LastError().systemCode, 2);
    // Closing after a failure must not wipe the reason, so a caller can close first and report
    // afterwards.
    port.ClosePort();
    EXPECT_EQ(port.LastError().kind, serial::CommError::Kind::Missing);

    comm.portPresent = true;
    comm.refuseState = true;
    ASSERT_TRUE(port.OpenPort(2));
    // The successful open clears the old reason, so the one read after SetState is its own.
    EXPECT_FALSE(port.LastError());
    EXPECT_FALSE(port.SetState(115200, 0, 8, 0));
    EXPECT_EQ(port.LastError().Text(), "/dev/ttyFAKE: Invalid argument");
    comm.refuseState = false;
    EXPECT_TRUE(port.SetState(115200, 0, 8, 0));
    EXPECT_FALSE(port.LastError());
}

TEST_F(CommHandlerTest, StatusTellsTheLineSettingsAndModemLines) {
    clsCommHandler closed(comm);
    EXPECT_EQ(closed.GetCommStatus(), "Cannot get Comm State. Cannot get Comm Status.");

    clsCommHandler port(comm);
    ASSERT_TRUE(port.OpenPort(2));
    ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
    // The numbers stand in the order SetState took them; the modem lines that are on follow, each
    // after a space.
    EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0");
    comm.modemStatus = serial::MS_CTS_ON | serial::MS_DSR_ON | serial::MS_RING_ON | serial::MS_RLSD_ON;
    EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0 CTS DSR RING RLSD");
    comm.modemStatus = serial::MS_RLSD_ON;
    EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0 RLSD");
}

TEST_F(CommHandlerTest, ReadsSingleBytes) {
    clsCommHandler port(comm);
    ASSERT_TRUE(port.OpenPort(2));
    comm.incoming = "OK";
    std::string answer = "stale";
    // CommRead sends "at" with a line end and replaces answer with the one byte read; the K stays
    // for the next call.
    port.CommRead(answer);
    EXPECT_EQ(answer, "O");
    ASSERT_EQ(comm.writes.size(), 1u);
    EXPECT_EQ(comm.writes[0].bytes, "at\r\n");
    EXPECT_EQ(port.CommReadChar(), "K");
    EXPECT_EQ(port.CommReadChar(), "");
    // With nothing left to read, the old "O" must give way to an empty text and not be kept.
    port.CommRead(answer);
    EXPECT_EQ(answer, "");
}

// The record of a device's last line is read back only in the exact form it
// is written in: whole digits and a line end. A record in the older form, with
// seconds written by a program in a locale of its own ("3274,668183" under a
// German locale), would be read as a time up to a second too early.
TEST(LineRecordText, OnlyDigitsAndALineEndAreARecord) {
    EXPECT_EQ(serial::LineRecordText(3274668183000u), "3274668183000\n");
    // The largest 64-bit value must come back whole; one more, in the list below, is refused and
    // not wrapped to 0.
    EXPECT_EQ(serial::ParseLineRecord(serial::LineRecordText(18446744073709551615u)), 18446744073709551615u);
    EXPECT_EQ(serial::ParseLineRecord("0\n"), 0u);
    // A missing line end is refused because the digits may have been cut short: 3274668183 is also
    // the start of the longer number above.
    for (const char* junk : {"3274.668183\n", "3274,668183\n", "3274668183", "\n", "", "-5\n", "+5\n", " 5\n",
                             "5 \n", "5\n\n", "1e12\n", "18446744073709551616\n", "garbage\n"}) {
        SCOPED_TRACE(junk);
        EXPECT_FALSE(serial::ParseLineRecord(junk));
    }
}

}  // namespace
