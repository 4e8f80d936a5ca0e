#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <string_view>

// The few communications calls that clsCommHandler needs of the platform, in
// the shape of the Windows communications API. serial/posix/PosixComm.cpp
// provides them over termios and serial/win32/Win32Comm.cpp over kernel32;
// tests put a fake in their place.
namespace corvina::serial {

// A handle greater than 0 is an open port.
using Handle = std::int32_t;
inline constexpr Handle kInvalidHandle = -1;

// All in milliseconds; a total is multiplier x bytes + constant.
struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// The device-control block, field for field; serial/CommConstants.h names
// the values of its fields. The reserved fields are carried
// so that a block read from the port goes back to it as it was read.
struct CommState {
    std::uint32_t DCBlength = sizeof(CommState);
    std::uint32_t BaudRate = 0;
    std::uint32_t fBinary = 0;
    std::uint32_t fParity = 0;
    std::uint32_t fOutxCtsFlow = 0;
    std::uint32_t fOutxDsrFlow = 0;
    std::uint32_t fDtrControl = 0;
    std::uint32_t fDsrSensitivity = 0;
    std::uint32_t fTXContinueOnXoff = 0;
    std::uint32_t fOutX = 0;
    std::uint32_t fInX = 0;
    std::uint32_t fErrorChar = 0;
    std::uint32_t fNull = 0;
    std::uint32_t fRtsControl = 0;
    std::uint32_t fAbortOnError = 0;
    std::uint32_t fDummy2 = 0;
    std::uint16_t wReserved = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved1 = 0;
};

// Why a call of the layer failed, as the layer saw it: what went wrong, on
// which device, and the operating system's own words for it. The layer keeps
// it instead of leaving errno or GetLastError for the caller to read later,
// when another call may have changed them.
struct CommError {
    enum class Kind {
        None,
        Missing,      // no such device
        Denied,       // no right to open it
        Busy,         // another holder has it
        NotSerial,    // the device is no serial port
        NotDrained,   // a write did not leave the port within its timeout
        Failed,       // anything else the system refused
    };
    Kind kind = Kind::None;
    std::string device;  // as the user knows it: "/dev/ttyS1", "COM2"
    std::string reason;  // "No such file or directory"
    int systemCode = 0;  // errno or GetLastError, 0 when the layer itself found the fault

    explicit operator bool() const { return kind != Kind::None; }
    // "/dev/ttyS1: No such file or directory", the line a message shows below
    // what failed.
    std::string Text() const;

    // A write that had not left the port when its timeout of `seconds` ran out.
    static CommError NotDrained(std::string device, double seconds);
};

// What the record shared by the user's senders says of a device's last line.
struct LineGap {
    enum class Kind {
        None,      // no line recorded: nothing to wait for
        Since,     // seconds since the last line ended, by any program
        Unshared,  // no record to share: wait as after a line that has just ended
    };
    Kind kind = Kind::None;
    double seconds = 0;
};

class CommLayer {
public:
    virtual ~CommLayer() = default;

    // Opens the port of that name ("COM2:") for exclusive reading and
    // writing; kInvalidHandle when it does not exist or is held elsewhere.
    virtual Handle Open(const std::string& name) = 0;
    virtual bool SetTimeouts(Handle port, const CommTimeouts& timeouts) = 0;
    virtual bool GetState(Handle port, CommState& state) = 0;
    virtual bool SetState(Handle port, const CommState& state) = 0;
    // One synchronous write: returns once the bytes have left the port, or
    // the write timeout has run out; written tells how many left.
    virtual bool Write(Handle port, const char* data, std::uint32_t size, std::uint32_t& written) = 0;
    virtual bool Read(Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) = 0;
    virtual bool GetModemStatus(Handle port, std::uint32_t& status) = 0;
    virtual bool Close(Handle port) = 0;

    // Why the latest call failed, or why the latest write fell short; no
    // error when it did neither.
    virtual CommError LastError() const = 0;

    // The senders of one user share the time at which a line last ended on a
    // device, so that their lines stay apart. Both are called with the port
    // open, so the exclusive hold on it keeps other senders out meanwhile.
    // What the record says of the last line on this port's device, sent by
    // any program of this user (see serial/LineRecord.h).
    virtual LineGap SinceLineEnd(Handle port) = 0;
    // A line has just ended on this port's device.
    virtual void NoteLineEnd(Handle port) = 0;

    // Told why the shared record was replaced or cannot be used, once for
    // each reason: the services log it. Called on the thread that sends.
    void SetNotices(std::function<void(const std::string&)> notices);

protected:
    void Notice(const std::string& text);

private:
    std::mutex noticeMutex_;
    std::function<void(const std::string&)> notices_;
    std::set<std::string> told_;
};

// The communications layer of the platform this program was built for.
CommLayer& PlatformCommLayer();
// Another one of the same kind whose port 2 is device, whatever the program
// has chosen: for trying a port before choosing it.
std::unique_ptr<CommLayer> PlatformCommLayerOn(const std::string& device);

}  // namespace corvina::serial

namespace corvina::serial {
// The platform's device behind port n ("/dev/ttyS1" on Linux, "COM1" on
// Windows); port 2 is the device chosen at run time (serial/PortChoice.h),
// else the build's default. Empty when n names no port.
std::string PlatformDeviceOfPort(int port);

// "COM<n>:", the name the serial port class opens, to n; 0 when the name is
// not of that form.
int PortNumberOfName(const std::string& name);

// The text of the file that keeps the time of a device's last line: a count
// of clock units in decimal digits and a line end, written and read the same
// whatever the locale of the writer or the reader.
std::string LineRecordText(std::uint64_t count);
// The count in such a text; nothing for any other text (a record of an older
// form, a torn write, junk).
std::optional<std::uint64_t> ParseLineRecord(std::string_view text);
}  // namespace corvina::serial
