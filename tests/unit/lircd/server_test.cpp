// The server on a socket of the test's own, with a sender whose lines leave
// only when the test lets them: what waits for a send and what does not.
#include "lircd/LircServer.h"
#include "lircd/LircSockets.h"
#include "tests/support/LircClient.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::LircClient;

// Each code's line "leaves" once the test has allowed it; a code in
// failing gets the port's failure instead.
class GatedSender final : public corvina::lircd::CodeSender {
public:
    std::vector<std::string> Send(std::int32_t code, const std::function<bool()>&) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sent_.size() < allowed_; });
        if (code == failing) return {"Cannot open port", "/dev/ttyS1: No such file or directory"};
        sent_.push_back(code);
        changed_.notify_all();
        lock.unlock();
        std::this_thread::sleep_for(pace);
        return {};
    }
    // Each frame of a held key is gated as a code is, and recorded as one.
    std::vector<std::string> Hold(std::int32_t code, const std::function<bool(int)>& held,
                                  const std::function<bool()>& cancelled) override {
        for (int frames = 1;; ++frames) {
            if (auto failure = Send(code, cancelled); !failure.empty()) return failure;
            if (!held(frames)) return {};
        }
    }
    void Allow(std::size_t more) {
        std::lock_guard lock(mutex_);
        allowed_ += more;
        changed_.notify_all();
    }
    std::vector<std::int32_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Waits until n codes have gone.
    bool WaitForSent(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, seconds(10), [&] { return sent_.size() >= n; });
    }

    std::int32_t failing = -1;
    milliseconds pace{0};  // a line's time on the wire

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int32_t> sent_;
    std::size_t allowed_ = 0;
};

class LircServerTest : public ::testing::Test {
protected:
    void Start(double repeatSeconds = corvina::lircd::kMaxRepeatSeconds) {
        server = std::make_unique<corvina::lircd::LircServer>(sender, log, "1.0", repeatSeconds);
        std::string problem;
        const int fd = corvina::lircd::ListenUnix(path, problem);
        ASSERT_GE(fd, 0) << problem;
        server->AddListener(fd, true);
        running = std::thread([this] { server->Run(); });
    }
    void TearDown() override {
        sender.Allow(1000000);
        if (server) server->Stop();
        if (running.joinable()) running.join();
    }
    // The log, read once the server has stopped.
    std::string StoppedLog() {
        TearDown();
        return log.str();
    }

    corvina::testing::TempDir dir{"lircd"};
    std::string path = dir / "lircd";
    GatedSender sender;
    std::ostringstream log;
    std::unique_ptr<corvina::lircd::LircServer> server;
    std::thread running;
};

const std::string kVersionReply = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n1.0\nEND\n";

TEST_F(LircServerTest, ASendUnderWayHoldsUpNoOtherClient) {
    Start();
    LircClient sending(path), silent(path), asking(path);
    ASSERT_TRUE(sending.Send("SEND_ONCE corvina md-play\n"));
    ASSERT_TRUE(silent.Send("SEND_ONCE corvina md-"));  // half a line, and no more
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    ASSERT_TRUE(asking.Send("LIST corvina md-stop\n"));
    EXPECT_EQ(asking.ReadReply(), "BEGIN\nLIST corvina md-stop\nSUCCESS\nDATA\n1\n000000001dcd9fc0 md-stop\nEND\n");
    // The sending client hears nothing until its line has left the port.
    EXPECT_FALSE(sending.HasData());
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
    sender.Allow(4);
    EXPECT_EQ(first.ReadReply(), "BEGIN\nSEND_ONCE corvina md-play 2\nSUCCESS\nEND\n");
    EXPECT_EQ(first.ReadReply(), kVersionReply);
    EXPECT_EQ(second.ReadReply(), "BEGIN\nSEND_ONCE corvina md-pause md-stop\nSUCCESS\nEND\n");
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{500015042, 500015042, 500015041, 500015040}));
}

TEST_F(LircServerTest, AFailedSendIsAnErrorWithThePortsMessageAndEndsTheRequest) {
    sender.failing = 500015041;
    Start();
    sender.Allow(10);
    EXPECT_EQ(corvina::testing::LircRequest(path, "SEND_ONCE corvina md-play md-pause md-stop"),
              "BEGIN\nSEND_ONCE corvina md-play md-pause md-stop\nERROR\nDATA\n2\nCannot open port\n"
              "/dev/ttyS1: No such file or directory\nEND\n");
    EXPECT_EQ(sender.sent(), std::vector<std::int32_t>{500015042});
    EXPECT_NE(StoppedLog().find("client 1: \"SEND_ONCE corvina md-play md-pause md-stop\": ERROR: Cannot open port; "
                                "/dev/ttyS1: No such file or directory\n"),
              std::string::npos)
        << log.str();
}

TEST_F(LircServerTest, ARepeatRunsUntilItsStopAndNothingGoesOutAfterTheStopsReply) {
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
    Start(0.3);
    sender.Allow(1000000);
    LircClient starter(path);
    ASSERT_TRUE(starter.Send("SEND_START corvina vol+\n"));
    EXPECT_EQ(starter.ReadReply(), "BEGIN\nSEND_START corvina vol+\nSUCCESS\nEND\n");
    // Once it has ended, sending is taken again.
    const auto deadline = steady_clock::now() + seconds(10);
    std::string reply;
    do {
        reply = corvina::testing::LircRequest(path, "SEND_ONCE corvina md-stop");
    } while (reply.find("repeats") != std::string::npos && steady_clock::now() < deadline);
    EXPECT_EQ(reply, "BEGIN\nSEND_ONCE corvina md-stop\nSUCCESS\nEND\n");
    EXPECT_EQ(sender.sent().back(), 500015040);
    EXPECT_NE(StoppedLog().find(": repeat of vol+ timed out after 0.3 s, "), std::string::npos) << log.str();
}

// The socket is the user's alone; should its mode let others in, the server
// still serves none of them.
TEST_F(LircServerTest, AnotherUsersProgramIsNotServed) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
    Start();
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) ::_exit(3);
        LircClient other(path);
        if (!other.connected()) ::_exit(4);
        other.Send("VERSION\n");
        std::string got;
        ::_exit(other.ReadToEnd(got) && got.empty() ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no setuid, 4: no connection, 5: served";
    EXPECT_EQ(corvina::testing::LircRequest(path, "VERSION"), kVersionReply);
    EXPECT_NE(StoppedLog().find("client 1: refused: another user's program\n"), std::string::npos) << log.str();
}

}  // namespace
