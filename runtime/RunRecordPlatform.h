#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the run record needs of the platform: the record file in the user's
// runtime folder and a lock on it that goes with its holder's process.
// runtime/posix/RunRecordPosix.cpp (flock), runtime/win32/RunRecordWin32.cpp
// (LockFileEx).
namespace corvina::runtime {

// The lock on the record, taken: writes go to the record; destroying it
// empties the record and lets the lock go.
class RecordHold {
public:
    virtual ~RecordHold() = default;
    virtual void Write(const std::string& text) = 0;
};

enum class RecordTake {
    Taken,        // hold is set
    Held,         // another holder has it; text is what it wrote
    Unavailable,  // no folder or record to trust: text says why, naming the path
};
RecordTake TakeRunRecord(std::unique_ptr<RecordHold>& hold, std::string& text);
// True when a holder has the lock, text then what it wrote; takes nothing.
bool RunRecordHeld(std::string& text);

std::int64_t ThisProcess();

}  // namespace corvina::runtime
