/*
 * Runs clsCommHandler over a FakeComm, which stands in for the serial API: a test sets what the
 * port will answer or refuse, then reads back what the handler did to it. MessageRecorder collects
 * the texts the handler shows. A port has to be opened before settings, writes and reads mean
 * anything, so the tests open COM2 first, except where a closed or failed port is the point. The
 * fake's counters and lists run on through a test, across its handlers.
 */
#include "desktop/testing/ScriptedClock.h"
#include "serial/clsCommHandler.h"
#include "tests/support/FakeComm.h"

#include <gtest/gtest.h>

namespace {

using corvina::desktop::testing::MessageRecorder;
using corvina::serial::clsCommHandler;
using corvina::testing::FakeComm;
namespace serial = corvina::serial;

class CommHandlerTest : public ::testing::Test {
protected:
    // The handlers are locals of the test bodies, so they go away before these members, and the
    // close their destructor makes still reaches the fake and is counted.
    FakeComm comm;
    MessageRecorder messages;
};

TEST_F(CommHandlerTest, OpensThePortByNumberWithItsTimeouts) {
    {
        clsCommHandler port(comm, messages);
        // The handle tells three states apart: 0 before any opening, positive while open, and
        // kInvalidHandle after a failed opening.
        EXPECT_EQ(port.PortHandle(), 0);
        ASSERT_TRUE(port.OpenPort(2));
        EXPECT_GT(port.PortHandle(), 0);
        ASSERT_EQ(comm.timeoutsSet.size(), 1u);
        const serial::CommTimeouts& t = comm.timeoutsSet[0];
        EXPECT_EQ(t.ReadIntervalTimeout, 1u);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 1u);
        EXPECT_EQ(t.ReadTotalTimeoutConstant, 1u);
        // In the Win32 meaning of these fields a write may take the multiplier times its bytes
        // plus the constant, in milliseconds: 3 bytes get 3 * 6000 + 5000 = 23000.
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 6000u);
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 5000u);
    }  // going away closes it
    EXPECT_EQ(comm.closes, 1);
    clsCommHandler port(comm, messages);
    EXPECT_TRUE(port.OpenPort(12));
    // Both openings are listed, as the fake outlives the first handler; a number of two digits
    // goes into the name whole.
    EXPECT_EQ(comm.openedNames, (std::vector<std::string>{"COM2:", "COM12:"}));
}

TEST_F(CommHandlerTest, ClosingAClosedOrFailedPortCallsNothing) {
    clsCommHandler never(comm, messages);
    EXPECT_TRUE(never.ClosePort());
    comm.portPresent = false;
    // This handler keeps kInvalidHandle rather than 0, so closing has to pass over both values.
    clsCommHandler failed(comm, messages);
    EXPECT_FALSE(failed.OpenPort(2));
    EXPECT_EQ(failed.PortHandle(), serial::kInvalidHandle);
    EXPECT_TRUE(failed.ClosePort());
    comm.portPresent = true;
    clsCommHandler twice(comm, messages);
    ASSERT_TRUE(twice.OpenPort(2));
    EXPECT_TRUE(twice.ClosePort());
    EXPECT_TRUE(twice.ClosePort());
    // The count covers all three handlers, none of them destroyed yet: the single close is the
    // first ClosePort of the last one.
    EXPECT_EQ(comm.closes, 1);
}

TEST_F(CommHandlerTest, SetStateWritesTheLineSettingsAndKeepsCtsFlow) {
    // Both values are tried because one alone could not tell a kept flag from one set to a
    // constant.
    for (const std::uint32_t cts : {0u, 1u}) {
        SCOPED_TRACE(cts);
        // The fake is shared by both passes, so its state and its list of settings start afresh in
        // each.
        comm.initialState = {};
        comm.initialState.fOutxCtsFlow = cts;
        // From here the port reports values other than those expected below, so that a field
        // SetState leaves alone shows: DSR flow must go from 1 to 0 and EofChar from 26 to 0.
        comm.initialState.fOutxDsrFlow = 1;
        comm.initialState.fDtrControl = serial::DTR_CONTROL_ENABLE;
        comm.initialState.EofChar = 26;
        comm.initialState.fDummy2 = 5;
        comm.initialState.wReserved = 6;
        comm.initialState.wReserved1 = 7;
        comm.statesSet.clear();
        clsCommHandler port(comm, messages);
        ASSERT_TRUE(port.OpenPort(2));
        // The arguments are baud rate, parity, byte size and stop bits; as Win32 codes the two
        // zeros mean no parity and one stop bit.
        ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
        ASSERT_EQ(comm.statesSet.size(), 1u);
        const serial::CommState& s = comm.statesSet[0];
        EXPECT_EQ(s.DCBlength, sizeof(serial::CommState));
        EXPECT_EQ(s.BaudRate, 115200u);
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
        // 17 and 19 are the ASCII control characters DC1 and DC3, the usual XON and XOFF, which
        // matter here because fOutX and fInX are both on.
        EXPECT_EQ(s.XonChar, 17);
        EXPECT_EQ(s.XoffChar, 19);
        EXPECT_EQ(s.ErrorChar, 0);
        EXPECT_EQ(s.EofChar, 0);
        EXPECT_EQ(s.EvtChar, 0);
    }
    // Opening still succeeds with this set, so the false comes from SetState itself.
    comm.refuseState = true;
    clsCommHandler port(comm, messages);
    ASSERT_TRUE(port.OpenPort(2));
    EXPECT_FALSE(port.SetState(115200, 0, 8, 0));
}

TEST_F(CommHandlerTest, AWriteThatFallsShortIsReported) {
    clsCommHandler port(comm, messages);
    ASSERT_TRUE(port.OpenPort(2));
    // Nothing to write is no shortfall: zero bytes wanted, zero written, no message.
    port.CommWrite("");
    EXPECT_TRUE(messages.texts.empty());
    port.CommWrite("abc");
    EXPECT_TRUE(messages.texts.empty());
    // One byte of the three is now left unwritten, which gives a single message and leaves the
    // port open.
    comm.shortBy = 1;
    port.CommWrite("abc");
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Write error"}));
    EXPECT_GT(port.PortHandle(), 0);
}

TEST_F(CommHandlerTest, StatusTellsTheLineSettingsAndModemLines) {
    clsCommHandler closed(comm, messages);
    // The two queries fail separately, and each adds its own sentence.
    EXPECT_EQ(closed.GetCommStatus(), "Cannot get Comm State. Cannot get Comm Status.");

    clsCommHandler port(comm, messages);
    ASSERT_TRUE(port.OpenPort(2));
    ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
    EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0");
    // The names come in a fixed order, each after a space, so a port with no line on ends right
    // after the settings.
    comm.modemStatus = serial::MS_CTS_ON | serial::MS_DSR_ON | serial::MS_RING_ON | serial::MS_RLSD_ON;
    EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0 CTS DSR RING RLSD");
    comm.modemStatus = serial::MS_RLSD_ON;
    EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0 RLSD");
}

TEST_F(CommHandlerTest, ReadsSingleBytes) {
    clsCommHandler port(comm, messages);
    ASSERT_TRUE(port.OpenPort(2));
    comm.incoming = "OK";
    // The old content has to be replaced, not added to.
    std::string answer = "stale";
    port.CommRead(answer);
    EXPECT_EQ(answer, "O");
    ASSERT_EQ(comm.writes.size(), 1u);
    // CommRead first sends this command and then takes one byte, so of "OK" it gets the O and
    // leaves the K for CommReadChar.
    EXPECT_EQ(comm.writes[0].bytes, "at\r\n");
    EXPECT_EQ(port.CommReadChar(), "K");
    EXPECT_EQ(port.CommReadChar(), "");
    // With no bytes left the answer is emptied, although it still held "O" from the first call.
    port.CommRead(answer);
    EXPECT_EQ(answer, "");
}

}  // namespace
