#pragma once

#include <string>

namespace corvina::desktop {

// A lock file that only a running process can hold: the system's own lock on
// the open file, which ends with the process however it ends. What the file
// holds means nothing, so an empty or garbled file, or one naming a process
// that is gone or some other program's, never keeps a later start out.
class InstanceLock {
public:
    enum class Result {
        Taken,    // this process holds it now
        Held,     // a running process holds it
        Failed,   // no lock can be had here (see Error)
    };

    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once, without waiting, to hold the file `name` in the folder
    // open as `folder`, making the file when missing.
    Result Take(int folder, const std::string& name);
    // Removes the file and lets it go; nothing when not held.
    void Release();

    bool held() const { return file_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int folder_ = -1;
    int file_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace corvina::desktop
