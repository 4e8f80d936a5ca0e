// The kernel32 communications layer on a port: the test harness stands a
// pseudo-terminal in for COM10 (corvina-linetap --hold behind the Wine
// prefix's com10 link), whose far end holds the line with XOFF.

#include "ir/modSonyIR.h"
#include "serial/CommConstants.h"
#include "serial/win32/Win32Comm.h"
#include "serial/clsCommHandler.h"
#include "runtime/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <filesystem>
#include <vector>

// The tick count alone, without the names of windows.h that clash with the
// layer's constants.
#include <windef.h>
#include <sysinfoapi.h>

namespace {

using corvina::serial::clsCommHandler;
using corvina::serial::CommState;
using corvina::serial::Win32Comm;
namespace serial = corvina::serial;

constexpr std::int16_t kPort = 10;  // above 9: reached only as \\.\COM10

class Win32Port : public ::testing::Test {
protected:
    // The port as a send has it: open, line set up.
    void OpenAndSetUp() {
        ASSERT_TRUE(port.OpenPort(kPort));
        ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
    }

    Win32Comm comm;
    clsCommHandler port{comm};
};

// Wine, unlike the serial driver of Windows, lets a second handle open a port
// that is open already (share mode 0 notwithstanding). That shows here that
// each open handle has a number of its own, and that numbers are reused
// rather than counted up for ever.
TEST_F(Win32Port, EachOpenHandleHasASmallNumberOfItsOwn) {
    const serial::Handle first = comm.Open("COM10:");
    ASSERT_EQ(first, 1);
    const serial::Handle second = comm.Open("COM10:");
    ASSERT_EQ(second, 2);
    CommState state;
    EXPECT_TRUE(comm.Close(first));
    EXPECT_FALSE(comm.GetState(first, state));
    EXPECT_TRUE(comm.GetState(second, state));
    EXPECT_EQ(comm.Open("COM10:"), first);
    EXPECT_TRUE(comm.Close(second));
    EXPECT_FALSE(comm.Close(second));
}

TEST_F(Win32Port, SetStateTakesTheLineAndKeepsCtsFlowAsThePortHadIt) {
    for (const std::uint32_t cts : {1u, 0u}) {
        SCOPED_TRACE(cts);
        {
            const serial::Handle raw = comm.Open("COM10:");
            ASSERT_GT(raw, 0);
            CommState state;
            ASSERT_TRUE(comm.GetState(raw, state));
            state.fOutxCtsFlow = cts;
            ASSERT_TRUE(comm.SetState(raw, state));
            comm.Close(raw);
        }
        ASSERT_NO_FATAL_FAILURE(OpenAndSetUp());
        const std::string status = port.GetCommStatus();
        EXPECT_EQ(status.rfind("115200,0,8,0", 0), 0u) << status;

        CommState state;
        ASSERT_TRUE(comm.GetState(port.PortHandle(), state));
        EXPECT_EQ(state.fOutxCtsFlow, cts);
        EXPECT_EQ(state.BaudRate, 115200u);
        EXPECT_NE(state.ByteSize, 7);
        EXPECT_EQ(state.Parity, serial::NOPARITY);
        EXPECT_EQ(state.StopBits, serial::ONESTOPBIT);
        EXPECT_EQ(state.fOutX, 1u);
        EXPECT_EQ(state.fInX, 1u);
        EXPECT_EQ(state.XonChar, 17);
        EXPECT_EQ(state.XoffChar, 19);
        port.ClosePort();
    }
}

// 7 data bits, read back: a port that keeps 8 (as the pseudo-terminal
// behind Wine's COM10 does on Linux) is refused, naming the device, rather
// than sending a line the deck cannot read.
TEST_F(Win32Port, SevenDataBitsAreTakenOrRefusedByName) {
    ASSERT_TRUE(port.OpenPort(kPort));
    if (port.SetState(115200, 0, 7, 0)) {
        EXPECT_EQ(port.GetCommStatus().rfind("115200,0,7,0", 0), 0u) << port.GetCommStatus();
    } else {
        EXPECT_EQ(port.LastError().Text(), "COM10: the port does not take 7 data bits");
        CommState state;
        ASSERT_TRUE(comm.GetState(port.PortHandle(), state));
        EXPECT_NE(state.ByteSize, 7);
    }
    port.ClosePort();
}

// The count that the layer reports is what left the port, not what it was
// given: with the line held, a write ends at its timeout short of the end.
TEST_F(Win32Port, AWriteHeldUpByTheFarEndIsShortAndTheClassSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp());
    serial::CommTimeouts quick = clsCommHandler::Timeouts();
    quick.WriteTotalTimeoutMultiplier = 0;
    quick.WriteTotalTimeoutConstant = 200;
    ASSERT_TRUE(comm.SetTimeouts(port.PortHandle(), quick));

    const std::string line = corvina::ir::modSonyIR::EncodeLine(std::string(79, '0'));
    std::uint32_t written = 12345;
    EXPECT_TRUE(comm.Write(port.PortHandle(), line.data(), static_cast<std::uint32_t>(line.size()), written));
    EXPECT_LT(written, line.size());
    EXPECT_EQ(comm.LastError().Text(), "COM10: the line did not drain within 0.2 s (flow control?)");
    port.CommWrite(line);
    EXPECT_EQ(port.LastError().kind, serial::CommError::Kind::NotDrained);
}

// With the class's own timeouts a held write gives up after about 7 s (1 ms
// a byte and 5 s), not after hours.
TEST_F(Win32Port, AHeldWriteEndsAfterItsTimeoutsOfAboutSevenSeconds) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp());
    const std::string line = corvina::ir::modSonyIR::EncodeLine(std::string(79, '0'));
    const auto start = std::chrono::steady_clock::now();
    port.CommWrite(line);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(port.LastError().Text(), "COM10: the line did not drain within 7.2 s (flow control?)");
    EXPECT_GT(took, 6.5);
    EXPECT_LT(took, 12.0);
}

// The time of the last line, as the user's next program finds it.
TEST_F(Win32Port, TheEndOfALineIsKeptForTheNextSender) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp());
    port.NoteLineEnd();
    port.ClosePort();
    Win32Comm other;
    clsCommHandler next(other);
    ASSERT_TRUE(next.OpenPort(kPort));
    const auto since = next.SinceLineEnd();
    ASSERT_EQ(since.kind, serial::LineGap::Kind::Since);
    EXPECT_GE(since.seconds, 0.0);
    EXPECT_LT(since.seconds, 2.0);
}

// The temporary folder outlives a restart, the tick count does not: a record
// from an uptime three days longer costs one gap, and is replaced at once by
// one the next sender reads. A folder in its place cannot be: every code
// then waits the whole gap.
TEST_F(Win32Port, ARecordFromALongerUptimeOrNoFileIsNoHoldUp) {
    const std::string record = corvina::runtime::RuntimeFolderPath() + "corvina-line-COM10";
    const std::uint64_t ahead = ::GetTickCount64() + 3ull * 24 * 3600 * 1000;
    std::ofstream(record, std::ios::binary | std::ios::trunc) << serial::LineRecordText(ahead);
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp());
    std::vector<std::string> notices;
    comm.SetNotices([&](const std::string& text) { notices.push_back(text); });
    auto gap = port.SinceLineEnd();
    EXPECT_EQ(gap.kind, serial::LineGap::Kind::Since);
    EXPECT_EQ(gap.seconds, 0.0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("from an earlier start of the machine"), std::string::npos) << notices[0];
    std::ifstream in(record, std::ios::binary);
    const auto anew = serial::ParseLineRecord(std::string(std::istreambuf_iterator<char>(in), {}));
    in.close();
    ASSERT_TRUE(anew);
    EXPECT_LE(*anew, ::GetTickCount64());
    gap = port.SinceLineEnd();
    EXPECT_EQ(gap.kind, serial::LineGap::Kind::Since);
    EXPECT_LT(gap.seconds, 60.0);

    ASSERT_TRUE(std::filesystem::remove(record));
    ASSERT_TRUE(std::filesystem::create_directory(record));
    EXPECT_EQ(port.SinceLineEnd().kind, serial::LineGap::Kind::Unshared);
    std::filesystem::remove(record);
}

// With no read timeouts a read would wait for a byte for ever.
TEST_F(Win32Port, AReadWhenNothingCameReturnsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSetUp());
    EXPECT_EQ(port.CommReadChar(), "");
    EXPECT_EQ(port.CommReadChar(), "");
}

}  // namespace
