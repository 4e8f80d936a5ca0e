#pragma once

#include "desktop/testing/ScriptedClock.h"
#include "serial/CommLayer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvina::testing {

// A communications layer that keeps what is done to it. With a scripted
// clock a write takes the time its bytes need at the set baud rate, so the
// times of a write's start and end are those of the line on the wire.
class FakeComm final : public serial::CommLayer {
public:
    explicit FakeComm(desktop::testing::ScriptedClock* clock = nullptr) : clock_(clock) {}

    struct Written {
        std::string bytes;
        double start = 0;
        double end = 0;
    };

    serial::Handle Open(const std::string& name) override;
    bool SetTimeouts(serial::Handle port, const serial::CommTimeouts& timeouts) override;
    bool GetState(serial::Handle port, serial::CommState& state) override;
    bool SetState(serial::Handle port, const serial::CommState& state) override;
    bool Write(serial::Handle port, const char* data, std::uint32_t size, std::uint32_t& written) override;
    bool Read(serial::Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) override;
    bool GetModemStatus(serial::Handle port, std::uint32_t& status) override;
    bool Close(serial::Handle port) override;

    // What to do
    bool portPresent = true;    // false: every open fails
    int failOpens = 0;          // so many opens fail before one succeeds
    bool refuseState = false;   // SetState fails
    int shortBy = 0;            // each write leaves this many bytes unwritten
    std::string incoming;       // bytes waiting to be read
    std::uint32_t modemStatus = 0;
    serial::CommState initialState;  // what GetState reports of a fresh port

    // What was done
    std::vector<std::string> openedNames;
    int openAttempts = 0;
    int closes = 0;
    std::vector<Written> writes;
    std::vector<serial::CommState> statesSet;
    std::vector<serial::CommTimeouts> timeoutsSet;
    serial::Handle openHandle = 0;  // the handle open now, 0 when none

private:
    desktop::testing::ScriptedClock* clock_;
    serial::CommState state_;
    serial::Handle nextHandle_ = 100;
};

}  // namespace corvina::testing

namespace corvina::testing {

// The code value of every line written, in order; -1 for a line that does
// not decode.
std::vector<std::int64_t> SentCodes(const FakeComm& comm);

}  // namespace corvina::testing
