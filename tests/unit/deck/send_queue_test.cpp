// The services' send queue with a sender whose codes leave only when the
// test lets them: what a cancellation takes, and what each report says.
#include "deck/SendQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using corvina::deck::SendJob;
using corvina::deck::SendQueue;
using corvina::deck::SendReport;
using corvina::ir::SendOutcome;

// A code's pacing wait is over at once (a cancellation there sends
// nothing); its line leaves once the test lets it.
class GatedSender final : public corvina::ir::CodeSender {
public:
    // Cancellation is asked about once, before the gate. A code counted in started_ therefore goes
    // through even if its job is cancelled while it waits, which is what lets the tests expect
    // exactly one code from a job that was cut.
    SendOutcome Send(std::int32_t code, const std::function<bool()>& cancelled) override {
        if (cancelled()) return SendOutcome::Cancelled();
        std::unique_lock lock(mutex_);
        ++started_;
        // Wakes the test thread in WaitStarted, which waits on the same condition variable as the
        // gate.
        changed_.notify_all();
        // This wait has no time limit: the queue's thread stays here until Allow lets one more
        // code through.
        changed_.wait(lock, [&] { return tried_ < allowed_; });
        ++tried_;
        // A failing code uses up one allowance but is not entered in sent_.
        if (code == failing)
            return SendOutcome::Failed("Cannot open port", {corvina::serial::CommError::Kind::Missing, "/dev/ttyS1",
                                                            "No such file or directory", 2});
        sent_.push_back(code);
        return SendOutcome::Sent();
    }
    // Needs no Allow. It enters the code at least once, then goes on for as long as held, given
    // the count so far, returns true.
    SendOutcome Hold(std::int32_t code, const std::function<bool(int)>& held,
                                  const std::function<bool()>&) override {
        int frames = 0;
        do {
            // The lock ends with the loop's body, so held is called without it and sent() can get
            // in between frames.
            std::lock_guard lock(mutex_);
            sent_.push_back(code);
            ++frames;
        } while (held(frames));
        return SendOutcome::Sent();
    }
    // Adds to the allowance, so codes already let through do not count against a later call.
    void Allow(std::size_t more) {
        std::lock_guard lock(mutex_);
        allowed_ += more;
        changed_.notify_all();
    }
    // True at once if enough codes have reached the gate already, false after 10 seconds.
    bool WaitStarted(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= count; });
    }
    std::vector<std::int32_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Written without the lock, so it is set before any job is queued. The default matches none of
    // the codes used here.
    std::int32_t failing = -1;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int32_t> sent_;
    std::size_t started_ = 0, tried_ = 0, allowed_ = 0;
};

class Runs final : public corvina::deck::DeckRuns {
public:
    std::optional<Holder> OtherRun() override { return std::nullopt; }
    // Takes note of a run only when the deck is free; a refusal leaves began alone and hands back
    // the reason.
    bool BeginRun(const std::string& what, std::string& busy) override {
        if (!busy_) {
            began.push_back(what);
            return true;
        }
        busy = "The deck is busy: Corvina's recorder is recording track 3. Nothing was sent.";
        return false;
    }
    void EndRun() override { ++ended; }
    // Atomic because the test changes it while the queue's thread may read it.
    std::atomic<bool> busy_{false};
    std::vector<std::string> began;
    std::atomic<int> ended{0};
};

class SendQueueTest : public ::testing::Test {
protected:
    // Stop comes first, so that a code still at the gate is the last to leave; opening the gate
    // first could let the rest of its job out. Without the allowance the queue's thread would wait
    // at the gate for good.
    void TearDown() override {
        queue.Stop();
        sender.Allow(1000);
    }
    // The reports until `count` have come; fewer after 10 s without more.
    std::vector<SendReport> Reports(std::size_t count) {
        // One deadline for the whole call; a report that comes in does not extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::unique_lock lock(mutex_);
        for (;;) {
            // Reports pile up over the calls, so count is the total since the test began:
            // Reports(2) after Reports(1) waits for one more.
            for (SendReport& report : queue.TakeReports()) reports_.push_back(std::move(report));
            if (reports_.size() >= count) return reports_;
            // The callback needs mutex_, held here since before the reports were taken. A wake
            // that comes after the taking can thus only be counted once the wait lets go of the
            // lock, and it is not missed.
            const int seen = wakes_;
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) return reports_;
        }
    }
    static SendJob Job(int owner, std::vector<std::int32_t> codes, std::string run = {}) {
        SendJob job;
        job.owner = owner;
        job.codes = std::move(codes);
        job.run = std::move(run);
        return job;
    }

    GatedSender sender;
    Runs runs;
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
    std::vector<SendReport> reports_;
    // Declared last, so it is built after what its thread and callback use and destroyed before
    // any of it.
    SendQueue queue{sender,
                    [this] {
                        std::lock_guard lock(mutex_);
                        ++wakes_;
                        woken_.notify_all();
                    },
                    &runs, 60.0};
};

TEST_F(SendQueueTest, CancellingAnOwnerTakesItsWaitingJobsAndEndsItsJobUnderWayAfterItsCode) {
    const int first = queue.Add(Job(1, {10, 11, 12}));
    const int second = queue.Add(Job(1, {13}));
    const int other = queue.Add(Job(2, {20, 21}));
    ASSERT_TRUE(sender.WaitStarted(1));
    // The first code of owner 1 is under way: all its codes count.
    EXPECT_EQ(queue.CurrentLoad().waiting, 2u);
    // 3 codes of the first job, 1 of the second and 2 of the other owner's; waiting counts only
    // the two jobs not begun.
    EXPECT_EQ(queue.CurrentLoad().codes, 6u);

    // Hands back only the jobs that never started; the one under way is told of by its report.
    const auto cancelled = queue.CancelOwner(1);
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].first, second);
    EXPECT_EQ(cancelled[0].second.codes, std::vector<std::int32_t>{13});
    // Only the waiting job's single code has gone: 6 - 1 = 5. The cut job counts in full until it
    // ends.
    EXPECT_EQ(queue.CurrentLoad().codes, 5u);
    // Opened only after the cancellation, or code 11 might have left before it.
    sender.Allow(1000);

    const auto reports = Reports(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].job, first);
    EXPECT_EQ(reports[0].owner, 1);
    EXPECT_TRUE(reports[0].cut);
    EXPECT_FALSE(reports[0].ending);
    EXPECT_EQ(reports[0].outcome.kind, SendOutcome::Kind::Cancelled);
    // Code 10 was at the gate and leaves; code 11 meets the cancellation before it.
    EXPECT_EQ(reports[0].sent, 1u);
    EXPECT_EQ(reports[1].job, other);
    EXPECT_FALSE(reports[1].cut);
    EXPECT_EQ(reports[1].sent, 2u);
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{10, 20, 21}));
    EXPECT_EQ(queue.CurrentLoad().codes, 0u);
}

TEST_F(SendQueueTest, AHeldKeyOutlivesItsOwnersCancellationAndEndsAtItsStop) {
    const int held = queue.Add([] {
        SendJob job = Job(1, {30});
        job.hold = true;
        return job;
    }());
    // A held key reports twice, at its start and at its end, and the start is awaited so that the
    // cancellation below meets a key already down.
    auto reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].what, SendReport::What::Started);
    EXPECT_TRUE(queue.CancelOwner(1).empty());
    queue.StopHold();
    reports = Reports(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].what, SendReport::What::HoldEnded);
    EXPECT_EQ(reports[1].job, held);
    // The fake holds without pacing, so the number of frames is left open.
    EXPECT_GE(reports[1].sent, 1u);
    EXPECT_FALSE(reports[1].timedOut);
}

// What ends a job early, as its report says it; every job's report comes
// in the order the jobs were queued.
TEST_F(SendQueueTest, AFailureOrABusyDeckEndsTheJobAndTheReportSaysHowFarItGot) {
    // Code 40 leaves, 41 fails and 42 is never tried, which makes one sent.
    sender.failing = 41;
    sender.Allow(1000);
    queue.Add(Job(1, {40, 41, 42}, "sending keys"));
    auto reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].sent, 1u);
    EXPECT_EQ(reports[0].outcome.kind, SendOutcome::Kind::Failed);
    EXPECT_EQ(reports[0].outcome.error.kind, corvina::serial::CommError::Kind::Missing);
    EXPECT_EQ(reports[0].outcome.Lines(),
              (std::vector<std::string>{"Cannot open port", "/dev/ttyS1: No such file or directory"}));
    EXPECT_FALSE(reports[0].cut);
    EXPECT_EQ(runs.began, std::vector<std::string>{"sending keys"});
    // The run has to be ended before the report can be taken, and after a failure as well.
    EXPECT_EQ(runs.ended, 1);

    runs.busy_ = true;
    queue.Add(Job(1, {43, 44}, "sending a text"));
    reports = Reports(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].sent, 0u);
    EXPECT_NE(reports[1].busy.find("The deck is busy"), std::string::npos);
    // A busy deck is no failed send: the reason stands in busy, and no code reaches the sender.
    EXPECT_FALSE(reports[1].outcome.IsFailed());
    // Still 1, as a run that was refused must not be ended.
    EXPECT_EQ(runs.ended, 1);
    EXPECT_EQ(sender.sent(), std::vector<std::int32_t>{40});
}

TEST_F(SendQueueTest, AStopEndsTheJobUnderWayAsEndingAndFinishHandsBackWhatNeverStarted) {
    queue.Add(Job(1, {50, 51}));
    const int waiting = queue.Add(Job(2, {52}));
    // Without this wait Stop could come before the first job began, and Finish might hand back
    // both.
    ASSERT_TRUE(sender.WaitStarted(1));
    // Stopping before the gate opens keeps code 51 from leaving.
    queue.Stop();
    sender.Allow(1000);
    const auto unsent = queue.Finish();
    ASSERT_EQ(unsent.size(), 1u);
    EXPECT_EQ(unsent[0].first, waiting);
    const auto reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].cut);
    // Sets this cut apart from one by CancelOwner, where ending stays false.
    EXPECT_TRUE(reports[0].ending);
    EXPECT_EQ(reports[0].sent, 1u);
    EXPECT_EQ(sender.sent(), std::vector<std::int32_t>{50});
}

}  // namespace
