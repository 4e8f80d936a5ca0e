#pragma once

#include "serial/CommLayer.h"

#include <map>
#include <string>

// From windows.h, which stays out of this header.
struct _DCB;
typedef void* HANDLE;

namespace corvina::serial {

// The communications layer over kernel32, used synchronously.
class Win32Comm final : public CommLayer {
public:
    // port2Device, when given, is what port 2 opens in place of the
    // program's choice.
    explicit Win32Comm(std::string port2Device = {}) : port2Device_(std::move(port2Device)) {}
    ~Win32Comm() override;
    Win32Comm(const Win32Comm&) = delete;
    Win32Comm& operator=(const Win32Comm&) = delete;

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
        HANDLE handle;
        std::string device;
        CommTimeouts timeouts;
    };
    Port* FindPort(Handle port);
    // Keeps why a call failed, with kernel32's words for the error code.
    bool Fail(CommError::Kind kind, const std::string& device, unsigned long error, std::string reason = {});

    // A Windows handle is pointer-sized; the serial port class keeps a 32-bit
    // handle in which only values above 0 count as open. Each open port gets
    // the smallest free number from 1 up, as file descriptors do.
    std::string port2Device_;
    std::map<Handle, Port> ports_;
    CommError lastError_;
};

// kernel32's text for an error code, on one line, with its number.
std::string Win32ErrorText(unsigned long error);

// The name to give CreateFileA for a device: "COM10" becomes "\\.\COM10",
// the form that reaches every port (the plain name works only up to COM9).
std::string Win32DeviceName(const std::string& device);

// The device-control block as kernel32 has it and as the comm layer has it.
// Only the record's length differs: each side's is its own size.
void ToDcb(const CommState& state, _DCB& dcb);
CommState FromDcb(const _DCB& dcb);

}  // namespace corvina::serial
