#include "serial/posix/PosixComm.h"
#include "serial/CommConstants.h"
#include "serial/PortChoicePlatform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace corvina::serial {

namespace {

struct Speed {
    std::uint32_t baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

bool SpeedCode(std::uint32_t baud, speed_t& code) {
    for (const Speed& s : kSpeeds)
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    return false;
}

std::uint32_t BaudOfCode(speed_t code) {
    for (const Speed& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

// Milliseconds left before a deadline, for poll(); -1 waits without end.
int MillisecondsLeft(bool bounded, std::chrono::steady_clock::time_point deadline) {
    if (!bounded) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Bits on the wire for one byte: start bit, data bits, parity, stop bits.
int BitsPerByte(const termios& tio) {
    int bits = 1 + 8;
    switch (tio.c_cflag & CSIZE) {
        case CS5: bits = 1 + 5; break;
        case CS6: bits = 1 + 6; break;
        case CS7: bits = 1 + 7; break;
        default: break;
    }
    if (tio.c_cflag & PARENB) ++bits;
    return bits + ((tio.c_cflag & CSTOPB) ? 2 : 1);
}

// The usual reason for a refused open of a serial device: the user is not in
// the group that owns it (dialout on Debian, uucp elsewhere).
std::string PermissionHint(const std::string& device) {
    struct stat st {};
    std::string group = "dialout";
    if (::stat(device.c_str(), &st) == 0)
        if (const struct group* g = ::getgrgid(st.st_gid); g && st.st_gid != 0) group = g->gr_name;
    return " (is the user in the " + group + " group?)";
}

// A pseudo-terminal or a port without modem lines refuses the modem calls;
// that is no refusal of the line settings.
void SetModemLine(int fd, int line, bool on) {
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

std::string PlatformDeviceOfPort(int port) {
    if (port == 2) return DeviceOfPort2();
    if (port < 1) return {};
    return "/dev/ttyS" + std::to_string(port - 1);
}

CommLayer& PlatformCommLayer() {
    static PosixComm comm;
    return comm;
}

std::unique_ptr<CommLayer> PlatformCommLayerOn(const std::string& device) {
    return std::make_unique<PosixComm>(device);
}

bool PosixComm::Fail(CommError::Kind kind, const std::string& device, int error, std::string reason) {
    if (reason.empty()) reason = std::strerror(error);
    lastError_ = CommError{kind, device, std::move(reason), error};
    return false;
}

bool PosixComm::FailWithErrno(const Port& port) {
    return Fail(CommError::Kind::Failed, port.device, errno);
}

// Every call starts here (or in Open), with no error yet.
PosixComm::Port* PosixComm::Find(Handle port) {
    lastError_ = {};
    auto it = ports_.find(port);
    if (it == ports_.end()) {
        Fail(CommError::Kind::Failed, {}, EBADF, "the port is not open");
        return nullptr;
    }
    return &it->second;
}

Handle PosixComm::Open(const std::string& name) {
    lastError_ = {};
    const int number = PortNumberOfName(name);
    const std::string device = number == 2 && !port2Device_.empty() ? port2Device_ : PlatformDeviceOfPort(number);
    if (device.empty()) {
        Fail(CommError::Kind::Missing, name.substr(0, name.find(':')), 0, "no such port");
        return kInvalidHandle;
    }
    // Non-blocking only for the open itself, which would otherwise wait for
    // a carrier on some ports.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
            case ENOENT:
            case ENODEV:
            case ENXIO: Fail(CommError::Kind::Missing, device, error); break;
            case EACCES:
            case EPERM:
                Fail(CommError::Kind::Denied, device, error, std::strerror(error) + PermissionHint(device));
                break;
            case EBUSY: Fail(CommError::Kind::Busy, device, error, "held by another program"); break;
            case EISDIR: Fail(CommError::Kind::NotSerial, device, error); break;
            default: Fail(CommError::Kind::Failed, device, error); break;
        }
        return kInvalidHandle;
    }
    // Exclusive use: TIOCEXCL keeps other programs out (not root), the lock
    // keeps out every other holder that asks for it, this program included.
    if (!::isatty(fd)) {
        ::close(fd);
        Fail(CommError::Kind::NotSerial, device, ENOTTY, "not a serial port");
        return kInvalidHandle;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            Fail(CommError::Kind::Busy, device, error, "held by another program");
        else
            Fail(CommError::Kind::Failed, device, error);
        return kInvalidHandle;
    }
    ::ioctl(fd, TIOCEXCL);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // Descriptor 0 is a valid descriptor but not a valid handle.
    const Handle handle = fd + 1;
    CommState state;
    state.fBinary = 1;
    ports_[handle] = Port{fd, device, CommTimeouts{}, state, std::make_unique<PosixLineRecord>(fd)};
    return handle;
}

LineGap PosixComm::SinceLineEnd(Handle port) {
    Port* p = Find(port);
    if (!p) return {LineGap::Kind::Unshared, 0};
    return LineRecord(*p->record, [this](const std::string& text) { Notice(text); }).SinceLineEnd();
}

void PosixComm::NoteLineEnd(Handle port) {
    if (Port* p = Find(port)) LineRecord(*p->record, [this](const std::string& text) { Notice(text); }).NoteLineEnd();
}

bool PosixComm::SetTimeouts(Handle port, const CommTimeouts& timeouts) {
    Port* p = Find(port);
    if (!p) return false;
    p->timeouts = timeouts;
    return true;
}

bool PosixComm::GetState(Handle port, CommState& state) {
    Port* p = Find(port);
    if (!p) return false;
    termios tio{};
    if (::tcgetattr(p->fd, &tio) != 0) return FailWithErrno(*p);

    state = p->state;
    state.DCBlength = sizeof(CommState);
    state.BaudRate = BaudOfCode(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
        case CS5: state.ByteSize = 5; break;
        case CS6: state.ByteSize = 6; break;
        case CS7: state.ByteSize = 7; break;
        default: state.ByteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        state.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        state.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        state.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    state.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    state.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    state.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    state.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    state.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    state.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    int lines = 0;
    if (::ioctl(p->fd, TIOCMGET, &lines) == 0) {
        state.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        state.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    return true;
}

bool PosixComm::SetState(Handle port, const CommState& state) {
    Port* p = Find(port);
    if (!p) return false;
    speed_t speed{};
    if (!SpeedCode(state.BaudRate, speed) || state.ByteSize < 5 || state.ByteSize > 8 ||
        state.Parity > SPACEPARITY || state.StopBits == ONE5STOPBITS || state.StopBits > TWOSTOPBITS)
        return Fail(CommError::Kind::Failed, p->device, EINVAL, "these line settings are not supported");
    termios tio{};
    if (::tcgetattr(p->fd, &tio) != 0) return FailWithErrno(*p);

    ::cfmakeraw(&tio);  // binary: no translation of any byte, either way
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[state.ByteSize - 5];
    switch (state.Parity) {
        case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
        case EVENPARITY: tio.c_cflag |= PARENB; break;
        case MARKPARITY: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }
    if (state.Parity != NOPARITY && state.fParity) tio.c_iflag |= INPCK;
    if (state.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
    if (state.fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (state.fOutX) tio.c_iflag |= IXON;
    if (state.fInX) tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(state.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(state.XoffChar);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // A port that cannot give fewer than 8 data bits (a pseudo-terminal, some
    // adapters) refuses the request outright or takes the rest of it.
    const std::string noDataBits = "the port does not take " + std::to_string(state.ByteSize) + " data bits";
    if (::tcsetattr(p->fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        if (error == EINVAL && state.ByteSize != 8)
            return Fail(CommError::Kind::Failed, p->device, error, noDataBits);
        return Fail(CommError::Kind::Failed, p->device, error);
    }

    // tcsetattr succeeds when any part of the request took; check the parts
    // that the line depends on.
    termios set{};
    if (::tcgetattr(p->fd, &set) != 0) return FailWithErrno(*p);
    if ((set.c_cflag & CSIZE) != (tio.c_cflag & CSIZE)) return Fail(CommError::Kind::Failed, p->device, EINVAL, noDataBits);
    if (::cfgetospeed(&set) != speed ||
        (set.c_cflag & (PARENB | PARODD | CSTOPB)) != (tio.c_cflag & (PARENB | PARODD | CSTOPB)))
        return Fail(CommError::Kind::Failed, p->device, EINVAL,
                    "the port does not take " + std::to_string(state.BaudRate) + " baud with these line settings");
    SetModemLine(p->fd, TIOCM_DTR, state.fDtrControl != DTR_CONTROL_DISABLE);
    SetModemLine(p->fd, TIOCM_RTS, state.fRtsControl != RTS_CONTROL_DISABLE);
    p->state = state;
    return true;
}

bool PosixComm::Write(Handle port, const char* data, std::uint32_t size, std::uint32_t& written) {
    written = 0;
    Port* p = Find(port);
    if (!p) return false;
    if (size == 0) return true;

    termios tio{};
    const std::uint32_t baud = ::tcgetattr(p->fd, &tio) == 0 ? BaudOfCode(::cfgetospeed(&tio)) : 0;
    // A byte's time on the wire; 0 where the port does not tell its speed.
    const double secondsPerByte = baud ? BitsPerByte(tio) / static_cast<double>(baud) : 0.0;

    // The total timeout as kernel32 has it, multiplier x bytes + constant,
    // except that a byte is given no more than its time on the wire where
    // that is known: here the driver sends at the line's speed, so a byte
    // that takes longer is held by flow control, and waiting longer for it
    // only keeps the caller.
    using Clock = std::chrono::steady_clock;
    const CommTimeouts& t = p->timeouts;
    double perByteMs = t.WriteTotalTimeoutMultiplier;
    if (baud) perByteMs = std::min(perByteMs, secondsPerByte * 1000.0);
    const double totalMs = perByteMs * size + t.WriteTotalTimeoutConstant;
    const bool bounded = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(static_cast<long long>(totalMs * 1000.0));

    // One write hands the whole line to the driver, which sends it back to
    // back; only a full output buffer makes it take the rest in later parts.
    const int flags = ::fcntl(p->fd, F_GETFL);
    ::fcntl(p->fd, F_SETFL, flags | O_NONBLOCK);
    std::uint32_t accepted = 0;
    int error = 0;
    while (accepted < size) {
        const ssize_t n = ::write(p->fd, data + accepted, size - accepted);
        if (n > 0) {
            accepted += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            error = errno;
            break;
        }
        pollfd ready{p->fd, POLLOUT, 0};
        const int left = MillisecondsLeft(bounded, deadline);
        if (left == 0 || ::poll(&ready, 1, left) == 0) break;
    }
    ::fcntl(p->fd, F_SETFL, flags);

    // The write ends when the bytes have left the port. Sleep through the
    // queue instead of a plain tcdrain, which knows no deadline: a port held
    // up by flow control must still come back within the write timeout.
    int queued = 0;
    while (!error) {
        if (::ioctl(p->fd, TIOCOUTQ, &queued) != 0) queued = 0;
        if (queued <= 0) break;
        const int left = MillisecondsLeft(bounded, deadline);
        if (left == 0) break;
        double nap = queued * secondsPerByte;
        if (bounded) nap = std::min(nap, left / 1000.0);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(nap, 0.0002)));
    }
    queued = std::max(queued, 0);
    if (queued == 0)
        ::tcdrain(p->fd);  // the last bytes in the transmitter
    else
        ::tcflush(p->fd, TCOFLUSH);  // what flow control held back is dropped
    written = accepted - std::min<std::uint32_t>(accepted, static_cast<std::uint32_t>(queued));
    if (error) return Fail(CommError::Kind::Failed, p->device, error);
    if (written < size) lastError_ = CommError::NotDrained(p->device, totalMs / 1000.0);
    return true;
}

bool PosixComm::Read(Handle port, char* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    Port* p = Find(port);
    if (!p) return false;
    using Clock = std::chrono::steady_clock;
    const std::uint64_t totalMs =
        std::uint64_t{p->timeouts.ReadTotalTimeoutMultiplier} * size + p->timeouts.ReadTotalTimeoutConstant;
    const bool bounded = totalMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    while (read < size) {
        pollfd ready{p->fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, MillisecondsLeft(bounded, deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(p->fd, buffer + read, size - read);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        read += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool PosixComm::GetModemStatus(Handle port, std::uint32_t& status) {
    status = 0;
    Port* p = Find(port);
    if (!p) return false;
    int lines = 0;
    if (::ioctl(p->fd, TIOCMGET, &lines) != 0) return FailWithErrno(*p);
    if (lines & TIOCM_CTS) status |= MS_CTS_ON;
    if (lines & TIOCM_DSR) status |= MS_DSR_ON;
    if (lines & TIOCM_RNG) status |= MS_RING_ON;
    if (lines & TIOCM_CAR) status |= MS_RLSD_ON;
    return true;
}

bool PosixComm::Close(Handle port) {
    Port* p = Find(port);
    if (!p) return false;
    // Exclusive mode outlives this descriptor on some ttys; give it back so
    // the next send, which opens the port afresh, is not refused.
    ::ioctl(p->fd, TIOCNXCL);
    const bool closed = ::close(p->fd) == 0;
    ports_.erase(port);
    return closed;
}

}  // namespace corvina::serial
