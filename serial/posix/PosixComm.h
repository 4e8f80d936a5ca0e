#pragma once

#include "serial/CommLayer.h"
#include "serial/posix/PosixLineRecord.h"

#include <map>
#include <memory>
#include <string>

namespace corvina::serial {

// The communications layer over POSIX termios.
class PosixComm final : public CommLayer {
public:
    // port2Device, when given, is what port 2 opens in place of the
    // program's choice.
    explicit PosixComm(std::string port2Device = {}) : port2Device_(std::move(port2Device)) {}

    Handle Open(const std::string& name) override;
    bool SetTimeouts(Handle port, const CommTimeouts& timeouts) override;
    bool GetState(Handle port, CommState& state) override;
    bool SetState(Handle port, const CommState& state) override;
    bool Write(Handle port, const char* data, std::uint32_t size, std::uint32_t& written) override;
    bool Read(Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) override;
    bool GetModemStatus(Handle port, std::uint32_t& status) override;
    bool Close(Handle port) override;
    CommError LastError() const override { return lastError_; }
    LineGap SinceLineEnd(Handle port) override;
    void NoteLineEnd(Handle port) override;

private:
    struct Port {
        int fd;
        std::string device;
        CommTimeouts timeouts;
        CommState state;  // keeps the fields that termios has no place for
        std::unique_ptr<PosixLineRecord> record;
    };
    Port* Find(Handle port);
    // Keeps why a call failed; with the system's words for errno when no
    // reason is given. Returns false, for the failing call to return.
    bool Fail(CommError::Kind kind, const std::string& device, int error, std::string reason = {});
    bool FailWithErrno(const Port& port);

    std::string port2Device_;
    std::map<Handle, Port> ports_;
    CommError lastError_;
};

}  // namespace corvina::serial
