/*
 * Plays a serial port in memory with one open handle at a time; calls with another handle, or with
 * 0, are turned away. Open loads initialState, SetState replaces it, and Write takes the baud rate
 * and byte size from it to move the scripted clock. The end of a line is kept in recordFile if
 * there is one, else in lineEndedAt.
 */
#include "tests/support/FakeComm.h"

#include <algorithm>

namespace corvina::testing {

bool FakeComm::Fail(const serial::CommError& why) {
    lastError_ = why;
    return false;
}

serial::Handle FakeComm::Open(const std::string& name) {
    ++openAttempts;
    openedNames.push_back(name);
    lastError_ = {};
    // Runs before portPresent is looked at, so a change the hook makes counts for this same
    // attempt.
    if (beforeOpen) beforeOpen();
    if (!portPresent) {
        Fail(openError);
        return serial::kInvalidHandle;
    }
    // With failOpens at 2 and no handle out, two attempts report Busy and the third succeeds.
    // Attempts while the port is absent do not use up the count.
    if (openHandle != 0 || failOpens > 0) {
        if (failOpens > 0) --failOpens;
        Fail({serial::CommError::Kind::Busy, "/dev/ttyFAKE", "held by another program", 11});
        return serial::kInvalidHandle;
    }
    openHandle = nextHandle_++;
    state_ = initialState;
    return openHandle;
}

bool FakeComm::SetTimeouts(serial::Handle port, const serial::CommTimeouts& timeouts) {
    if (port != openHandle || port == 0) return false;
    timeoutsSet.push_back(timeouts);
    return true;
}

bool FakeComm::GetState(serial::Handle port, serial::CommState& state) {
    if (port != openHandle || port == 0) return false;
    state = state_;
    return true;
}

bool FakeComm::SetState(serial::Handle port, const serial::CommState& state) {
    lastError_ = {};
    if (port != openHandle || port == 0) return false;
    if (refuseState) return Fail(stateError);
    statesSet.push_back(state);
    state_ = state;
    return true;
}

bool FakeComm::Write(serial::Handle port, const char* data, std::uint32_t size, std::uint32_t& written) {
    written = 0;
    if (port != openHandle || port == 0) return false;
    // The cap keeps the unsigned subtraction from wrapping: of 10 bytes, shortBy 3 leaves 7
    // written and shortBy 20 leaves 0.
    written = size - std::min<std::uint32_t>(size, static_cast<std::uint32_t>(shortBy));
    const int dataBits = state_.ByteSize ? state_.ByteSize : 8;
    Written w{std::string(data, written), clock_ ? clock_->Now() : 0, 0, dataBits};
    if (duringWrite) duringWrite();
    // Start, data and stop bits at 115200 baud and 8 data bits make about 87 microseconds a byte.
    // The full size is charged even when shortBy cuts the write.
    if (clock_ && state_.BaudRate) clock_->Advance(size * (1.0 + dataBits + 1) / state_.BaudRate);
    w.end = clock_ ? clock_->Now() : 0;
    writes.push_back(std::move(w));
    // A short write still returns true; the caller learns of it from written and LastError.
    lastError_ = written < size ? writeError : serial::CommError{};
    return true;
}

serial::LineGap FakeComm::SinceLineEnd(serial::Handle port) {
    if (port != openHandle || port == 0) return {serial::LineGap::Kind::Unshared, 0};
    if (recordFile) return serial::LineRecord(*recordFile, [this](const std::string& t) { Notice(t); }).SinceLineEnd();
    if (!clock_ || !lineEndedAt) return {};
    return {serial::LineGap::Kind::Since, clock_->Now() - *lineEndedAt};
}

void FakeComm::NoteLineEnd(serial::Handle port) {
    if (port != openHandle || port == 0) return;
    if (recordFile)
        serial::LineRecord(*recordFile, [this](const std::string& t) { Notice(t); }).NoteLineEnd();
    else if (clock_)
        lineEndedAt = clock_->Now();
}

serial::LineRecordFile::Read FakeLineRecordFile::ReadText(std::string& out, std::string& problem) {
    if (noFolder) {
        problem = "no runtime folder of the user's alone";
        return Read::Refused;
    }
    switch (entry) {
        case Entry::Missing: return Read::Missing;
        case Entry::File: out = text; return Read::Text;
        case Entry::OthersFile: problem = "another user's file"; return Read::Refused;
        case Entry::Link: problem = "a link"; return Read::Refused;
        case Entry::Fifo: problem = "no plain file"; return Read::Refused;
        case Entry::Folder: problem = "a folder"; return Read::Refused;
    }
    return Read::Missing;
}

bool FakeLineRecordFile::Replace(const std::string& with, std::string& problem) {
    // Only a folder resists: a link or another user's file gives way and the entry becomes a File.
    if (noFolder || entry == Entry::Folder) {
        problem = noFolder ? "no runtime folder of the user's alone" : "a folder, which is not replaced";
        return false;
    }
    entry = Entry::File;
    text = with;
    ++replaced;
    return true;
}

bool FakeComm::Read(serial::Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    if (port != openHandle || port == 0) return false;
    // Empty input is a successful read of 0 bytes. What is handed over is erased, so the next read
    // goes on from there.
    read = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(incoming.size()));
    std::copy_n(incoming.begin(), read, buffer);
    incoming.erase(0, read);
    return true;
}

bool FakeComm::GetModemStatus(serial::Handle port, std::uint32_t& status) {
    if (port != openHandle || port == 0) return false;
    status = modemStatus;
    return true;
}

bool FakeComm::Close(serial::Handle port) {
    if (port != openHandle || port == 0) return false;
    ++closes;
    openHandle = 0;
    return true;
}

std::vector<DecodedLine> FakeComm::lines() const {
    std::vector<DecodedLine> decoded;
    for (const Written& w : writes) decoded.push_back(DecodeLine(w.bytes, w.dataBits));
    return decoded;
}

void AfterLines(ScriptedClock& clock, const FakeComm& comm, std::size_t lines,
                std::function<void()> action) {
    // Looks again every scripted millisecond; events are handled no more often
    // than that anyway.
    clock.At(clock.Now() + 0.001, [&clock, &comm, lines, action = std::move(action)]() mutable {
        // Each look that comes too early schedules a new one and passes action on, so it runs
        // once. The clock and comm are held by reference and must outlive the pending event.
        if (comm.writes.size() >= lines) action();
        else AfterLines(clock, comm, lines, std::move(action));
    });
}

}  // namespace corvina::testing
