#pragma once

#include "serial/CommLayer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvina::serial {

// The file that keeps the time of a device's last line, as the platform
// reaches it: serial/posix/PosixLineRecord.cpp, serial/win32/Win32Comm.cpp,
// and the tests' file in memory.
class LineRecordFile {
public:
    virtual ~LineRecordFile() = default;

    enum class Read {
        Missing,  // no record yet
        Text,     // text holds what the record says
        Refused,  // there is something, but no plain file of the user's to trust: why in problem
    };
    virtual Read ReadText(std::string& text, std::string& problem) = 0;
    // Puts a record with this text in place of whatever is there, in one
    // step; false, with why in problem, when it cannot.
    virtual bool Replace(const std::string& text, std::string& problem) = 0;
    // The record's path, for the log.
    virtual std::string Path() const = 0;
    // The clock that the records count in, shared by every process of the
    // machine, and its units a second.
    virtual std::uint64_t Now() = 0;
    virtual double UnitsPerSecond() const = 0;
    // Why the user's other programs may not find this record even when it
    // works (the folder it is in is a fallback); empty when they do.
    virtual std::string Unshared() const { return {}; }
};

// The rules of the shared record of the last line. No record holds a send
// up: one that cannot be read, does not parse, is no plain file of the
// user's, or names a time ahead of now (from an earlier start of the
// machine, whose clock began again) counts as a line that has just ended
// and is replaced at once by one that says so; the next look reads the good
// one. Where there is no record to share at all, pacing fails safe: the
// sender waits the whole gap (LineGap::Kind::Unshared), never none.
class LineRecord {
public:
    // notice: told why a record was replaced or cannot be used (the
    // services log it); may be empty.
    LineRecord(LineRecordFile& file, std::function<void(const std::string&)> notice)
        : file_(file), notice_(std::move(notice)) {}

    LineGap SinceLineEnd();
    void NoteLineEnd();

private:
    void Notice(const std::string& text) {
        if (notice_) notice_(text);
    }
    LineGap CannotUse(const std::string& why);

    LineRecordFile& file_;
    std::function<void(const std::string&)> notice_;
};

}  // namespace corvina::serial
