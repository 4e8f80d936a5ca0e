#include "tests/support/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "serial/posix/PosixComm.h"
#include "serial/clsCommHandler.h"
#include "tests/support/DecimalCommaLocale.h"
#include "tests/support/PortTestFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::DecimalCommaLocale;
using corvina::testing::MessageRecorder;
using corvina::testing::PointerRecorder;
using corvina::testing::ScriptedClock;
using corvina::testing::ScopedVariable;
using corvina::ir::modSonyIR;
using corvina::serial::clsCommHandler;
using corvina::serial::CommError;
using corvina::serial::PosixComm;
using corvina::serial::LineGap;
using corvina::serial::LineRecord;
using corvina::serial::PosixLineRecord;
using corvina::testing::PortTest;
using corvina::testing::RealTimeDesktop;
using corvina::testing::TempDir;

const std::string kCom2 = CORVINA_COM2_DEVICE;

termios LineSettings(const std::string& device) {
    termios tio{};
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    return tio;
}

TEST_F(PortTest, CodesSentReadBackExactlyAndPaced) {
    RealTimeDesktop desktop;
    corvina::serial::PosixComm comm;
    modSonyIR ir(desktop.services(), comm);
    const std::vector<std::int64_t> codes = {500015042, 1301850040, 500016018};
    for (const auto code : codes) ir.SendCode(static_cast<std::int32_t>(code));
    // A title as the deck gets it: transliterated, a tab as a blank, and
    // what has no ASCII form as "?".
    ir.SendText("\u00C5\t\u20AC");
    const auto lines = pty->WaitForLines(6, seconds(10));
    EXPECT_TRUE(desktop.messages.texts.empty());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(corvina::testing::SentCodes(lines),
              (std::vector<std::int64_t>{500015042, 1301850040, 500016018, 1303130065, 1303130032, 1303130063}));
    for (const auto& line : lines) EXPECT_EQ(line.bytes.size(), 2212u);
    for (const double gap : corvina::testing::Gaps(lines)) EXPECT_GE(gap, 0.45);
}

// The 38.4 kHz line: the port set to 7 data bits and its codes read back as
// 9-bit bytes; or, on a port that will not give 7 data bits, a refusal that
// says so and sends nothing.
TEST_F(PortTest, TheSevenBitLineSetsCs7OrSaysThePortRefusesIt) {
    const bool takes = pty->TakesDataBits(7);
    RealTimeDesktop desktop;
    corvina::serial::PosixComm comm;
    modSonyIR ir(desktop.services(), comm);
    ir.UseLine(corvina::serial::kLine38k);
    ir.SendCode(500015042);
    if (!takes) {
        ASSERT_EQ(desktop.messages.texts.size(), 1u);
        EXPECT_EQ(desktop.messages.texts[0], "Cannot set comm state\n" + kCom2 + ": the port does not take 7 data bits");
        // And again: the refusal is the same whatever the port was left at.
        ir.SendCode(500015042);
        ASSERT_EQ(desktop.messages.texts.size(), 2u);
        EXPECT_EQ(desktop.messages.texts.back(), desktop.messages.texts[0]);
        EXPECT_EQ(pty->bytesReceived(), 0u);
        EXPECT_FALSE(desktop.pointer.busy());
        return;  // nothing more to see on this system's pseudo-terminals
    }
    ir.SendCode(1301850040);
    const auto lines = pty->WaitForLines(2, seconds(10));
    EXPECT_TRUE(desktop.messages.texts.empty());
    EXPECT_EQ(corvina::testing::SentCodes(lines), (std::vector<std::int64_t>{500015042, 1301850040}));
    for (const auto& line : lines) EXPECT_EQ(line.bytes.size(), 2528u);
    const termios tio = LineSettings(pty->devicePath());
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    clsCommHandler port(comm);
    ASSERT_TRUE(port.OpenPort(2));
    EXPECT_EQ(port.GetCommStatus().rfind("115200,0,7,0", 0), 0u);
}

TEST_F(PortTest, TheLineIsSetUpAndCtsFlowKeptAsItWas) {
    const std::string device = pty->devicePath();
    for (const bool cts : {false, true}) {
        SCOPED_TRACE(cts);
        {
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            termios tio{};
            ::tcgetattr(fd, &tio);
            if (cts)
                tio.c_cflag |= CRTSCTS;
            else
                tio.c_cflag &= ~CRTSCTS;
            ::tcsetattr(fd, TCSANOW, &tio);
            ::close(fd);
        }
        clsCommHandler port(corvina::serial::PlatformCommLayer());
        ASSERT_TRUE(port.OpenPort(2));
        ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
        // A pseudo-terminal has no modem lines to report.
        EXPECT_EQ(port.GetCommStatus(), "115200,0,8,0Cannot get Comm Status.");
        const termios tio = LineSettings(device);
        EXPECT_EQ(cfgetospeed(&tio), B115200);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
        EXPECT_EQ(static_cast<bool>(tio.c_cflag & CRTSCTS), cts);
        EXPECT_TRUE(tio.c_iflag & IXON);
        EXPECT_TRUE(tio.c_iflag & IXOFF);
        EXPECT_EQ(tio.c_cc[VSTART], 17);
        EXPECT_EQ(tio.c_cc[VSTOP], 19);
        EXPECT_FALSE(tio.c_oflag & OPOST);  // bytes go out untranslated
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
    }
}

TEST_F(PortTest, ASecondHolderCannotOpenThePort) {
    corvina::serial::PosixComm other;  // another program's view of the port
    clsCommHandler first(corvina::serial::PlatformCommLayer());
    clsCommHandler second(corvina::serial::PlatformCommLayer());
    clsCommHandler elsewhere(other);
    ASSERT_TRUE(first.OpenPort(2));
    EXPECT_FALSE(second.OpenPort(2));
    EXPECT_FALSE(elsewhere.OpenPort(2));
    EXPECT_EQ(elsewhere.LastError().kind, CommError::Kind::Busy);
    EXPECT_EQ(elsewhere.LastError().Text(), kCom2 + ": held by another program");
    second.ClosePort();
    first.ClosePort();
    EXPECT_TRUE(second.OpenPort(2));
}

TEST_F(PortTest, AMissingPortIsReportedAfterTenSecondsAndTheNextSendTriesAfresh) {
    pty->RemoveLink();
    ScriptedClock clock;
    PointerRecorder pointer;
    MessageRecorder messages(&clock, &pointer);
    corvina::serial::PosixComm comm;
    modSonyIR ir({clock, clock, pointer, messages}, comm);
    const double start = clock.Now();
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts, (std::vector<std::string>{"Cannot open port\n" + kCom2 + ": No such file or directory"}));
    EXPECT_NEAR(messages.times[0] - start, 10.0, 0.1);

    pty->RestoreLink();
    ir.SendCode(500015040);
    EXPECT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(corvina::testing::SentCodes(pty->WaitForLines(1, seconds(5))),
              (std::vector<std::int64_t>{500015040}));
}

TEST_F(PortTest, ReadsAByteWhenOneCameAndNothingOtherwise) {
    clsCommHandler port(corvina::serial::PlatformCommLayer());
    ASSERT_TRUE(port.OpenPort(2));
    ASSERT_TRUE(port.SetState(115200, 0, 8, 0));
    EXPECT_EQ(port.CommReadChar(), "");
    pty->Inject("K!");
    EXPECT_EQ(port.CommReadChar(), "K");
    std::string answer;
    port.CommRead(answer);
    EXPECT_EQ(answer, "!");
    EXPECT_EQ(port.CommReadChar(), "");
}

// The reason of a refused open as the system gave it, from a child process
// that runs as another user.
CommError OpenAsNobody() {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        PosixComm comm;
        const bool opened = comm.Open("COM2:") > 0;
        const std::string text = std::to_string(static_cast<int>(comm.LastError().kind)) + " " + comm.LastError().reason;
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(opened ? 1 : 0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child opened the port or could not change user";
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return {};
    CommError error;
    error.kind = static_cast<CommError::Kind>(std::stoi(text.substr(0, space)));
    error.reason = text.substr(space + 1);
    return error;
}

TEST_F(PortTest, ARefusedOpenSaysWhichDeviceAndWhy) {
    PosixComm comm;
    pty->RemoveLink();
    EXPECT_EQ(comm.Open("COM2:"), corvina::serial::kInvalidHandle);
    EXPECT_EQ(comm.LastError().kind, CommError::Kind::Missing);
    EXPECT_EQ(comm.LastError().Text(), kCom2 + ": No such file or directory");
    EXPECT_EQ(comm.LastError().systemCode, ENOENT);

    ASSERT_EQ(::symlink("/dev/null", kCom2.c_str()), 0);
    EXPECT_EQ(comm.Open("COM2:"), corvina::serial::kInvalidHandle);
    EXPECT_EQ(comm.LastError().kind, CommError::Kind::NotSerial);
    EXPECT_EQ(comm.LastError().Text(), kCom2 + ": not a serial port");
    ::unlink(kCom2.c_str());
    pty->RestoreLink();

    EXPECT_EQ(comm.Open("COM0:"), corvina::serial::kInvalidHandle);
    EXPECT_EQ(comm.LastError().Text(), "COM0: no such port");

    // Without the right to the device. Root has every right, so the open is
    // made as another user; anyone else takes the rights away from its own
    // pseudo-terminal.
    CommError denied;
    if (::geteuid() == 0) {
        denied = OpenAsNobody();
    } else {
        ASSERT_EQ(::chmod(pty->devicePath().c_str(), 0), 0);
        EXPECT_EQ(comm.Open("COM2:"), corvina::serial::kInvalidHandle);
        denied = comm.LastError();
        ::chmod(pty->devicePath().c_str(), 0620);
    }
    EXPECT_EQ(denied.kind, CommError::Kind::Denied);
    EXPECT_EQ(denied.reason.rfind("Permission denied (is the user in the ", 0), 0u) << denied.reason;
    EXPECT_NE(denied.reason.find(" group?)"), std::string::npos) << denied.reason;

    const corvina::serial::Handle port = comm.Open("COM2:");
    ASSERT_GT(port, 0);
    EXPECT_FALSE(comm.LastError());
    comm.Close(port);
}

// The far end holds the line with XOFF: the write gives up after the line's
// time on the wire and 5 s more, and says so once the port is closed.
TEST_F(PortTest, AHeldLineIsAWriteErrorAfterItsWireTimeAndFiveSeconds) {
    pty->Hold();
    RealTimeDesktop desktop;
    PosixComm comm;
    modSonyIR ir(desktop.services(), comm);
    const auto start = steady_clock::now();
    ir.SendCode(500015042);
    const double took = duration<double>(steady_clock::now() - start).count();
    EXPECT_EQ(desktop.messages.texts,
              (std::vector<std::string>{"Write error\n" + kCom2 + ": the line did not drain within 5.2 s (flow control?)"}));
    EXPECT_GE(took, 5.15);
    EXPECT_LT(took, 8.0);
    EXPECT_FALSE(desktop.pointer.busy());
    // The port is free again for the next send.
    clsCommHandler next(comm);
    EXPECT_TRUE(next.OpenPort(2));
}

// The record of the last line: the user's own, in the runtime folder, never
// through a link, never in a folder that others can write to.
class LineRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        device = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ASSERT_GE(device, 0);
        name = PosixLineRecord::NameFor(device);
    }
    void TearDown() override {
        if (device >= 0) ::close(device);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A sender's look at the record, as a send of it makes one.
    LineGap Look() {
        PosixLineRecord file(device);
        return LineRecord(file, [this](const std::string& text) { notices.push_back(text); }).SinceLineEnd();
    }
    // Seconds since the recorded line ended; nothing without one.
    std::optional<double> Since() {
        const LineGap gap = Look();
        EXPECT_NE(gap.kind, LineGap::Kind::Unshared);
        if (gap.kind != LineGap::Kind::Since) return std::nullopt;
        return gap.seconds;
    }
    void Note() {
        PosixLineRecord file(device);
        LineRecord(file, [this](const std::string& text) { notices.push_back(text); }).NoteLineEnd();
    }

    TempDir runtime{"runtime"};
    TempDir temp{"tmp"};
    ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path()};
    ScopedVariable tempVariable{"TMPDIR", temp.path()};
    TempDir cache{"cache"};
    ScopedVariable cacheVariable{"XDG_CACHE_HOME", cache.path()};
    int device = -1;
    std::string name;
    std::vector<std::string> notices;
};

TEST_F(LineRecordTest, TheEndOfALineIsReadBackByTheNextSender) {
    EXPECT_EQ(name, "corvina-line-1-3");  // /dev/null is device 1, 3
    EXPECT_FALSE(Since());
    Note();
    struct stat st {};
    ASSERT_EQ(::lstat((runtime / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto since = Since();
    ASSERT_TRUE(since);
    EXPECT_GE(*since, 0.0);
    EXPECT_LT(*since, 1.0);

    // A record made but never written holds no line.
    std::ofstream(runtime / name, std::ios::trunc).flush();
    EXPECT_FALSE(Since());
    EXPECT_TRUE(notices.empty());
}

// Pacing fails safe, and no record holds a send up: a record that is junk,
// names a time to come (from before a restart, or planted), or is no plain
// file (a link, a FIFO, which must not hold the open either) counts as a line
// that has just ended and is replaced by a good one at once, so the next look
// reads the real time. A folder in its place cannot be replaced: every send
// then waits the whole gap.
TEST_F(LineRecordTest, WhateverLiesAtTheRecordsNameCostsOneGapAtMost) {
    std::string random(64, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 151 + 7) % 256);
    const std::string future = std::to_string(std::numeric_limits<std::uint64_t>::max() - 1) + "\n";
    const std::string victim = temp.Write("victim", "precious\n");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        bool replaced;
    };
    const auto text = [](const std::string& content) {
        return [content](const std::string& path) { std::ofstream(path, std::ios::trunc | std::ios::binary) << content; };
    };
    const Case cases[] = {
        {"a time ahead", text(future), true},
        {"random bytes", text(random), true},
        {"a word", text("hello"), true},
        {"the largest count", text("18446744073709551615"), true},
        {"an older form", text("12,5\n"), true},
        {"many digits", text(std::string(200, '7')), true},
        {"a link", [&](const std::string& path) { ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0); }, true},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, true},
        {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        const std::string path = runtime / name;
        std::filesystem::remove_all(path);
        c.plant(path);
        const LineGap gap = Look();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(path), std::string::npos) << notices[0];
        if (!c.replaced) {
            EXPECT_EQ(gap.kind, LineGap::Kind::Unshared);
            EXPECT_NE(notices[0].find("every code waits 0.5 s first"), std::string::npos) << notices[0];
            EXPECT_TRUE(std::filesystem::is_directory(path));
            continue;
        }
        EXPECT_EQ(gap.kind, LineGap::Kind::Since);
        EXPECT_EQ(gap.seconds, 0.0);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(corvina::serial::ParseLineRecord(Read(path))) << Read(path);
        const auto after = Since();
        ASSERT_TRUE(after);
        EXPECT_LT(*after, 60.0);
        EXPECT_EQ(notices.size(), 1u);
    }
    EXPECT_EQ(Read(victim), "precious\n");
    std::filesystem::remove_all(runtime / name);
}

// A program in a German locale (the tray program takes the user's) and one in
// the C locale (corvina-send from a script) read each other's records alike.
TEST_F(LineRecordTest, TheRecordReadsTheSameInEveryLocale) {
    const DecimalCommaLocale german;
    ASSERT_EQ(german.problem(), "");
    Note();
    const std::string text = Read(runtime / name);
    EXPECT_EQ(text.find_first_not_of("0123456789"), text.size() - 1) << text;
    ASSERT_TRUE(std::setlocale(LC_ALL, "C"));
    auto since = Since();
    ASSERT_TRUE(since);
    EXPECT_LT(*since, 0.1);

    Note();
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    since = Since();
    ASSERT_TRUE(since);
    EXPECT_LT(*since, 0.1);
}

TEST_F(LineRecordTest, AFolderThatOthersCanWriteToIsNotUsed) {
    // The record would go to the user's real folder there.
    if (std::filesystem::exists("/run/user/" + std::to_string(::geteuid()))) GTEST_SKIP() << "/run/user has a folder";
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_all |
                                                     std::filesystem::perms::others_all);
    Note();
    EXPECT_FALSE(std::filesystem::exists(runtime / name));
    // The user's other programs, with a good runtime folder, meet elsewhere:
    // every code of this one waits the whole gap, and the log says why.
    EXPECT_EQ(Look().kind, LineGap::Kind::Unshared);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("XDG_RUNTIME_DIR (" + runtime.path().string() + ") is no folder of the user's alone"),
              std::string::npos)
        << notices.back();

    // Without a runtime folder of its own the user's folder in $TMPDIR is
    // made, for the user alone (/run/user has none here).
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string own = temp / ("corvina-" + std::to_string(::geteuid()));
    Note();
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(own + "/" + name));

    // Another user made that name first, open to all: the record goes to the
    // user's own cache folder instead, made for the user alone.
    std::filesystem::remove_all(own);
    ASSERT_EQ(::mkdir(own.c_str(), 0777), 0);
    ::chmod(own.c_str(), 0777);
    if (::geteuid() == 0) ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);  // nobody's
    Note();
    EXPECT_TRUE(std::filesystem::is_empty(own));
    ASSERT_EQ(::lstat((cache / "corvina").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(cache.path() / "corvina" / name));
    const auto since = Since();
    ASSERT_TRUE(since);
    EXPECT_LT(*since, 60.0);
    std::filesystem::remove_all(cache / "corvina");

    // A link planted there instead is not followed.
    std::filesystem::remove_all(own);
    const TempDir elsewhere("elsewhere");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), own.c_str()), 0);
    Note();
    EXPECT_FALSE(std::filesystem::exists(elsewhere / name));
    EXPECT_TRUE(std::filesystem::exists(cache.path() / "corvina" / name));
    ::unlink(own.c_str());
}

}  // namespace
