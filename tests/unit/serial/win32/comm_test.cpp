// The kernel32 communications layer where no port is needed: the records it
// hands to kernel32, the names it opens, and what it does with no open port.

#include "serial/win32/Win32Comm.h"
#include "serial/clsCommHandler.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using corvina::serial::clsCommHandler;
using corvina::serial::CommState;
using corvina::serial::FromDcb;
using corvina::serial::ToDcb;
using corvina::serial::Win32Comm;
namespace serial = corvina::serial;

// One field of the device-control block on both sides, and a value that
// fills its width in the DCB (the bit fields included).
struct Field {
    const char* name;
    std::function<void(DCB&, unsigned)> setDcb;
    std::function<unsigned(const DCB&)> dcb;
    std::function<void(CommState&, unsigned)> setState;
    std::function<unsigned(const CommState&)> state;
    unsigned value;
};

#define FIELD(f, value)                                                                       \
    Field {                                                                                   \
        #f, [](DCB& d, unsigned v) { d.f = v; }, [](const DCB& d) { return unsigned(d.f); }, \
            [](CommState& s, unsigned v) { s.f = v; },                                        \
            [](const CommState& s) { return unsigned(s.f); }, value                           \
    }

const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        FIELD(BaudRate, 115200u),     FIELD(fBinary, 1u),      FIELD(fParity, 1u),
        FIELD(fOutxCtsFlow, 1u),      FIELD(fOutxDsrFlow, 1u), FIELD(fDtrControl, 2u),
        FIELD(fDsrSensitivity, 1u),   FIELD(fTXContinueOnXoff, 1u), FIELD(fOutX, 1u),
        FIELD(fInX, 1u),              FIELD(fErrorChar, 1u),   FIELD(fNull, 1u),
        FIELD(fRtsControl, 3u),       FIELD(fAbortOnError, 1u), FIELD(fDummy2, 0x1ABCDu),
        FIELD(wReserved, 0xBEEFu),    FIELD(XonLim, 2048u),    FIELD(XoffLim, 512u),
        FIELD(ByteSize, 8u),          FIELD(Parity, 4u),       FIELD(StopBits, 2u),
        FIELD(XonChar, 17u),          FIELD(XoffChar, 19u),    FIELD(ErrorChar, 0x7Fu),
        FIELD(EofChar, 26u),          FIELD(EvtChar, 10u),     FIELD(wReserved1, 0xCAFEu),
    };
    return fields;
}

// Each field goes to its own counterpart and nowhere else, both ways: a
// swapped or missed field, or a bit field written into its neighbour, shows.
TEST(Win32CommState, EachFieldMapsToItsOwnCounterpartAndBack) {
    for (const Field& f : Fields()) {
        SCOPED_TRACE(f.name);
        DCB dcb{};
        f.setDcb(dcb, f.value);
        ASSERT_EQ(f.dcb(dcb), f.value) << "the test value does not fit the DCB field";
        const CommState state = FromDcb(dcb);
        EXPECT_EQ(state.DCBlength, sizeof(CommState));
        for (const Field& other : Fields())
            EXPECT_EQ(other.state(state), &other == &f ? f.value : 0u) << other.name;

        CommState alone;
        f.setState(alone, f.value);
        DCB back{};
        ToDcb(alone, back);
        EXPECT_EQ(back.DCBlength, sizeof(DCB));
        for (const Field& other : Fields())
            EXPECT_EQ(other.dcb(back), &other == &f ? f.value : 0u) << other.name;
    }
}

TEST(Win32CommState, AllFieldsTogetherSurviveARoundTrip) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    for (const Field& f : Fields()) f.setDcb(dcb, f.value);
    DCB back{};
    ToDcb(FromDcb(dcb), back);
    EXPECT_EQ(std::memcmp(&dcb, &back, sizeof(DCB)), 0);
}

TEST(Win32CommNames, PortsMapToDevicesThatOpenAboveNineToo) {
    EXPECT_EQ(serial::PlatformDeviceOfPort(2), CORVINA_COM2_DEVICE);
    EXPECT_EQ(serial::PlatformDeviceOfPort(1), "COM1");
    EXPECT_EQ(serial::PlatformDeviceOfPort(10), "COM10");
    EXPECT_EQ(serial::PlatformDeviceOfPort(0), "");
    EXPECT_EQ(serial::PlatformDeviceOfPort(-3), "");
    const std::vector<std::pair<std::string, std::string>> names = {
        {"COM1", "\\\\.\\COM1"},
        {"COM10", "\\\\.\\COM10"},
        {"COM256", "\\\\.\\COM256"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"", ""},
    };
    for (const auto& [device, name] : names) EXPECT_EQ(serial::Win32DeviceName(device), name) << device;
}

// COM300 is a port that is not there: above COM256, the last name that Wine
// gives a device (the tests' prefixes map every name up to COM255 to links
// of their own, which open as Wine's devices even with nothing behind them).
TEST(Win32Comm, NamesThatAreNoPortAndPortsThatAreNotThereDoNotOpen) {
    Win32Comm comm;
    for (const char* name : {"COM300:", "COM0:", "COM2", "LPT1:", "NUL"}) {
        EXPECT_EQ(comm.Open(name), serial::kInvalidHandle) << name;
        EXPECT_EQ(comm.LastError().kind, serial::CommError::Kind::Missing) << name;
    }
    EXPECT_EQ(comm.LastError().Text(), "NUL: no such port");
    // A port that is not there: the device as the user knows it, and the
    // system's words with their number.
    comm.Open("COM300:");
    EXPECT_EQ(comm.LastError().device, "COM300");
    EXPECT_EQ(comm.LastError().systemCode, ERROR_FILE_NOT_FOUND);
    const std::string text = comm.LastError().Text();
    EXPECT_EQ(text.rfind("COM300: ", 0), 0u) << text;
    EXPECT_NE(text.find("(error 2)"), std::string::npos) << text;
}

TEST(Win32Comm, ErrorTextsAreOneLineWithTheirNumber) {
    for (const unsigned long error : {2ul, 5ul, 121ul, 0x7FFFFFFFul}) {
        const std::string text = serial::Win32ErrorText(error);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_NE(text.find("(error " + std::to_string(error) + ")"), std::string::npos);
    }
}

TEST(Win32Comm, EveryCallOnAHandleThatIsNotOpenFails) {
    Win32Comm comm;
    for (const serial::Handle port : {0, -1, 1, 7}) {
        SCOPED_TRACE(port);
        CommState state;
        state.BaudRate = 1234;
        std::uint32_t count = 99;
        char buffer[4] = {};
        EXPECT_FALSE(comm.SetTimeouts(port, clsCommHandler::Timeouts()));
        EXPECT_FALSE(comm.GetState(port, state));
        EXPECT_EQ(state.BaudRate, 1234u);
        EXPECT_FALSE(comm.SetState(port, state));
        EXPECT_FALSE(comm.Write(port, "abc", 3, count));
        EXPECT_EQ(count, 0u);
        count = 99;
        EXPECT_FALSE(comm.Read(port, buffer, 1, count));
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(comm.GetModemStatus(port, count));
        EXPECT_FALSE(comm.Close(port));
    }
}

TEST(Win32Comm, TheClassOnAPortThatIsNotThere) {
    Win32Comm comm;
    clsCommHandler port(comm);
    EXPECT_EQ(port.GetCommStatus(), "Cannot get Comm State. Cannot get Comm Status.");
    EXPECT_FALSE(port.OpenPort(300));
    EXPECT_EQ(port.PortHandle(), serial::kInvalidHandle);
    EXPECT_TRUE(port.ClosePort());
    EXPECT_EQ(port.LastError().kind, serial::CommError::Kind::Missing);
    EXPECT_EQ(port.LastError().device, "COM300");
    EXPECT_FALSE(port.SetState(115200, 0, 8, 0));
    EXPECT_EQ(port.LastError().Text(), "the port is not open");
    EXPECT_EQ(port.CommReadChar(), "");
}

}  // namespace
