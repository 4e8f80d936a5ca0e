/*
 * Declares a communications layer that stands each open port for a handle, keyed in one map to its
 * file descriptor, timeouts and last known line state.
 */
#pragma once

#include "serial/CommLayer.h"

#include <map>
#include <string>

namespace corvina::serial {

// The communications layer over POSIX termios.
class PosixComm final : public CommLayer {
public:
    Handle Open(const std::string& name) override;
    bool SetTimeouts(Handle port, const CommTimeouts& timeouts) override;
    bool GetState(Handle port, CommState& state) override;
    bool SetState(Handle port, const CommState& state) override;
    bool Write(Handle port, const char* data, std::uint32_t size, std::uint32_t& written) override;
    bool Read(Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) override;
    bool GetModemStatus(Handle port, std::uint32_t& status) override;
    bool Close(Handle port) override;

private:
    struct Port {
        int fd;
        CommTimeouts timeouts;
        CommState state;  // keeps the fields that termios has no place for
    };
    Port* Find(Handle port);

    // A std::map leaves a pointer to one Port valid while other entries come and go; it dangles
    // once that Port's own entry is erased.
    std::map<Handle, Port> ports_;
};

}  // namespace corvina::serial
