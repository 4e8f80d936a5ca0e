#pragma once

#include "tests/support/ScriptedClock.h"
#include "serial/CommLayer.h"
#include "serial/LineRecord.h"
#include "tests/support/LineDecoder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvina::testing {

// The record of the last line as a file in memory, counted in microseconds
// of the scripted clock: what lies at its name, and what it holds.
class FakeLineRecordFile final : public serial::LineRecordFile {
public:
    enum class Entry { Missing, File, OthersFile, Link, Fifo, Folder };
    explicit FakeLineRecordFile(ScriptedClock& clock) : clock_(clock) {}

    Read ReadText(std::string& text, std::string& problem) override;
    bool Replace(const std::string& text, std::string& problem) override;
    std::string Path() const override { return "/run/user/1000/corvina-line-4-65"; }
    std::uint64_t Now() override { return static_cast<std::uint64_t>(clock_.Now() * 1e6); }
    double UnitsPerSecond() const override { return 1e6; }
    std::string Unshared() const override { return unshared; }

    Entry entry = Entry::Missing;
    std::string text;      // of a File
    std::string unshared;  // the folder is a fallback, so named
    bool noFolder = false; // nothing can be read or made
    int replaced = 0;

private:
    ScriptedClock& clock_;
};

// A communications layer that keeps what is done to it. With a scripted
// clock a write takes the time its bytes need at the set baud rate, so the
// times of a write's start and end are those of the line on the wire.
class FakeComm final : public serial::CommLayer {
public:
    explicit FakeComm(corvina::testing::ScriptedClock* clock = nullptr) : clock_(clock) {}

    struct Written {
        std::string bytes;
        double start = 0;
        double end = 0;
        int dataBits = 8;  // the line's at the time
    };

    serial::Handle Open(const std::string& name) override;
    bool SetTimeouts(serial::Handle port, const serial::CommTimeouts& timeouts) override;
    bool GetState(serial::Handle port, serial::CommState& state) override;
    bool SetState(serial::Handle port, const serial::CommState& state) override;
    bool Write(serial::Handle port, const char* data, std::uint32_t size, std::uint32_t& written) override;
    bool Read(serial::Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) override;
    bool GetModemStatus(serial::Handle port, std::uint32_t& status) override;
    bool Close(serial::Handle port) override;
    serial::CommError LastError() const override { return lastError_; }
    serial::LineGap SinceLineEnd(serial::Handle port) override;
    void NoteLineEnd(serial::Handle port) override;

    // What to do
    bool portPresent = true;    // false: every open fails
    int failOpens = 0;          // so many opens fail before one succeeds
    bool refuseState = false;   // SetState fails
    int shortBy = 0;            // each write leaves this many bytes unwritten
    std::string incoming;       // bytes waiting to be read
    std::uint32_t modemStatus = 0;
    serial::CommState initialState;  // what GetState reports of a fresh port
    // The reasons the layer gives for a failed open, a refused state and a
    // short write.
    serial::CommError openError{serial::CommError::Kind::Missing, "/dev/ttyFAKE", "No such file or directory", 2};
    serial::CommError stateError{serial::CommError::Kind::Failed, "/dev/ttyFAKE", "Invalid argument", 22};
    serial::CommError writeError{serial::CommError::Kind::NotDrained, "/dev/ttyFAKE",
                                 "the line did not drain within 5.2 s (flow control?)", 0};
    // The scripted time at which a line last ended on the device, shared by
    // every "program" that uses this layer; a test sets it to stand for
    // another program's line.
    std::optional<double> lineEndedAt;
    // When set, the record is this file, under the layer's rules for it, in
    // place of lineEndedAt.
    FakeLineRecordFile* recordFile = nullptr;
    // Runs at the start of every open, to pull the port out or put it back
    // at a given attempt.
    std::function<void()> beforeOpen;
    // Runs inside every write, while its line is on the wire.
    std::function<void()> duringWrite;

    // What was done
    std::vector<std::string> openedNames;
    int openAttempts = 0;
    int closes = 0;
    std::vector<Written> writes;
    std::vector<serial::CommState> statesSet;
    std::vector<serial::CommTimeouts> timeoutsSet;
    serial::Handle openHandle = 0;  // the handle open now, 0 when none

    // Every line written, in order, as the deck would read it.
    std::vector<DecodedLine> lines() const;

private:
    bool Fail(const serial::CommError& why);

    ScriptedClock* clock_;
    serial::CommError lastError_;
    serial::CommState state_;
    serial::Handle nextHandle_ = 100;
};

// Runs action as the first event handled, on the clock's scripted time, once
// comm has written `lines` lines: as the user's click would come in the
// first wait that handles events after that code.
void AfterLines(ScriptedClock& clock, const FakeComm& comm, std::size_t lines, std::function<void()> action);

}  // namespace corvina::testing
