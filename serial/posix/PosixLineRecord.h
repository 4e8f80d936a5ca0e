#pragma once

#include "serial/LineRecord.h"

#include <cstdint>
#include <string>

namespace corvina::serial {

// The record of a device's last line as a small file that every program of
// the user finds: in the user's runtime folder (runtime/RuntimeFolder.h).
// The callers hold the device's lock meanwhile, so no other sender reads or
// writes it at the same time. It is read without following a link and
// replaced by renaming a new file over it, so nothing planted in its place (a
// link, a FIFO, another's file) is ever written through.
class PosixLineRecord final : public LineRecordFile {
public:
    // For the open serial device behind deviceFd.
    explicit PosixLineRecord(int deviceFd);
    ~PosixLineRecord() override;
    PosixLineRecord(const PosixLineRecord&) = delete;
    PosixLineRecord& operator=(const PosixLineRecord&) = delete;

    Read ReadText(std::string& text, std::string& problem) override;
    bool Replace(const std::string& text, std::string& problem) override;
    std::string Path() const override { return path_; }
    std::uint64_t Now() override;
    double UnitsPerSecond() const override { return 1e9; }
    std::string Unshared() const override { return unshared_; }

    // The record's name for a device, from its device number.
    static std::string NameFor(int deviceFd);

private:
    int folder_ = -1;
    std::string name_;
    std::string path_;
    std::string unshared_;
    std::string noFolder_;  // why there is no record at all
};

}  // namespace corvina::serial
