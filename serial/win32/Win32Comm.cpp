/*
 * Drives serial ports through synchronous kernel32 calls and keeps, for each device, a file with
 * the time of its last line. Open turns a port name into a device, takes it exclusively and files
 * it in ports_ under a small number, which the other calls look up through FindPort. FindPort and
 * Open clear lastError_, and Fail fills it, so it speaks of the latest call alone. The timeouts
 * kept by SetTimeouts serve Write later, to say how long it waited. The line times go through a
 * Win32LineRecord built for the one call.
 */
#include "serial/win32/Win32Comm.h"
#include "runtime/RuntimeFolder.h"
#include "serial/LineRecord.h"
#include "serial/PortChoicePlatform.h"

#include "text/win32/ErrorText.h"

#include <windows.h>

#include <cstdlib>

namespace corvina::serial {

std::string PlatformDeviceOfPort(int port) {
    // Port 2 is the one whose device can be chosen; 3 gives "COM3". Numbers below 1 give an empty
    // name, which Open reports as a missing port.
    if (port == 2) return DeviceOfPort2();
    if (port < 1) return {};
    return "COM" + std::to_string(port);
}

CommLayer& PlatformCommLayer() {
    // One layer for the whole process, so callers of this function share its open ports and its
    // last error.
    static Win32Comm comm;
    return comm;
}

// A layer of its own, with separate port numbers and a separate last error. The device given
// stands in for port 2 only.
std::unique_ptr<CommLayer> PlatformCommLayerOn(const std::string& device) {
    return std::make_unique<Win32Comm>(device);
}

std::string Win32DeviceName(const std::string& device) {
    // A name that starts with two backslashes already is a full path and stays as it is. An empty
    // one stays empty, so that Open can tell that there is no device.
    if (device.empty() || device.rfind("\\\\", 0) == 0) return device;
    return "\\\\.\\" + device;
}

void ToDcb(const CommState& s, DCB& d) {
    d.DCBlength = sizeof(DCB);
    d.BaudRate = s.BaudRate;
    // The DCB keeps this flag in a single bit. Assigned directly, a 2 would lose its only set bit
    // and read as off, so each flag is first made 0 or 1.
    d.fBinary = s.fBinary != 0;
    d.fParity = s.fParity != 0;
    d.fOutxCtsFlow = s.fOutxCtsFlow != 0;
    d.fOutxDsrFlow = s.fOutxDsrFlow != 0;
    // A two-bit field with values from 0 to 3; higher bits are cut off, so 5 would become 1.
    d.fDtrControl = s.fDtrControl & 3u;
    d.fDsrSensitivity = s.fDsrSensitivity != 0;
    d.fTXContinueOnXoff = s.fTXContinueOnXoff != 0;
    d.fOutX = s.fOutX != 0;
    d.fInX = s.fInX != 0;
    d.fErrorChar = s.fErrorChar != 0;
    d.fNull = s.fNull != 0;
    d.fRtsControl = s.fRtsControl & 3u;
    d.fAbortOnError = s.fAbortOnError != 0;
    // The mask keeps the 17 bits that the field has.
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

// The way back from ToDcb, field by field. The two have to stay in step: a field missing from
// either would be lost when a caller reads the state, changes one setting and writes it back.
CommState FromDcb(const DCB& d) {
    CommState s;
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

std::string Win32ErrorText(unsigned long error) {
    std::string words = text::SystemErrorText(error);
    if (words.empty()) words = "system error";
    // The number stays in the text even when the system has no words for it: "system error (error
    // 1234)".
    return words + " (error " + std::to_string(error) + ")";
}

Win32Comm::~Win32Comm() {
    // Ports that the caller did not close are released here, as the exclusive hold would otherwise
    // last until the process ends.
    for (const auto& [port, p] : ports_) ::CloseHandle(p.handle);
}

// Returns false so that a failing call can end with "return Fail(...)". The error code comes in as
// an argument, read by the caller before the text is looked up, since that lookup may itself
// change the thread's last error.
bool Win32Comm::Fail(CommError::Kind kind, const std::string& device, unsigned long error, std::string reason) {
    if (reason.empty()) reason = Win32ErrorText(error);
    lastError_ = CommError{kind, device, std::move(reason), static_cast<int>(error)};
    return false;
}

// Every call starts here (or in Open), with no error yet.
Win32Comm::Port* Win32Comm::FindPort(Handle port) {
    // Cleared even when the port turns out to be unknown, in which case Fail sets the new reason
    // right after. The pointer returned is good until the port is erased from ports_.
    lastError_ = {};
    const auto it = ports_.find(port);
    if (it == ports_.end()) {
        Fail(CommError::Kind::Failed, {}, ERROR_INVALID_HANDLE, "the port is not open");
        return nullptr;
    }
    return &it->second;
}

Handle Win32Comm::Open(const std::string& name) {
    lastError_ = {};
    const int number = PortNumberOfName(name);
    // shown is the name that messages and the line record use, device the form that CreateFileA
    // gets. With port2Device_ set to "COM12", port 2 is shown as "COM12" and opened as
    // "\\.\COM12".
    const std::string shown = number == 2 && !port2Device_.empty() ? port2Device_ : PlatformDeviceOfPort(number);
    const std::string device = Win32DeviceName(shown);
    if (device.empty()) {
        // The message names the port without what follows the colon: "COM0:9600" is reported as
        // "COM0". Without a colon the whole name is kept.
        Fail(CommError::Kind::Missing, name.substr(0, name.find(':')), ERROR_FILE_NOT_FOUND, "no such port");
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
    if (handle == INVALID_HANDLE_VALUE) {
        // Read at once, before another system call can replace it.
        const DWORD error = ::GetLastError();
        switch (error) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND: Fail(CommError::Kind::Missing, shown, error); break;
            // What an exclusive port that another program has open answers.
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                Fail(CommError::Kind::Busy, shown, error,
                     "held by another program, or no right to it: " + Win32ErrorText(error));
                break;
            default: Fail(CommError::Kind::Failed, shown, error); break;
        }
        return kInvalidHandle;
    }
    // With 1 and 3 open the next port gets 2. A number comes back into use after Close, so a
    // caller that keeps an old one could reach a different port with it.
    Handle port = 1;
    while (ports_.count(port)) ++port;
    ports_[port] = Port{handle, shown, CommTimeouts{}};
    return port;
}

bool Win32Comm::SetTimeouts(Handle port, const CommTimeouts& t) {
    Port* p = FindPort(port);
    if (!p) return false;
    const HANDLE handle = p->handle;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = t.ReadIntervalTimeout;
    timeouts.ReadTotalTimeoutMultiplier = t.ReadTotalTimeoutMultiplier;
    timeouts.ReadTotalTimeoutConstant = t.ReadTotalTimeoutConstant;
    timeouts.WriteTotalTimeoutMultiplier = t.WriteTotalTimeoutMultiplier;
    timeouts.WriteTotalTimeoutConstant = t.WriteTotalTimeoutConstant;
    if (!::SetCommTimeouts(handle, &timeouts)) return Fail(CommError::Kind::Failed, p->device, ::GetLastError());
    // Kept only once the system has taken them, so that the limit Write reports is the one in
    // force.
    p->timeouts = t;
    return true;
}

bool Win32Comm::GetState(Handle port, CommState& state) {
    Port* p = FindPort(port);
    if (!p) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!::GetCommState(p->handle, &dcb)) return Fail(CommError::Kind::Failed, p->device, ::GetLastError());
    // Written only on success; on failure the caller's state stays as it was.
    state = FromDcb(dcb);
    return true;
}

bool Win32Comm::SetState(Handle port, const CommState& state) {
    Port* p = FindPort(port);
    if (!p) return false;
    DCB dcb{};
    ToDcb(state, dcb);
    // A port that cannot give fewer than 8 data bits refuses them as an
    // invalid parameter, or takes the rest without a word: the line depends
    // on its data bits, so they are read back.
    const std::string noDataBits = "the port does not take " + std::to_string(dcb.ByteSize) + " data bits";
    if (!::SetCommState(p->handle, &dcb)) {
        const DWORD error = ::GetLastError();
        // With 8 data bits asked for, the refusal must be about another setting, so the system's
        // own words are given instead.
        if (error == ERROR_INVALID_PARAMETER && dcb.ByteSize != 8)
            return Fail(CommError::Kind::Failed, p->device, error, noDataBits);
        return Fail(CommError::Kind::Failed, p->device, error);
    }
    DCB set{};
    set.DCBlength = sizeof(set);
    // Only a size that was read back and differs counts as failure. If the reading itself fails,
    // the SetCommState that succeeded stands.
    if (::GetCommState(p->handle, &set) && set.ByteSize != dcb.ByteSize)
        return Fail(CommError::Kind::Failed, p->device, ERROR_INVALID_PARAMETER, noDataBits);
    return true;
}

bool Win32Comm::Write(Handle port, const char* data, std::uint32_t size, std::uint32_t& written) {
    // Set before the port is looked up, so that the caller finds 0 and no stale count if the call
    // fails early.
    written = 0;
    Port* p = FindPort(port);
    if (!p) return false;
    // Comes after the lookup, so an empty write to a port that is not open still fails.
    if (size == 0) return true;
    // On a handle opened without overlapped I/O the call returns when the
    // write is done or its timeout has run out, and the count is final: a
    // timed-out write still succeeds, with fewer bytes than asked.
    DWORD done = 0;
    const BOOL ok = ::WriteFile(p->handle, data, size, &done, nullptr);
    // Passed on before the result is checked, so that a failed write also tells how many bytes it
    // reported.
    written = done;
    if (!ok) return Fail(CommError::Kind::Failed, p->device, ::GetLastError());
    // A short write returns true and still leaves an error in lastError_, so the caller has to
    // look at the count or at LastError. The limit is worked out in seconds: a multiplier of 2 ms,
    // 100 bytes and a constant of 500 ms give (2 * 100 + 500) / 1000 = 0.7. The cast to double
    // keeps the product from wrapping at 32 bits.
    if (done < size) {
        const CommTimeouts& t = p->timeouts;
        lastError_ = CommError::NotDrained(
            p->device, (static_cast<double>(t.WriteTotalTimeoutMultiplier) * size + t.WriteTotalTimeoutConstant) / 1000.0);
    }
    return true;
}

bool Win32Comm::Read(Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    Port* p = FindPort(port);
    if (!p) return false;
    DWORD done = 0;
    // A read whose timeout runs out succeeds too, with fewer bytes than asked or none, so true
    // with a count of 0 means that nothing came in time.
    const BOOL ok = ::ReadFile(p->handle, buffer, size, &done, nullptr);
    read = done;
    if (!ok) return Fail(CommError::Kind::Failed, p->device, ::GetLastError());
    return true;
}

bool Win32Comm::GetModemStatus(Handle port, std::uint32_t& status) {
    status = 0;
    Port* p = FindPort(port);
    if (!p) return false;
    DWORD lines = 0;
    if (!::GetCommModemStatus(p->handle, &lines)) return Fail(CommError::Kind::Failed, p->device, ::GetLastError());
    status = lines;
    return true;
}

bool Win32Comm::Close(Handle port) {
    Port* p = FindPort(port);
    if (!p) return false;
    // Copied first, because erase destroys the Port that p points to.
    const HANDLE handle = p->handle;
    ports_.erase(port);
    return ::CloseHandle(handle) != FALSE;
}

namespace {

// The time of the last line on a device, for all programs of the user: a
// small file in the user's own temporary folder, holding milliseconds since
// the machine started (a clock that every process shares, and that starts
// again from 0 at each start, while the folder keeps its files). The
// exclusive hold on the port keeps other senders away from it meanwhile.
class Win32LineRecord final : public LineRecordFile {
public:
    explicit Win32LineRecord(const std::string& device) {
        const std::string folder = runtime::RuntimeFolderPath();
        std::string name = "corvina-line-";
        // Keeps letters and digits and turns the rest into "_", so that a device path cannot bring
        // separators into the file name: "\\.\COM5" becomes "corvina-line-____COM5", plain "COM5"
        // becomes "corvina-line-COM5".
        for (const char c : device)
            name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
        // Joined without a separator, so the folder has to end in one. Without a folder the path
        // is only a name to show, and usable_ keeps both file operations from using it.
        path_ = folder.empty() ? name : folder + name;
        usable_ = !folder.empty();
    }

    Read ReadText(std::string& text, std::string& problem) override {
        if (!usable_) {
            problem = "no temporary folder";
            return Read::Refused;
        }
        // The reparse flag opens a link itself and not what it points to, so that the attribute
        // check below can see it and refuse it.
        const HANDLE record = ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (record == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            // Only a missing file means that there is no record yet; a missing folder is refused
            // with its error text.
            if (error == ERROR_FILE_NOT_FOUND) return Read::Missing;
            problem = Win32ErrorText(error);
            return Read::Refused;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(record, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            ::CloseHandle(record);
            problem = "no plain file";
            return Read::Refused;
        }
        char buffer[64];
        DWORD n = 0;
        const BOOL ok = ::ReadFile(record, buffer, sizeof buffer, &n, nullptr);
        // Saved before CloseHandle can change it; it has a meaning only if ok is false.
        const DWORD error = ::GetLastError();
        ::CloseHandle(record);
        if (!ok) {
            problem = Win32ErrorText(error);
            return Read::Refused;
        }
        // The length comes from n, since the buffer has no closing zero. At most 64 bytes are
        // taken.
        text.assign(buffer, n);
        return Read::Text;
    }

    bool Replace(const std::string& text, std::string& problem) override {
        if (!usable_) {
            problem = "no temporary folder";
            return false;
        }
        const std::string fresh = path_ + ".new";
        const HANDLE file = ::CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            problem = Win32ErrorText(::GetLastError());
            return false;
        }
        DWORD n = 0;
        // A write that took only part of the text counts as failed, so a cut-off record never
        // replaces the old one.
        const bool written = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
                             n == text.size();
        DWORD error = ::GetLastError();
        ::CloseHandle(file);
        // Until this move succeeds the old record is still in place, and on failure only the new
        // file is deleted.
        if (written && ::MoveFileExA(fresh.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        if (written) error = ::GetLastError();
        ::DeleteFileA(fresh.c_str());
        problem = Win32ErrorText(error);
        return false;
    }

    std::string Path() const override { return path_; }
    // Milliseconds, in step with UnitsPerSecond: a difference of 1500 is 1.5 s.
    std::uint64_t Now() override { return ::GetTickCount64(); }
    double UnitsPerSecond() const override { return 1000.0; }

private:
    std::string path_;
    bool usable_ = false;
};

}  // namespace

LineGap Win32Comm::SinceLineEnd(Handle port) {
    Port* p = FindPort(port);
    // A port that is not open has no device to look up, so the answer is a gap of 0 marked as not
    // shared, with the reason in lastError_.
    if (!p) return {LineGap::Kind::Unshared, 0};
    // Built afresh for each call: the time lives in the file, and the layer itself keeps none
    // between calls.
    Win32LineRecord file(p->device);
    return LineRecord(file, [this](const std::string& text) { Notice(text); }).SinceLineEnd();
}

void Win32Comm::NoteLineEnd(Handle port) {
    // The lookup clears lastError_, so a caller that wants to know how its Write went has to ask
    // LastError before it calls this.
    Port* p = FindPort(port);
    if (!p) return;
    Win32LineRecord file(p->device);
    LineRecord(file, [this](const std::string& text) { Notice(text); }).NoteLineEnd();
}

}  // namespace corvina::serial
