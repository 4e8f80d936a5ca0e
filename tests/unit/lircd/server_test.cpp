// The server on a socket of the test's own, with a sender whose lines leave
// only when the test lets them: what waits for a send and what does not.
#include "lircd/LircServer.h"
#include "lircd/LircSockets.h"
#include "tests/support/LircClient.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::LircClient;

// Each code's line "leaves" once the test has allowed it; a code in
// failing gets the port's failure instead.
class GatedSender final : public corvina::lircd::CodeSender {
public:
    // Blocks until the test has allowed more codes than have gone. The cancel callback is not
    // looked at, so a call that waits here ends only through Allow. A failing code also waits for
    // the gate, but is not recorded and uses up none of the allowance.
    corvina::ir::SendOutcome Send(std::int32_t code, const std::function<bool()>&) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sent_.size() < allowed_; });
        if (code == failing)
            return corvina::ir::SendOutcome::Failed(
                "Cannot open port",
                {corvina::serial::CommError::Kind::Missing, "/dev/ttyS1", "No such file or directory", ENOENT});
        sent_.push_back(code);
        changed_.notify_all();
        // The lock is given up before the pause, so the test can read sent() or call Allow
        // meanwhile. Waiters are woken before it as well: WaitForSent can return while the code
        // still counts as under way for the server.
        lock.unlock();
        std::this_thread::sleep_for(pace);
        return corvina::ir::SendOutcome::Sent();
    }
    // Each frame of a held key is gated as a code is, and recorded as one.
    corvina::ir::SendOutcome Hold(std::int32_t code, const std::function<bool(int)>& held,
                                  const std::function<bool()>& cancelled) override {
        // held is asked after each frame with the number sent so far, so even a key let go at once
        // sends one frame. No lock is taken here, because Send locks the same mutex and it is not
        // recursive.
        for (int frames = 1;; ++frames) {
            if (auto outcome = Send(code, cancelled); outcome.IsFailed()) return outcome;
            if (!held(frames)) return corvina::ir::SendOutcome::Sent();
        }
    }
    // Adds to the allowance, which counts from the start of the test: Allow(1) and later Allow(2)
    // let three codes through in all.
    void Allow(std::size_t more) {
        std::lock_guard lock(mutex_);
        allowed_ += more;
        changed_.notify_all();
    }
    // Returns a copy made under the lock, as the server may be adding codes while the test
    // compares.
    std::vector<std::int32_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Waits until n codes have gone.
    bool WaitForSent(std::size_t n) {
        // Returns false after ten seconds instead of hanging, so callers must check the result.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, seconds(10), [&] { return sent_.size() >= n; });
    }

    // Set this and pace before Start: the sending side reads them while the server runs, and the
    // test writes them without the lock. No code used here is -1, so by default nothing fails.
    std::int32_t failing = -1;
    milliseconds pace{0};  // a line's time on the wire

private:
    // Guards sent_ and allowed_. Both changes notify changed_, on which the gate and WaitForSent
    // wait.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int32_t> sent_;
    std::size_t allowed_ = 0;
};

// Runs a real LircServer in a thread of its own against the gated sender. A test sets the sender's
// fields and everyUser, calls Start, and then talks to the socket as a client would. The server is
// given sender and log, so it is declared after them and destroyed before them.
class LircServerTest : public ::testing::Test {
protected:
    // Listeners and rights are set up before the thread runs the server. A failed ASSERT in here
    // leaves Start but not the calling test.
    void Start(double repeatSeconds = corvina::lircd::kMaxRepeatSeconds,
               double requestSeconds = corvina::lircd::LircServer::kRequestSeconds, bool tcp = false) {
        server = std::make_unique<corvina::lircd::LircServer>(sender, log, "1.0", repeatSeconds, requestSeconds);
        std::string problem;
        const int fd = corvina::lircd::ListenUnix(path, problem);
        ASSERT_GE(fd, 0) << problem;
        server->AddListener(fd, true);
        if (everyUser) server->ServeEveryUser();
        if (tcp) {
            // Any free loopback port.
            const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            // The port stays 0 from the initialiser, so the kernel picks a free one. getsockname
            // below reads it back in network byte order.
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
            ASSERT_EQ(::listen(listener, 64), 0);
            ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
            tcpPort = ntohs(address.sin_port);
            server->AddListener(listener, false);
        }
        running = std::thread([this] { server->Run(); });
    }
    // The gate opens first: a Send waiting for its allowance would otherwise keep the server from
    // finishing, and join would hang. It may run twice, through StoppedLog and then from the
    // framework, and does nothing to the thread once it is joined. A skipped test has no server
    // yet, hence the null check.
    void TearDown() override {
        sender.Allow(1000000);
        if (server) server->Stop();
        if (running.joinable()) running.join();
    }
    // The log, read once the server has stopped.
    std::string StoppedLog() {
        // The server's thread writes to the stream without a lock the test could take, so it is
        // read after the join. The server is gone afterwards, which makes this the last step of a
        // test.
        TearDown();
        return log.str();
    }

    corvina::testing::TempDir dir{"lircd"};
    std::string path = dir / "lircd";
    GatedSender sender;
    std::ostringstream log;
    std::unique_ptr<corvina::lircd::LircServer> server;
    std::thread running;
    int tcpPort = 0;
    bool everyUser = false;  // the system service's socket, guarded by its group
};

// The 1.0 is the version that Start gives the server.
const std::string kVersionReply = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n1.0\nEND\n";

TEST_F(LircServerTest, ASendUnderWayHoldsUpNoOtherClient) {
    Start();
    // Three clients at once: one whose code is held at the gate, one with an unfinished line, and
    // one that wants an answer now.
    LircClient sending(path), silent(path), asking(path);
    ASSERT_TRUE(sending.Send("SEND_ONCE corvina md-play\n"));
    ASSERT_TRUE(silent.Send("SEND_ONCE corvina md-"));  // half a line, and no more
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    ASSERT_TRUE(asking.Send("LIST corvina md-stop\n"));
    EXPECT_EQ(asking.ReadReply(), "BEGIN\nLIST corvina md-stop\nSUCCESS\nDATA\n1\n000000001dcd9fc0 md-stop\nEND\n");
    // The sending client hears nothing until its line has left the port.
    EXPECT_FALSE(sending.HasData());
    // Until here the allowance was 0, so the answers above came while the first send was still
    // blocked.
    sender.Allow(1);
    EXPECT_EQ(sending.ReadReply(), "BEGIN\nSEND_ONCE corvina md-play\nSUCCESS\nEND\n");
    EXPECT_EQ(sender.sent(), std::vector<std::int32_t>{500015042});
}

TEST_F(LircServerTest, SendsGoOutInTheOrderTheyArriveAndEachClientsRepliesInItsOrder) {
    Start();
    LircClient first(path), second(path);
    ASSERT_TRUE(first.Send("SEND_ONCE corvina md-play 2\nVERSION\n"));
    // The second request of the first client waits behind its send.
    ASSERT_TRUE(second.Send("SEND_ONCE corvina md-pause md-stop\n"));
    // Exactly enough for both requests: md-play twice, then md-pause and md-stop.
    sender.Allow(4);
    EXPECT_EQ(first.ReadReply(), "BEGIN\nSEND_ONCE corvina md-play 2\nSUCCESS\nEND\n");
    EXPECT_EQ(first.ReadReply(), kVersionReply);
    EXPECT_EQ(second.ReadReply(), "BEGIN\nSEND_ONCE corvina md-pause md-stop\nSUCCESS\nEND\n");
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{500015042, 500015042, 500015041, 500015040}));
}

TEST_F(LircServerTest, AFailedSendIsAnErrorWithThePortsMessageAndEndsTheRequest) {
    // md-pause is the middle key: md-play before it goes out, and md-stop after it must not be
    // tried.
    sender.failing = 500015041;
    Start();
    sender.Allow(10);
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina md-play md-pause md-stop"),
              "BEGIN\nSEND_ONCE corvina md-play md-pause md-stop\nERROR\nDATA\n2\nCannot open port\n"
              "/dev/ttyS1: No such file or directory\nEND\n");
    EXPECT_EQ(sender.sent(), std::vector<std::int32_t>{500015042});
    // The reply gives the port's message as two data lines, while the log joins them with a
    // semicolon to stay on one line.
    EXPECT_NE(StoppedLog().find("client 1: \"SEND_ONCE corvina md-play md-pause md-stop\": ERROR: Cannot open port; "
                                "/dev/ttyS1: No such file or directory\n"),
              std::string::npos)
        << log.str();
}

TEST_F(LircServerTest, ARepeatRunsUntilItsStopAndNothingGoesOutAfterTheStopsReply) {
    // The gate is wide open in this test, so the pace alone keeps the repeat from recording codes
    // as fast as the machine can.
    sender.pace = milliseconds(20);
    Start();
    sender.Allow(1000000);
    LircClient starter(path);
    ASSERT_TRUE(starter.Send("SEND_START corvina vol+\n"));
    EXPECT_EQ(starter.ReadReply(), "BEGIN\nSEND_START corvina vol+\nSUCCESS\nEND\n");
    starter.Close();  // irsend leaves at once: the repeat goes on
    ASSERT_TRUE(sender.WaitForSent(3));
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina md-play"),
              "BEGIN\nSEND_ONCE corvina md-play\nERROR\nDATA\n1\n"
              "cannot send while vol+ repeats; SEND_STOP corvina vol+ ends it\nEND\n");
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_STOP corvina vol-"),
              "BEGIN\nSEND_STOP corvina vol-\nERROR\nDATA\n1\nvol- is not repeating\nEND\n");
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_STOP corvina vol+"), "BEGIN\nSEND_STOP corvina vol+\nSUCCESS\nEND\n");
    // Counted after the stop's reply. Had another vol+ gone out later, the list would hold more
    // than this many before md-stop, and the comparison below would fail.
    const std::size_t repeats = sender.sent().size();
    EXPECT_GE(repeats, 3u);
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina md-stop"),
              "BEGIN\nSEND_ONCE corvina md-stop\nSUCCESS\nEND\n");
    std::vector<std::int32_t> expected(repeats, 500016018);
    expected.push_back(500015040);
    EXPECT_EQ(sender.sent(), expected);
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_STOP corvina vol+"),
              "BEGIN\nSEND_STOP corvina vol+\nERROR\nDATA\n1\nvol+ is not repeating\nEND\n");
}

TEST_F(LircServerTest, ARepeatWithoutAStopEndsByItselfAtItsBound) {
    sender.pace = milliseconds(20);
    // At 20 ms or more a frame, 0.3 s leaves room for roughly 15 frames.
    Start(0.3);
    sender.Allow(1000000);
    LircClient starter(path);
    ASSERT_TRUE(starter.Send("SEND_START corvina vol+\n"));
    EXPECT_EQ(starter.ReadReply(), "BEGIN\nSEND_START corvina vol+\nSUCCESS\nEND\n");
    // Once it has ended, sending is taken again.
    const auto deadline = steady_clock::now() + seconds(10);
    std::string reply;
    // While the key repeats, the refusal contains "repeats", so the request is tried again. Any
    // other reply ends the loop, and the deadline ends it if the repeat never stops.
    do {
        reply = corvina::testing::LircRequest(path, "SEND_ONCE corvina md-stop");
    } while (reply.find("repeats") != std::string::npos && steady_clock::now() < deadline);
    EXPECT_EQ(reply, "BEGIN\nSEND_ONCE corvina md-stop\nSUCCESS\nEND\n");
    EXPECT_EQ(sender.sent().back(), 500015040);
    EXPECT_NE(StoppedLog().find(": repeat of vol+ timed out after 0.3 s, "), std::string::npos) << log.str();
}

// The socket is the user's alone; should its mode let others in, the server
// still serves none of them. The system service serves every user that its
// socket's rights let in.
TEST_F(LircServerTest, AnotherUsersProgramIsNotServed) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
    Start();
    // Opens the socket and its directory to everyone, so that the connection succeeds and the
    // refusal has to come from the server itself.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = ::fork();
    // The child leaves through _exit, so that it does not run the parent's test cleanup or the
    // test framework's own ending. Its exit code tells the parent which step failed.
    if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(3);
        LircClient other(path);
        if (!other.connected()) ::_exit(4);
        other.Send("VERSION\n");
        // Refused means that the connection ends without a single byte, not that an error reply
        // comes.
        std::string got;
        ::_exit(other.ReadToEnd(got) && got.empty() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no setuid, 4: no connection, 5: served";
    // Turning the other user away has not disturbed the service for the owner.
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    EXPECT_NE(StoppedLog().find("client 1: refused: another user's program\n"), std::string::npos) << log.str();
}

TEST_F(LircServerTest, EveryUserIsServedWhenTheSocketsRightsDecide) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
    // Must come before Start, which reads it while setting up the server.
    everyUser = true;
    Start();
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(3);
        LircClient other(path);
        if (!other.connected()) ::_exit(4);
        other.Send("VERSION\n");
        ::_exit(other.ReadReply() == kVersionReply ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no setuid, 4: no connection, 5: not served";
    EXPECT_EQ(StoppedLog().find("refused"), std::string::npos) << log.str();
}

// Several requests in one write while a key is held: each is served in
// its order once the one before has been answered, the stop first.
TEST_F(LircServerTest, RequestsAfterAStopInOneWriteAreServedOnceTheRepeatHasEnded) {
    sender.pace = milliseconds(5);
    Start();
    sender.Allow(1000000);
    const std::string ok = "\nSUCCESS\nEND\n";
    // In the first case the second stop finds nothing to end, since the first was answered after
    // the repeat was over. In the last, a new repeat starts behind the stop and needs a stop of
    // its own.
    const struct {
        std::string requests;
        std::vector<std::string> replies;
    } cases[] = {
        {"SEND_STOP corvina vol+\nSEND_STOP corvina vol+\n",
         {"BEGIN\nSEND_STOP corvina vol+" + ok,
          "BEGIN\nSEND_STOP corvina vol+\nERROR\nDATA\n1\nvol+ is not repeating\nEND\n"}},
        {"SEND_STOP corvina vol+\nSEND_ONCE corvina md-stop\n",
         {"BEGIN\nSEND_STOP corvina vol+" + ok, "BEGIN\nSEND_ONCE corvina md-stop" + ok}},
        {"SEND_STOP corvina vol+\nSEND_START corvina vol+\nVERSION\nSEND_STOP corvina vol+\n",
         {"BEGIN\nSEND_STOP corvina vol+" + ok, "BEGIN\nSEND_START corvina vol+" + ok, kVersionReply,
          "BEGIN\nSEND_STOP corvina vol+" + ok}},
    };
    // Each case leaves no key held, so the next one can start its repeat.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requests);
        EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_START corvina vol+"),
                  "BEGIN\nSEND_START corvina vol+" + ok);
        // A stop of another client waits for the same end.
        LircClient stopper(path), other(path);
        ASSERT_TRUE(other.Send("SEND_STOP corvina vol+\nVERSION\n"));
        ASSERT_TRUE(stopper.Send(c.requests));
        for (const std::string& reply : c.replies) EXPECT_EQ(stopper.ReadReply(), reply);
        EXPECT_EQ(other.ReadReply(), "BEGIN\nSEND_STOP corvina vol+" + ok);
        EXPECT_EQ(other.ReadReply(), kVersionReply);
    }
    const auto sent = sender.sent();
    // The last case ends with vol+ frames, and md-stop comes from the second case alone.
    EXPECT_EQ(sent.back(), 500016018);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 500015040), 1);
}

// The user's own client is served however many idle clients hold on: the
// one idle longest is let go to make room.
TEST_F(LircServerTest, ManyIdleClientsOfTheUserLeaveRoomForOneMore) {
    Start();
    sender.Allow(1);
    std::vector<std::unique_ptr<LircClient>> idle;
    for (int i = 0; i < 200; ++i) {
        // The clients are kept in the vector, as destroying one would close its connection and
        // free its place.
        idle.push_back(std::make_unique<LircClient>(path));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina md-play"),
              "BEGIN\nSEND_ONCE corvina md-play\nSUCCESS\nEND\n");
    // The first to come were let go, the last are still served.
    std::string rest;
    // Reading to the end succeeds because the server has closed this connection. It was the first
    // made, hence "client 1" in the log.
    EXPECT_TRUE(idle.front()->ReadToEnd(rest));
    ASSERT_TRUE(idle.back()->Send("VERSION\n"));
    EXPECT_EQ(idle.back()->ReadReply(), kVersionReply);
    EXPECT_NE(StoppedLog().find("client 1: let go to make room for a new client: it was idle longest\n"),
              std::string::npos);
}

// Clients on the loopback port, of any local user, take none of the places
// of the user's own socket: another user's idle clients and clients that
// send a byte a second leave the owner's request answered.
TEST_F(LircServerTest, AnotherUsersTcpClientsCannotStarveTheOwner) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to run the other clients as the user nobody";
    // The port has to be known before the fork, since the child connects to the copy of tcpPort it
    // inherits.
    Start(corvina::lircd::kMaxRepeatSeconds, corvina::lircd::LircServer::kRequestSeconds, true);
    sender.Allow(1);
    // Over ready the child reports that its clients are connected. The parent closes its end of
    // done to tell the child to finish.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // System calls only: the parent has threads.
        ::close(ready[0]);
        ::close(done[1]);
        if (::setuid(65534) != 0) ::_exit(3);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(tcpPort));
        static int slow[130];
        // The first 200 stay idle, and the last 130 are remembered as the slow ones. The idle
        // descriptors are not stored, but they stay open until the child exits.
        for (int i = 0; i < 200 + 130; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
            if (i >= 200) slow[i - 200] = fd;
        }
        for (;;) {
            // A connection the server has closed must give an error here, not a SIGPIPE that kills
            // the child, and a full one must not block the round.
            for (const int fd : slow) ::send(fd, "V", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            // Reported once, after the first round of bytes. The -1 marks it as done.
            if (ready[1] >= 0) {
                [[maybe_unused]] const auto ignored = ::write(ready[1], "r", 1);
                ::close(ready[1]);
                ready[1] = -1;
            }
            // A byte a second until the parent closes its end.
            pollfd end{done[0], POLLIN, 0};
            // The timeout sets the pace of one round a second. When the parent closes its end, the
            // hang-up makes poll return at once with a value other than 0. That works because the
            // child has closed its own copy of the writing end.
            if (::poll(&end, 1, 1000) != 0) ::_exit(0);
        }
    }
    ::close(ready[1]);
    ::close(done[0]);
    // A generous bound: should the server stop taking clients, the
    // other user's connections never all complete.
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    // Should the child exit early, its end of the pipe closes: poll returns, but read gives 0
    // bytes, so this is false without waiting out the minute.
    const bool connected = ::poll(&wait, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // A child still stuck in connect would never look at the done pipe, and waitpid below would
    // hang.
    if (!connected) ::kill(child, SIGKILL);
    EXPECT_TRUE(connected) << "the other user's clients did not all connect";
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina md-play"),
              "BEGIN\nSEND_ONCE corvina md-play\nSUCCESS\nEND\n");
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "3: no setuid, 4: no connection";
}

TEST_F(LircServerTest, ARequestLineThatDoesNotEndInTimeIsDroppedWithItsClient) {
    Start(corvina::lircd::kMaxRepeatSeconds, 0.2);
    LircClient slow(path), done(path);
    ASSERT_TRUE(done.Send("VERSION\n"));
    EXPECT_EQ(done.ReadReply(), kVersionReply);
    // One whole line and half of another in a single write: the first is answered, and the second
    // runs into the limit of 0.2 s.
    ASSERT_TRUE(slow.Send("VERSION\nSEND_ONCE corvina md-"));
    EXPECT_EQ(slow.ReadReply(), kVersionReply);
    std::string rest;
    EXPECT_TRUE(slow.ReadToEnd(rest));
    // The client is dropped without an error packet, and the log gives the reason.
    EXPECT_EQ(rest, "");
    // A client whose lines have all ended waits on.
    ASSERT_TRUE(done.Send("VERSION\n"));
    EXPECT_EQ(done.ReadReply(), kVersionReply);
    EXPECT_NE(StoppedLog().find("client 1: dropped: its request did not end within 0.2 s: \"SEND_ONCE corvina md-\"\n"),
              std::string::npos)
        << log.str();
}

TEST_F(LircServerTest, AClientGoneBeforeItsCodesWentOutHasTheRestDropped) {
    Start();
    LircClient leaving(path), queued(path);
    ASSERT_TRUE(leaving.Send("SEND_ONCE corvina md-play 5\n"));
    // One of the five codes goes, and the next is held at the gate when the client leaves.
    sender.Allow(1);
    ASSERT_TRUE(sender.WaitForSent(1));
    ASSERT_TRUE(queued.Send("SEND_ONCE corvina md-stop\n"));
    // Once a later client's request is answered, the server has seen what
    // came before it: the queued request, then the hang-ups.
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    queued.Close();
    leaving.Close();
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    sender.Allow(1000000);
    // Sending is free again for the next client: its code is the last.
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina vol+"),
              "BEGIN\nSEND_ONCE corvina vol+\nSUCCESS\nEND\n");
    const auto sent = sender.sent();
    // At least one md-play and the final vol+. A third is the md-play that was already waiting in
    // Send when its client hung up.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LE(sent.size(), 3u) << "the code under way at the hang-up goes out, no more";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 500015040), 0);
    EXPECT_EQ(sent.back(), 500016018);
    const std::string logged = StoppedLog();
    // The final vol+ belongs to another client, so it is taken off: with three codes sent, the log
    // says "2 of 5 sent".
    EXPECT_NE(logged.find("client 1: \"SEND_ONCE corvina md-play 5\": ERROR: gone before its codes went out: " +
                          std::to_string(sent.size() - 1) + " of 5 sent, the rest dropped\n"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("client 2: \"SEND_ONCE corvina md-stop\": ERROR: gone before its codes went out: 0 of 1 "
                          "sent, the rest dropped\n"),
              std::string::npos)
        << logged;
}

// A stop ends the sending after the code under way and answers everyone
// who waits for codes.
TEST_F(LircServerTest, AStopAnswersEveryWaitingClientThatTheServiceStops) {
    Start();
    LircClient sending(path), queued(path);
    ASSERT_TRUE(sending.Send("SEND_ONCE corvina md-play 50\n"));
    sender.Allow(2);
    ASSERT_TRUE(sender.WaitForSent(2));
    ASSERT_TRUE(queued.Send("SEND_ONCE corvina md-stop\n"));
    // The answer shows that the server has also read the queued request, so the stop finds both
    // clients waiting.
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    // The stop comes before the gate opens. The other way round, many of the 50 codes could go out
    // first.
    server->Stop();
    sender.Allow(1000000);
    const std::string stopping = "\nERROR\nDATA\n1\ncorvina-lircd is stopping\nEND\n";
    EXPECT_EQ(sending.ReadReply(), "BEGIN\nSEND_ONCE corvina md-play 50" + stopping);
    EXPECT_EQ(queued.ReadReply(), "BEGIN\nSEND_ONCE corvina md-stop" + stopping);
    running.join();
    const auto sent = sender.sent();
    // The two allowed codes, plus at most the one that was under way at the stop.
    EXPECT_LE(sent.size(), 3u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 500015040), 0);
}

TEST_F(LircServerTest, AStopEndsAHeldKeyAndSaysSo) {
    sender.pace = milliseconds(5);
    Start();
    sender.Allow(1000000);
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_START corvina vol+"),
              "BEGIN\nSEND_START corvina vol+\nSUCCESS\nEND\n");
    // Makes sure the key is really being held before the server is told to stop.
    ASSERT_TRUE(sender.WaitForSent(3));
    server->Stop();
    running.join();
    EXPECT_NE(log.str().find("client 1: repeat of vol+ stopped as corvina-lircd stops, "), std::string::npos)
        << log.str();
}

// Another server whose queue is full: the start sees it is there, and
// neither hangs nor takes its socket away.
TEST(LircSockets, AServerThatTakesNoClientsIsNeitherWaitedForNorReplaced) {
    corvina::testing::TempDir dir("lircd-probe");
    const std::string path = dir / "lircd";
    const int busy = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the closing zero as well, so the path must be shorter than sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The smallest queue, and nothing here accepts from it, so a few connections fill it.
    ASSERT_EQ(::listen(busy, 0), 0);
    std::vector<int> waiting;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The sockets do not block, so a full queue shows as a failed connect, not as a wait. The
        // descriptors that got in are kept open to hold their places.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    std::string problem;
    EXPECT_EQ(corvina::lircd::ListenUnix(path, problem), -1);
    EXPECT_EQ(problem, "Cannot listen on " + path + ": another server is there but does not take clients");
    EXPECT_TRUE(std::filesystem::exists(path));
    for (const int fd : waiting) ::close(fd);
    ::close(busy);
    // Gone, its socket is taken over.
    corvina::lircd::SocketFile made;
    // Closing a Unix socket leaves its file on disk. Nobody answers there now, so the leftover
    // does not stop a new server.
    const int fd = corvina::lircd::ListenUnix(path, problem, &made);
    EXPECT_GE(fd, 0) << problem;
    ::close(fd);
}

TEST(LircSockets, OnlyTheSocketFileItMadeIsTakenAway) {
    corvina::testing::TempDir dir("lircd-own");
    const std::string path = dir / "lircd";
    std::string problem;
    corvina::lircd::SocketFile first, second;
    const int a = corvina::lircd::ListenUnix(path, problem, &first);
    ASSERT_GE(a, 0) << problem;
    // Takes the first file away while its socket still listens, so the second call makes a new
    // file under the same path.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    const int b = corvina::lircd::ListenUnix(path, problem, &second);
    ASSERT_GE(b, 0) << problem;
    // The path alone would match both. The record of the first file must not remove the second, or
    // a server that ends late would take away its successor's socket.
    EXPECT_FALSE(corvina::lircd::RemoveSocketFile(path, first));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(corvina::lircd::RemoveSocketFile(path, second));
    EXPECT_FALSE(std::filesystem::exists(path));
    ::close(a);
    ::close(b);
}

}  // namespace
