/*
 * Creates a pseudo-terminal pair, points a symbolic link at its slave side and records what is
 * written there. One thread reads the master, stamps each chunk with its time and appends it under
 * the mutex. Callers get a copy of that list and decode the copy, so decoding does not hold the
 * reader up. The slave descriptor kept here also serves to read and change the line's settings.
 */
#include "tests/support/PtyPort.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace corvina::testing {

namespace {
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

PtyPort::PtyPort(std::string linkPath) : link_(std::move(linkPath)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("posix_openpt");
    device_ = ::ptsname(master_);
    // With no slave open, the master would report a hang-up and the poll in ReadLoop would return
    // at once, over and over. O_NOCTTY keeps the device from becoming the test's controlling
    // terminal.
    slaveKeeper_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0) Fail("open " + device_);
    // Raw from the start, so nothing is translated even before the program
    // under test sets the line up.
    termios tio{};
    ::tcgetattr(slaveKeeper_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveKeeper_, TCSANOW, &tio);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) Fail("pipe");
    RestoreLink();
    // Started last, as the thread uses the master and the stop pipe. A Fail after this point would
    // also destroy a joinable thread, which terminates the program.
    reader_ = std::thread([this] { ReadLoop(); });
}

PtyPort::~PtyPort() {
    // The byte wakes the reader from a poll without timeout. The descriptors are closed only after
    // the join, since the thread still uses them until then.
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    if (reader_.joinable()) reader_.join();
    RemoveLink();
    for (int fd : {master_, slaveKeeper_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

void PtyPort::RemoveLink() {
    ::unlink(link_.c_str());
}

void PtyPort::RestoreLink() {
    // The link is made under a second name and renamed over the real one, so an existing link is
    // replaced in one step. symlink refuses a name that exists, hence the unlink of a leftover
    // first.
    const std::string temp = link_ + ".new";
    ::unlink(temp.c_str());
    if (::symlink(device_.c_str(), temp.c_str()) != 0) Fail("symlink " + temp);
    if (::rename(temp.c_str(), link_.c_str()) != 0) Fail("rename to " + link_);
}

void PtyPort::ReadLoop() {
    char buffer[8192];
    pollfd watch[2] = {{master_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watch[1].revents) return;
        if (!(watch[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // Taken before the lock, so that waiting for the mutex does not shift the arrival time.
        const auto now = std::chrono::steady_clock::now();
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        arrivals_.push_back({std::string(buffer, static_cast<std::size_t>(n)), now});
        bytes_ += static_cast<std::size_t>(n);
    }
}

std::vector<Arrival> PtyPort::arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

std::size_t PtyPort::bytesReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

bool PtyPort::TakesDataBits(int bits) const {
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    termios tio{};
    if (bits < 5 || bits > 8 || ::tcgetattr(slaveKeeper_, &tio) != 0) return false;
    const termios before = tio;
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[bits - 5];
    // tcsetattr reports success when it could make any of the changes, so the size is read back
    // and compared. For 7 bits the entry is kSizes[2], CS7. The earlier settings are put back
    // either way.
    const bool taken = ::tcsetattr(slaveKeeper_, TCSANOW, &tio) == 0 && ::tcgetattr(slaveKeeper_, &tio) == 0 &&
                       (tio.c_cflag & CSIZE) == kSizes[bits - 5];
    ::tcsetattr(slaveKeeper_, TCSANOW, &before);
    return taken;
}

int PtyPort::DataBits() const {
    termios tio{};
    if (::tcgetattr(slaveKeeper_, &tio) != 0) return 8;
    switch (tio.c_cflag & CSIZE) {
        case CS5: return 5;
        case CS6: return 6;
        case CS7: return 7;
        default: return 8;
    }
}

std::vector<DecodedLine> PtyPort::lines(std::chrono::milliseconds gap) const {
    return SplitAndDecode(arrivals(), gap, DataBits());
}

std::vector<DecodedLine> PtyPort::WaitForLines(std::size_t n, std::chrono::milliseconds timeout) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        const auto got = arrivals();
        // The 150 ms of quiet exceed the 100 ms gap that separates lines, so the last line is not
        // counted while its bytes may still be coming. At the deadline whatever has arrived is
        // returned, perhaps fewer than n lines.
        const auto quiet = got.empty() || steady_clock::now() - got.back().when > milliseconds(150);
        if ((quiet && SplitAndDecode(got).size() >= n) || steady_clock::now() > deadline)
            return SplitAndDecode(got, milliseconds(100), DataBits());
        std::this_thread::sleep_for(milliseconds(20));
    }
}

void PtyPort::Inject(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("write to pty");
    ::tcdrain(master_);
}

void PtyPort::Hold() {
    termios tio{};
    ::tcgetattr(slaveKeeper_, &tio);
    // Raw mode cleared IXON; without it the XOFF would pass through as ordinary input and hold
    // nothing.
    tio.c_iflag |= IXON;
    ::tcsetattr(slaveKeeper_, TCSANOW, &tio);
    // The line discipline handles what the master writes later, on a kernel
    // worker: a port opened and written to before then would not be held.
    // It handles bytes in order, so once the marker after the XOFF can be
    // read on this side, the line is held.
    constexpr char kMarker = '\x01';
    Inject(std::string("\x13") + kMarker);
    pollfd watch{slaveKeeper_, POLLIN, 0};
    // Input left unread from before is consumed and dropped on the way to the marker.
    for (char got = 0; got != kMarker;) {
        if (::poll(&watch, 1, 5000) <= 0) Fail("the XOFF was not handled");
        if (::read(slaveKeeper_, &got, 1) != 1) Fail("read from pty");
    }
}

void PtyPort::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    arrivals_.clear();
    bytes_ = 0;
}

}  // namespace corvina::testing
