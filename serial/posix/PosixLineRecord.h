#pragma once

#include <optional>
#include <string>

namespace corvina::serial {

// The time at which a line last ended on a serial device, kept in a small
// file that every program of the user finds: in the user's runtime folder
// (runtime/RuntimeFolder.h). Without such a folder, or with a record that is
// not a plain file of the user's, pacing holds only within the program. The
// callers hold the device's lock meanwhile, so no other sender reads or
// writes the record at the same time.
class PosixLineRecord {
public:
    // For the open serial device behind deviceFd.
    explicit PosixLineRecord(int deviceFd);
    ~PosixLineRecord();
    PosixLineRecord(const PosixLineRecord&) = delete;
    PosixLineRecord& operator=(const PosixLineRecord&) = delete;

    // Seconds since the recorded line ended; nothing without a record. A
    // record that cannot be read or lies in the future counts as a line
    // that has just ended (see SinceLineEnd).
    std::optional<double> SecondsSinceLineEnd();
    // Records now as the end of a line.
    void NoteLineEnd();

    // The record's name for a device, from its device number.
    static std::string NameFor(int deviceFd);

private:
    bool Open();

    int deviceFd_;
    int fd_ = -1;
    bool tried_ = false;
};

}  // namespace corvina::serial
