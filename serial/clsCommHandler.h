#pragma once

#include "serial/CommLayer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvina::serial {

// SetState's codes of no parity and of one stop bit.
inline constexpr std::int32_t kNoParity = 0;
inline constexpr std::int32_t kOneStopBit = 0;

// One serial port, opened by number, used synchronously. The IR module makes
// one for every code it sends and drops it after. It shows nothing itself:
// the reason of a failed open, configuration or write is kept in LastError
// for the caller to show.
class clsCommHandler {
public:
    explicit clsCommHandler(CommLayer& comm);
    ~clsCommHandler();
    clsCommHandler(const clsCommHandler&) = delete;
    clsCommHandler& operator=(const clsCommHandler&) = delete;

    bool OpenPort(std::int16_t iCommNumber);
    bool ClosePort();
    // The program only writes: the reads and the status complete the class's
    // interface and serve the tests, which read the line back through them.
    void CommRead(std::string& out_strData);
    std::string CommReadChar();
    void CommWrite(std::string_view in_strData);
    std::string GetCommStatus();
    bool SetState(std::int32_t in_nBaud, std::int32_t in_eParity, std::int16_t in_nBits,
                  std::int32_t in_eStopBit);

    // For the tests: the layer's handle of the open port, 0 when closed.
    std::int32_t PortHandle() const { return PortHandle_; }

    // Why the last OpenPort or SetState failed, or why the last CommWrite fell
    // short; cleared by each of them when it succeeds.
    const CommError& LastError() const { return LastError_; }

    // The time a line last ended on this port's device, shared with the
    // user's other programs (see CommLayer); for the open port only.
    LineGap SinceLineEnd();
    void NoteLineEnd();

    static CommTimeouts Timeouts();

private:
    bool ReadByte(std::string& buffer);
    bool Failed();

    CommLayer& comm_;
    std::int32_t PortHandle_ = 0;
    CommError LastError_;
};

}  // namespace corvina::serial
