// corvina-lircd as a user runs it, driven by LIRC's own irsend, with a
// pseudo-terminal as the serial port.
#include "tests/support/LircClient.h"
#include "tests/support/LineDecoder.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/RunProgram.h"
#include "runtime/RunRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::BackgroundProgram;
using corvina::testing::FreeLoopbackPort;
using corvina::testing::Gaps;
using corvina::testing::LircClient;
using corvina::testing::LircRequest;
using corvina::testing::RunProgram;
using corvina::testing::SentCodes;

const std::string kLircd = CORVINA_LIRCD_PATH;
const std::string kSend = CORVINA_SEND_PATH;
const std::string kIrsend = CORVINA_IRSEND;

constexpr std::int64_t kMdPlay = 500015042, kMdPause = 500015041, kMdStop = 500015040, kVolUp = 500016018;

class Lircd : public corvina::testing::PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        if (IsSkipped()) return;
        server = Start({"--socket", socket});
    }
    std::unique_ptr<BackgroundProgram> Start(std::vector<std::string> args, const std::string& program = kLircd) {
        args.insert(args.begin(), {"--port", pty->linkPath()});
        if (program != kLircd) args.insert(args.begin(), kLircd);
        auto started = std::make_unique<BackgroundProgram>(program, args);
        EXPECT_TRUE(started->WaitForErr("serving", seconds(10))) << started->err();
        return started;
    }
    corvina::testing::ProgramResult Irsend(std::vector<std::string> args) {
        args.insert(args.begin(), {"-d", socket});
        return RunProgram(kIrsend, args);
    }
    // Lines read off the port until n have come and the line has gone quiet.
    std::vector<std::int64_t> Codes(std::size_t n) { return SentCodes(pty->WaitForLines(n, seconds(40))); }

    corvina::testing::TempDir dir{"lircd-e2e"};
    std::string socket = dir / "lircd";
    std::unique_ptr<BackgroundProgram> server;
};

TEST_F(Lircd, SendOnceSendsOneKeyTwoKeysAndACountHalfASecondApart) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"SEND_ONCE", "corvina", "md-play"},
          std::vector<std::string>{"SEND_ONCE", "corvina", "md-pause", "md-stop"},
          std::vector<std::string>{"-#", "3", "SEND_ONCE", "corvina", "vol+"}}) {
        const auto r = Irsend(args);
        EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    }
    const auto lines = pty->WaitForLines(6, seconds(20));
    EXPECT_EQ(SentCodes(lines), (std::vector<std::int64_t>{kMdPlay, kMdPause, kMdStop, kVolUp, kVolUp, kVolUp}));
    for (const double gap : Gaps(lines)) EXPECT_GE(gap, 0.45);
    // One log line for each request that irsend made.
    const std::string log = server->err();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5) << log;
    EXPECT_NE(log.find("\"SEND_ONCE corvina vol+ 3\": SUCCESS\n"), std::string::npos) << log;
}

TEST_F(Lircd, ListsTheRemoteAndItsKeysAsCorvinaSendListsThem) {
    auto r = Irsend({"LIST", "", ""});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "corvina");

    // Every key of corvina-send --list, its code value in hexadecimal.
    std::istringstream listed(RunProgram(kSend, {"--list"}).out);
    std::string expected;
    for (long long code; listed >> code;) {
        std::string name;
        listed >> name;
        char line[64];
        std::snprintf(line, sizeof line, "%016llx %s\n", code, name.c_str());
        expected += line;
    }
    r = Irsend({"LIST", "corvina", ""});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 49);

    r = Irsend({"LIST", "corvina", "MD_Play"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "000000001dcd9fc2 md-play");

    const std::string version = RunProgram(kLircd, {"--version"}).out;
    ASSERT_EQ(version.rfind("corvina-lircd ", 0), 0u) << version;
    EXPECT_EQ(LircRequest(socket, "VERSION"),
              "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n" + version.substr(std::string("corvina-lircd ").size()) + "END\n");
}

TEST_F(Lircd, AnUnknownKeyFailsWithItsReasonAndSendsNothing) {
    auto r = Irsend({"SEND_ONCE", "corvina", "md-plya"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("unknown key: \"md-plya\" in remote corvina; nearest: md-play"), std::string::npos) << r.out;
    r = Irsend({"SEND_ONCE", "sony", "md-play"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("unknown remote: \"sony\""), std::string::npos) << r.out;
    // irsend shows no reason for this one; the log has it.
    EXPECT_EQ(Irsend({"SET_TRANSMITTERS", "1"}).exitStatus, 1);
    EXPECT_TRUE(server->WaitForErr("\"SET_TRANSMITTERS 1\": ERROR: SET_TRANSMITTERS is not supported", seconds(5)));
    // The next good request is the only code on the line.
    EXPECT_EQ(Irsend({"SEND_ONCE", "corvina", "md-stop"}).exitStatus, 0);
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdStop});
}

// A held key: the frame again and again with no pause between, then the
// usual half second to the next code.
TEST_F(Lircd, SendStartHoldsTheKeyUntilSendStopAndNothingGoesOutAfterIt) {
    const std::string frame = RunProgram(kSend, {"--encode", "vol+"}).out.substr(0, 553);
    auto r = Irsend({"SEND_START", "corvina", "vol+"});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    const auto deadline = steady_clock::now() + seconds(10);
    while (pty->bytesReceived() < 3 * frame.size() && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    // The held key holds the port: a single code of another program is
    // refused at once in the holder's words, and sends nothing.
    const auto single = RunProgram(kSend, {"md-play"});
    EXPECT_EQ(single.exitStatus, 1);
    EXPECT_EQ(single.err, "corvina-send: The deck is busy: corvina-lircd is repeating vol+. Nothing was sent.\n");
    r = Irsend({"SEND_STOP", "corvina", "vol+"});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
    EXPECT_EQ(Irsend({"SEND_ONCE", "corvina", "md-stop"}).exitStatus, 0);
    const auto lines = pty->WaitForLines(2, seconds(10));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(SentCodes({lines.back()}), std::vector<std::int64_t>{kMdStop});
    EXPECT_GE(Gaps(lines).back(), 0.45);
    // Before it, the held frames alone, whole.
    std::string held;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) held += lines[i].bytes;
    ASSERT_GE(held.size(), 3 * frame.size());
    EXPECT_EQ(held.size() % frame.size(), 0u) << held.size();
    for (std::size_t at = 0; at + frame.size() <= held.size(); at += frame.size())
        ASSERT_EQ(held.substr(at, frame.size()), frame) << "frame at byte " << at;

    r = Irsend({"SEND_STOP", "corvina", "vol+"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("vol+ is not repeating"), std::string::npos) << r.out;
    EXPECT_NE(server->err().find("repeat of vol+ stopped, "), std::string::npos) << server->err();
}

// While another program's run holds the deck, a request of several codes or
// a repeat is refused with its words; a single key still goes out.
TEST_F(Lircd, ARunIsRefusedWhileAnotherProgramsRunHoldsTheDeck) {
    const std::string busy = "The deck is busy: Corvina's titler is titling track 4. Nothing was sent.";
    {
        const auto titling = corvina::runtime::ClaimDeck(corvina::runtime::RunName::Part("titler"), "is titling track 4");
        ASSERT_TRUE(titling);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-#", "2", "SEND_ONCE", "corvina", "vol+"}, {"SEND_START", "corvina", "vol+"}}) {
            SCOPED_TRACE(args[0] + " " + args[1]);
            const auto r = Irsend(args);
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_NE(r.out.find(busy), std::string::npos) << r.out;
        }
        // irsend asks for several keys one request each; other clients send
        // them in one.
        const std::string line = "SEND_ONCE corvina md-play md-pause";
        EXPECT_EQ(corvina::testing::LircRequest(socket, line),
                  "BEGIN\n" + line + "\nERROR\nDATA\n1\n" + busy + "\nEND\n");
        EXPECT_EQ(Irsend({"SEND_ONCE", "corvina", "md-stop"}).exitStatus, 0);
    }
    EXPECT_TRUE(server->WaitForErr(busy, seconds(5)));
    const auto r = Irsend({"SEND_ONCE", "corvina", "md-play", "md-pause"});
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    // In order: the refused requests sent nothing before the single key.
    EXPECT_EQ(Codes(3), (std::vector<std::int64_t>{kMdStop, kMdPlay, kMdPause}));
}

// The service's own run holds the deck until its last code has gone out:
// corvina-send's run waits for it, its single code does not.
TEST_F(Lircd, ItsRunHoldsTheDeckForTheOtherPrograms) {
    LircClient client(socket);
    ASSERT_TRUE(client.Send("SEND_ONCE corvina vol+ 4\n"));
    pty->WaitForLines(1, seconds(10));
    const auto refused = RunProgram(kSend, {"md-play", "md-pause"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "corvina-send: The deck is busy: corvina-lircd is sending 4 codes. Nothing was sent.\n");
    EXPECT_EQ(client.ReadReply(), "BEGIN\nSEND_ONCE corvina vol+ 4\nSUCCESS\nEND\n");
    const auto after = RunProgram(kSend, {"md-play", "md-pause"});
    EXPECT_EQ(after.exitStatus, 0) << after.err;
    EXPECT_EQ(Codes(6), (std::vector<std::int64_t>{kVolUp, kVolUp, kVolUp, kVolUp, kMdPlay, kMdPause}));
}

TEST_F(Lircd, AFailedSendIsIrsendsErrorWithTheDeviceAndReason) {
    pty->RemoveLink();
    const auto r = Irsend({"SEND_ONCE", "corvina", "md-play"});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.out.find("Cannot open port\n" + pty->linkPath() + ": No such file or directory\n"), std::string::npos)
        << r.out;
    EXPECT_NE(server->err().find("ERROR: Cannot open port; " + pty->linkPath() + ": No such file or directory"),
              std::string::npos)
        << server->err();
}

// Each bad client of the script is followed by a good request that must be
// served; at the end one code has gone out, the good one's.
TEST_F(Lircd, BadClientsNeverStopTheService) {
    const std::string version = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n";
    const auto served = [&] { return LircRequest(socket, "VERSION").rfind(version, 0) == 0; };
    const auto closedAfterError = [&](const std::string& bytes) {
        LircClient client(socket);
        client.Send(bytes);
        const std::string reply = client.ReadReply();
        std::string rest;
        return reply.find("\nERROR\nDATA\n1\nrequest longer than 256 bytes; closing\nEND\n") != std::string::npos &&
               client.ReadToEnd(rest) && rest.empty();
    };

    EXPECT_TRUE(closedAfterError(std::string(300, 'A')));
    EXPECT_TRUE(served());
    EXPECT_TRUE(closedAfterError("SEND_ONCE corvina md-play" + std::string(232, ' ') + "\n"));
    EXPECT_TRUE(served());
    // 256 bytes are still a request.
    EXPECT_EQ(LircRequest(socket, "LIST" + std::string(252, ' ')).find("\nSUCCESS\nDATA\n1\ncorvina\n"), 262u);

    {
        LircClient half(socket);
        half.Send("SEND_ONCE corvina md-");
    }
    EXPECT_TRUE(served());
    EXPECT_TRUE(server->WaitForErr("left with half a request: \"SEND_ONCE corvina md-\"", seconds(10)));

    {
        // Never reads: its replies pile up until it is dropped.
        LircClient deaf(socket);
        for (int i = 0; i < 3000 && deaf.Send("LIST corvina\n"); ++i) {}
        EXPECT_TRUE(server->WaitForErr("dropped: it does not read its replies", seconds(20))) << server->err();
    }
    EXPECT_TRUE(served());

    {
        std::vector<std::unique_ptr<LircClient>> many;
        for (int i = 0; i < 64; ++i) many.push_back(std::make_unique<LircClient>(socket));
        for (auto& client : many) EXPECT_TRUE(client->Send("LIST corvina md-stop\n"));
        int answered = 0;
        for (auto& client : many)
            answered += client->ReadReply() == "BEGIN\nLIST corvina md-stop\nSUCCESS\nDATA\n1\n000000001dcd9fc0 md-stop\nEND\n";
        EXPECT_EQ(answered, 64);
    }
    EXPECT_TRUE(served());

    {
        std::mt19937 random(20);
        std::string junk;
        for (int i = 0; i < 4096; ++i) junk += static_cast<char>(random() % 256);
        LircClient client(socket);
        client.Send(junk);
    }
    EXPECT_TRUE(served());

    for (const std::string& line : {std::string("SEND_ONCE corvina \xc3\x28"), std::string("\xff\xfe\xfd"),
                                    std::string("SEND_ONCE corvina md-play\0", 26), std::string("LIST \xe2\x82")}) {
        const std::string reply = LircRequest(socket, line);
        EXPECT_EQ(reply.rfind("BEGIN\n" + line + "\nERROR\nDATA\n1\n", 0), 0u) << reply;
    }
    EXPECT_TRUE(served());

    EXPECT_EQ(Irsend({"SEND_ONCE", "corvina", "md-play"}).exitStatus, 0);
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPlay});
    // The log shows no byte of the junk as it came.
    const std::string log = server->err();
    EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
    EXPECT_NE(log.find("\"SEND_ONCE corvina \\xc3(\": ERROR"), std::string::npos) << log;
    EXPECT_EQ(server->ExitStatusIfEnded(), -2);
}

TEST_F(Lircd, ServesLoopbackTcpAsWellAndRefusesAnyOtherAddress) {
    const std::string port = std::to_string(FreeLoopbackPort());
    auto tcp = Start({"--socket", dir / "second", "--listen", "127.0.0.1:" + port});
    const auto r = RunProgram(kIrsend, {"-a", "127.0.0.1:" + port, "LIST", "", ""});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "corvina");
    EXPECT_EQ(tcp->Stop(), 0);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--listen", "0.0.0.0:8765"}, {"--listen", "192.168.1.2:8765"}, {"--listen", "[::]:8765"},
          {"--listen", "localhost:8765"}, {"--listen", "127.0.0.1:0"}, {"--listen", "127.0.0.1:65536"},
          {"--socket"}, {"--socket", ""}, {"--listen", ""}, {"--bogus"}, {"--port"}, {"--line", "40k"}, {"--line"}}) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const auto bad = RunProgram(kLircd, args);
        EXPECT_EQ(bad.exitStatus, 2);
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
        EXPECT_EQ(bad.err.rfind("corvina-lircd: ", 0), 0u) << bad.err;
    }
}

TEST_F(Lircd, ItsOwnSocketIsTheUsersAloneAndOneServerHoldsIt) {
    // The default place: the user's runtime folder, which the fixture made.
    auto byDefault = Start({});
    const std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/corvina";
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((folder + "/lircd").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(RunProgram(kIrsend, {"-d", folder + "/lircd", "LIST", "", ""}).exitStatus, 0);

    const auto second = RunProgram(kLircd, {"--socket", socket});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, "corvina-lircd: Cannot listen on " + socket + ": another server answers there\n");
    EXPECT_EQ(byDefault->Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/lircd"));
}

// SIGTERM while a long request is under way: the service ends after the
// code under way and tells the waiting client why its codes stopped.
TEST_F(Lircd, ASignalEndsItAfterTheCodeUnderWayAndAnswersWhoWaits) {
    LircClient sending(socket), queued(socket);
    ASSERT_TRUE(sending.Send("SEND_ONCE corvina md-play 50\n"));
    pty->WaitForLines(2, seconds(10));
    ASSERT_TRUE(queued.Send("SEND_ONCE corvina md-stop\n"));
    EXPECT_EQ(LircRequest(socket, "VERSION").rfind("BEGIN\nVERSION\nSUCCESS\n", 0), 0u);
    EXPECT_EQ(server->Stop(), 0);
    const std::string stopping = "\nERROR\nDATA\n1\ncorvina-lircd is stopping\nEND\n";
    EXPECT_EQ(sending.ReadReply(), "BEGIN\nSEND_ONCE corvina md-play 50" + stopping);
    EXPECT_EQ(queued.ReadReply(), "BEGIN\nSEND_ONCE corvina md-stop" + stopping);
    const auto codes = SentCodes(pty->lines());
    EXPECT_LE(codes.size(), 4u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMdPlay), static_cast<long>(codes.size()));
    EXPECT_NE(server->err().find("corvina-lircd: stopped\n"), std::string::npos) << server->err();

    // A held key stopped so says so in the log.
    auto holding = Start({"--socket", socket});
    EXPECT_EQ(Irsend({"SEND_START", "corvina", "vol+"}).exitStatus, 0);
    EXPECT_EQ(holding->Stop(), 0);
    EXPECT_NE(holding->err().find("repeat of vol+ stopped as corvina-lircd stops, "), std::string::npos)
        << holding->err();
}

// Another server put its socket where this one's was: it keeps it when
// this one ends.
TEST_F(Lircd, AnotherServersSocketIsLeftWhenItEnds) {
    ASSERT_TRUE(std::filesystem::remove(socket));
    auto second = Start({"--socket", socket});
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_NE(server->err().find(socket + " is no longer the socket it made; left as it is"), std::string::npos)
        << server->err();
    EXPECT_TRUE(std::filesystem::exists(socket));
    EXPECT_EQ(Irsend({"SEND_ONCE", "corvina", "md-pause"}).exitStatus, 0);
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPause});
    EXPECT_EQ(second->Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

// Without a runtime folder, when another user made the temporary folder's
// name first and left it open to all, the service starts in the user's own
// cache folder instead.
TEST_F(Lircd, StartsInTheCacheFolderWhenTheTemporaryOneIsAnotherUsers) {
    if (std::filesystem::exists("/run/user/" + std::to_string(::geteuid()))) GTEST_SKIP() << "/run/user has a folder";
    const corvina::testing::TempDir temp("tmp"), cache("cache");
    const std::string hostile = temp / ("corvina-" + std::to_string(::geteuid()));
    ASSERT_EQ(::mkdir(hostile.c_str(), 0777), 0);
    ::chmod(hostile.c_str(), 0777);
    if (::geteuid() == 0) ASSERT_EQ(::chown(hostile.c_str(), 65534, 65534), 0);  // nobody's
    const corvina::testing::ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
    const corvina::testing::ScopedVariable tempVariable("TMPDIR", temp.path());
    const corvina::testing::ScopedVariable cacheVariable("XDG_CACHE_HOME", cache.path());
    auto server = Start({});
    const std::string own = cache / "corvina";
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(RunProgram(kIrsend, {"-d", own + "/corvina/lircd", "LIST", "", ""}).exitStatus, 0);
    EXPECT_TRUE(std::filesystem::is_empty(hostile));
    EXPECT_EQ(server->Stop(), 0);
}

TEST_F(Lircd, StartsOnTheSocketThatSystemdHandsIt) {
    if (::access("/usr/bin/systemd-socket-activate", X_OK) != 0) GTEST_SKIP() << "no systemd-socket-activate here";
    const std::string activated = dir / "activated";
    BackgroundProgram activator("/usr/bin/systemd-socket-activate", {"-l", activated, kLircd, "--port", pty->linkPath()});
    // The socket is there before the program starts; the first client starts it.
    const auto deadline = steady_clock::now() + seconds(10);
    while (!std::filesystem::exists(activated) && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(10));
    const auto r = RunProgram(kIrsend, {"-d", activated, "SEND_ONCE", "corvina", "md-pause"});
    EXPECT_EQ(r.exitStatus, 0) << r.out << r.err << activator.err();
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPause});
    EXPECT_TRUE(activator.WaitForErr("serving 1 socket(s) from systemd", seconds(5))) << activator.err();
    EXPECT_EQ(activator.Stop(), 0);
}

// The lircd.conf that corvina-send prints, tried with LIRC's own tools:
// irsimreceive recognises every key in the line Corvina sends, and the
// waveform that irsimsend makes of a key is the frame Corvina sends.
TEST(LircdConf, LircsToolsReadCorvinasLinesAndSendItsFrames) {
    corvina::testing::TempDir dir("lircd-conf");
    const auto conf = RunProgram(kSend, {"--lircd-conf"});
    ASSERT_EQ(conf.exitStatus, 0) << conf.err;
    const std::string confFile = dir.Write("corvina.lircd.conf", conf.out);
    corvina::testing::ScopedVariable cache("XDG_CACHE_HOME", dir.path().string());
    // LIRC's tools write their output (dummy.out, simsend.out) into the
    // current folder: they run in the test's own.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{previous};

    std::istringstream listed(RunProgram(kSend, {"--list"}).out);
    std::vector<std::string> names;
    for (std::string code, name; listed >> code >> name;) names.push_back(name);
    ASSERT_EQ(names.size(), 49u);

    // Every key's line as pulses and spaces, one slot 607.64 us.
    const auto line = RunProgram(kSend, [&] {
        std::vector<std::string> args{"--encode"};
        args.insert(args.end(), names.begin(), names.end());
        return args;
    }());
    std::string wave = "space 100000\n";
    for (std::size_t at = 0; at < line.out.size();) {
        const char byte = line.out[at];
        std::size_t end = at;
        while (end < line.out.size() && line.out[end] == byte) end += 7;
        wave += (byte == '\x5B' ? "pulse " : "space ") + std::to_string(std::lround((end - at) / 7 * 607.64)) + "\n";
        at = end;
    }
    wave += "space 100000\n";
    const auto received = RunProgram("/usr/bin/irsimreceive", {confFile, dir.Write("wave", wave)});
    ASSERT_EQ(received.exitStatus, 0) << received.err;
    std::istringstream decoded(received.out);
    std::vector<std::string> got;
    for (std::string code, repeat, name, remote; decoded >> code >> repeat >> name >> remote;)
        if (repeat == "00") got.push_back(name);
    EXPECT_EQ(got, names);
    EXPECT_EQ(std::count(received.out.begin(), received.out.end(), '\n'), 4 * 49) << received.out;

    // irsimsend finds a key in the file's first remote only: each remote
    // goes into a file of its own.
    const std::size_t second = conf.out.find("begin remote", conf.out.find("begin remote") + 1);
    const std::string remoteFiles[] = {dir.Write("12.conf", conf.out.substr(0, second)),
                                       dir.Write("20.conf", conf.out.substr(second))};
    for (const auto& [key, file] : {std::pair{"md-play", remoteFiles[0]}, std::pair{"play-mode", remoteFiles[1]}}) {
        SCOPED_TRACE(key);
        const auto sent = RunProgram("/usr/bin/irsimsend", {"-k", key, file});
        EXPECT_EQ(sent.exitStatus, 0) << sent.err;
        std::ifstream durations(dir / "simsend.out");
        std::string slots;
        for (std::string kind; durations >> kind;) {
            double micros = 0;
            durations >> micros;
            slots.append(static_cast<std::size_t>(std::lround(micros / 607.64)), kind == "pulse" ? '1' : '0');
        }
        const auto ours = corvina::testing::DecodeLine(RunProgram(kSend, {"--encode", key}).out);
        ASSERT_FALSE(slots.empty());
        EXPECT_EQ(ours.slots.substr(0, slots.size()), slots);
    }
}

}  // namespace
