/*
 * Carries out the communications layer with blocking Win32 calls. Open turns a port name into a
 * number, then a device name, then a Win32 handle, and files that under a small number of its own.
 * The other calls take that number and look the handle up first, so an unknown number fails before
 * the device is touched. Settings travel between CommState and the system's DCB through a pair of
 * field-by-field converters. Failures are told by the return value, with the reason left in the
 * thread's last error.
 */
#include "serial/Win32Comm.h"

#include "serial/Win32Api.h"

#ifndef CORVINA_COM2_DEVICE
// A definition made ahead of this one wins, so a build can put port 2 on another device.
#define CORVINA_COM2_DEVICE "COM2"
#endif

namespace corvina::serial {

std::string PlatformDeviceOfPort(int port) {
    if (port == 2) return CORVINA_COM2_DEVICE;
    // The empty name makes Open fail with ERROR_FILE_NOT_FOUND.
    if (port < 1) return {};
    return "COM" + std::to_string(port);
}

CommLayer& PlatformCommLayer() {
    static Win32Comm comm;
    return comm;
}

// CreateFile finds COM10 and above only under the device prefix, which suits the lower ports as
// well: "COM12" becomes "\\.\COM12". A name that already starts with two backslashes stays as it
// is, and an empty one stays empty so that Open can still tell it.
std::string Win32DeviceName(const std::string& device) {
    if (device.empty() || device.rfind("\\\\", 0) == 0) return device;
    return "\\\\.\\" + device;
}

// The flags are single bits in the DCB, and assigning a number to one keeps just its lowest bit: 2
// would turn into 0. Comparing with 0 first makes any nonzero value count as set.
void ToDcb(const CommState& s, DCB& d) {
    d.DCBlength = sizeof(DCB);
    d.BaudRate = s.BaudRate;
    d.fBinary = s.fBinary != 0;
    d.fParity = s.fParity != 0;
    d.fOutxCtsFlow = s.fOutxCtsFlow != 0;
    d.fOutxDsrFlow = s.fOutxDsrFlow != 0;
    // A two-bit field: the mask keeps values 0 to 3, so 5 would go in as 1.
    d.fDtrControl = s.fDtrControl & 3u;
    d.fDsrSensitivity = s.fDsrSensitivity != 0;
    d.fTXContinueOnXoff = s.fTXContinueOnXoff != 0;
    d.fOutX = s.fOutX != 0;
    d.fInX = s.fInX != 0;
    d.fErrorChar = s.fErrorChar != 0;
    d.fNull = s.fNull != 0;
    d.fRtsControl = s.fRtsControl & 3u;
    d.fAbortOnError = s.fAbortOnError != 0;
    d.fDummy2 = s.fDummy2 & 0x1FFFFu;
    d.wReserved = s.wReserved;
    d.XonLim = s.XonLim;
    d.XoffLim = s.XoffLim;
    d.ByteSize = s.ByteSize;
    d.Parity = s.Parity;
    d.StopBits = s.StopBits;
    d.XonChar = s.XonChar;
    d.XoffChar = s.XoffChar;
    d.ErrorChar = s.ErrorChar;
    d.EofChar = s.EofChar;
    d.EvtChar = s.EvtChar;
    d.wReserved1 = s.wReserved1;
}

CommState FromDcb(const DCB& d) {
    CommState s;
    // The length is that of the struct being filled, not the one the DCB carries.
    s.DCBlength = sizeof(CommState);
    s.BaudRate = d.BaudRate;
    s.fBinary = d.fBinary;
    s.fParity = d.fParity;
    s.fOutxCtsFlow = d.fOutxCtsFlow;
    s.fOutxDsrFlow = d.fOutxDsrFlow;
    s.fDtrControl = d.fDtrControl;
    s.fDsrSensitivity = d.fDsrSensitivity;
    s.fTXContinueOnXoff = d.fTXContinueOnXoff;
    s.fOutX = d.fOutX;
    s.fInX = d.fInX;
    s.fErrorChar = d.fErrorChar;
    s.fNull = d.fNull;
    s.fRtsControl = d.fRtsControl;
    s.fAbortOnError = d.fAbortOnError;
    s.fDummy2 = d.fDummy2;
    s.wReserved = d.wReserved;
    s.XonLim = d.XonLim;
    s.XoffLim = d.XoffLim;
    s.ByteSize = d.ByteSize;
    s.Parity = d.Parity;
    s.StopBits = d.StopBits;
    s.XonChar = d.XonChar;
    s.XoffChar = d.XoffChar;
    s.ErrorChar = d.ErrorChar;
    s.EofChar = d.EofChar;
    s.EvtChar = d.EvtChar;
    s.wReserved1 = d.wReserved1;
    return s;
}

// Closes the ports that were never given to Close.
Win32Comm::~Win32Comm() {
    for (const auto& [port, handle] : ports_) ::CloseHandle(handle);
}

// Null can stand for "not open" because Open never stores a failed handle.
HANDLE Win32Comm::Find(Handle port) {
    const auto it = ports_.find(port);
    if (it == ports_.end()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

Handle Win32Comm::Open(const std::string& name) {
    const std::string device = Win32DeviceName(PlatformDeviceOfPort(PortNumberOfName(name)));
    if (device.empty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return kInvalidHandle;
    }
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof(security);
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = FALSE;
    // Share mode 0: nobody else, in this program or another, may hold the
    // port meanwhile. Flags 0: no overlapped I/O, every call completes
    // before it returns.
    const HANDLE handle = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &security,
                                        OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
    // Takes the lowest free number: with 1 and 3 open the next port gets 2. A closed port's number
    // is therefore given out again.
    Handle port = 1;
    while (ports_.count(port)) ++port;
    ports_[port] = handle;
    return port;
}

bool Win32Comm::SetTimeouts(Handle port, const CommTimeouts& t) {
    const HANDLE handle = Find(port);
    if (!handle) return false;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = t.ReadIntervalTimeout;
    timeouts.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
    timeouts.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
    timeouts.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
    timeouts.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
    return ::SetCommTimeouts(handle, &timeouts) != FALSE;
}

bool Win32Comm::GetState(Handle port, CommState& state) {
    const HANDLE handle = Find(port);
    if (!handle) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(handle, &dcb)) return false;
    // Reached only on success, so a failed call leaves the caller's state as it was.
    state = FromDcb(dcb);
    return true;
}

bool Win32Comm::SetState(Handle port, const CommState& state) {
    const HANDLE handle = Find(port);
    if (!handle) return false;
    DCB dcb{};
    ToDcb(state, dcb);
    return ::SetCommState(handle, &dcb) != FALSE;
}

bool Win32Comm::Write(Handle port, const char* data, std::uint32_t size, std::uint32_t& written) {
    written = 0;
    const HANDLE handle = Find(port);
    if (!handle) return false;
    // Comes after the lookup, so an empty write to an unknown port still fails.
    if (size == 0) return true;
    // On a handle opened without overlapped I/O the call returns when the
    // write is done or its timeout has run out, and the count is final: a
    // timed-out write still succeeds, with fewer bytes than asked.
    DWORD done = 0;
    const BOOL ok = ::WriteFile(handle, data, size, &done, nullptr);
    // Passed on even when the call failed, so the caller learns of bytes that went out before the
    // error.
    written = done;
    return ok != FALSE;
}

bool Win32Comm::Read(Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    const HANDLE handle = Find(port);
    if (!handle) return false;
    DWORD done = 0;
    // A read that times out also succeeds, with fewer bytes than asked or none; callers must go by
    // the count.
    const BOOL ok = ::ReadFile(handle, buffer, size, &done, nullptr);
    read = done;
    return ok != FALSE;
}

bool Win32Comm::GetModemStatus(Handle port, std::uint32_t& status) {
    status = 0;
    const HANDLE handle = Find(port);
    if (!handle) return false;
    DWORD lines = 0;
    if (!::GetCommModemStatus(handle, &lines)) return false;
    status = lines;
    return true;
}

bool Win32Comm::Close(Handle port) {
    const HANDLE handle = Find(port);
    if (!handle) return false;
    // Forgotten before it is closed, so the destructor cannot close the same handle again, even if
    // this close fails.
    ports_.erase(port);
    return ::CloseHandle(handle) != FALSE;
}

}  // namespace corvina::serial
