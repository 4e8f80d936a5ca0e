/*
 * Sends queued jobs one at a time on a single thread, while other threads add, cancel and stop. A
 * job moves from waiting_ to under way under mutex_, goes out with the mutex free, and ends in a
 * report that TakeReports hands over. Cancelling and stopping interrupt nothing themselves: they
 * set flags that Cut reads between codes or frames. A job taken back while it still waits is
 * returned by CancelOwner or Finish and gets no report.
 */
#include "deck/SendQueue.h"

#include <chrono>

namespace corvina::deck {

std::optional<DeckRuns::Holder> RecordedDeckRuns::OtherRun() {
    const auto holder = runtime::DeckHolderNow();
    if (!holder || holder->here) return std::nullopt;
    // "is recording track 3" as a state says it: "recording track 3".
    std::string doing = holder->doing;
    if (doing.rfind("is ", 0) == 0) doing.erase(0, 3);
    return Holder{doing.empty() ? holder->Words() : doing, holder->BusyMessage()};
}

bool RecordedDeckRuns::BeginRun(const std::string& what, std::string& busy) {
    claim_ = runtime::ClaimDeck(runtime::RunName::Program(program_), "is " + what);
    if (claim_) return true;
    busy = claim_.RefusalMessage();
    return false;
}

void RecordedDeckRuns::EndRun() { claim_.Release(); }

// sending_ is the last member declared, so the thread starts only when all the state it uses
// exists.
SendQueue::SendQueue(ir::CodeSender& sender, std::function<void()> wake, DeckRuns* runs, double maxHoldSeconds)
    : sender_(sender),
      wake_(std::move(wake)),
      runs_(runs),
      maxHoldSeconds_(maxHoldSeconds),
      sending_([this] { SendingThread(); }) {}

SendQueue::~SendQueue() { Finish(); }

int SendQueue::Add(SendJob job) {
    // Ids start at 1, which leaves 0 to mean no job in underWay_ and cutJob_. The counter is
    // outside the mutex, so Add belongs to one thread.
    const int id = nextId_++;
    {
        std::lock_guard lock(mutex_);
        // A stop meant for an earlier held key would otherwise end the new one at once.
        if (job.hold) stopHold_ = false;
        codes_ += job.codes.size();
        waiting_.push_back(Entry{id, std::move(job)});
    }
    work_.notify_one();
    return id;
}

std::vector<std::pair<int, SendJob>> SendQueue::CancelOwner(int owner) {
    std::vector<std::pair<int, SendJob>> cancelled;
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->job.owner == owner && !it->job.hold) {
            codes_ -= it->job.codes.size();
            cancelled.emplace_back(it->id, std::move(it->job));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // The job under way cannot be taken back, so its id is marked for Cut; ids do not repeat, so a
    // stale mark hits no later job.
    if (underWay_ != 0 && underWayOwner_ == owner && !underWayHold_) cutJob_ = underWay_;
    return cancelled;
}

void SendQueue::StopHold() {
    std::lock_guard lock(mutex_);
    stopHold_ = true;
}

void SendQueue::Stop() { stopping_ = true; }

std::vector<std::pair<int, SendJob>> SendQueue::Finish() {
    stopping_ = true;
    std::vector<std::pair<int, SendJob>> unsent;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the change cannot fall between the sending thread's test and its
        // sleep, where the notify would be lost.
        ending_ = true;
        stopHold_ = true;
        for (Entry& entry : waiting_) unsent.emplace_back(entry.id, std::move(entry.job));
        waiting_.clear();
        codes_ = 0;
    }
    work_.notify_all();
    // Joined with the mutex free, since the thread needs it to post its last report. A second
    // Finish, such as the destructor's, finds nothing to join.
    if (sending_.joinable()) sending_.join();
    return unsent;
}

std::deque<SendReport> SendQueue::TakeReports() {
    std::deque<SendReport> reports;
    std::lock_guard lock(mutex_);
    reports.swap(reports_);
    return reports;
}

SendQueue::Load SendQueue::CurrentLoad() {
    std::lock_guard lock(mutex_);
    // Codes under way count in full until the job's last report: 3 under way and jobs of 4 and 5
    // waiting give waiting 2, codes 12.
    return Load{waiting_.size(), codes_ + underWayCodes_};
}

std::string SendQueue::RunUnderWay() {
    std::lock_guard lock(mutex_);
    return running_;
}

std::shared_ptr<runtime::RunClaim> SendQueue::ShareClaim(const std::string& program, const std::string& doing,
                                                         bool holdsPort, std::string& refusal) {
    // shared_ is weak: the claim lives as long as a job or caller holds it, and while it does, the
    // arguments here are not used.
    if (auto shared = shared_.lock()) return shared;
    auto claim = runtime::ClaimDeck(runtime::RunName::Program(program), doing, holdsPort);
    if (!claim) {
        refusal = claim.RefusalMessage();
        return nullptr;
    }
    auto shared = std::make_shared<runtime::RunClaim>(std::move(claim));
    shared_ = shared;
    return shared;
}

void SendQueue::Post(SendReport report) {
    {
        std::lock_guard lock(mutex_);
        // The job's last report: with it, the job no longer counts as under way.
        if (report.what != SendReport::What::Started) {
            underWay_ = 0;
            underWayOwner_ = 0;
            underWayCodes_ = 0;
            running_.clear();
        }
        reports_.push_back(std::move(report));
    }
    // Called with the mutex free, so wake_ may itself call TakeReports.
    wake_();
}

bool SendQueue::Cut(const Entry& entry) {
    std::lock_guard lock(mutex_);
    return ending_ || stopping_ || cutJob_ == entry.id || (entry.job.hold && stopHold_);
}

void SendQueue::SendingThread() {
    for (;;) {
        // Built anew each round, so a finished job's claim goes before the thread waits again.
        Entry entry;
        {
            std::unique_lock lock(mutex_);
            underWay_ = 0;
            underWayOwner_ = 0;
            underWayCodes_ = 0;
            running_.clear();
            work_.wait(lock, [&] { return ending_ || stopping_ || !waiting_.empty(); });
            // Tested before the queue, so jobs still waiting stay there for Finish to return.
            if (ending_ || stopping_) return;
            entry = std::move(waiting_.front());
            waiting_.pop_front();
            codes_ -= entry.job.codes.size();
            underWay_ = entry.id;
            underWayOwner_ = entry.job.owner;
            underWayHold_ = entry.job.hold;
            underWayCodes_ = entry.job.codes.size();
        }
        if (entry.job.hold)
            Hold(entry);
        else
            Send(entry);
    }
}

void SendQueue::Send(const Entry& entry) {
    SendReport report{SendReport::What::Done, entry.id, entry.job.owner, 0, {}, {}, false, false, false};
    const bool run = !entry.job.run.empty() && runs_;
    if (run && !runs_->BeginRun(entry.job.run, report.busy)) {
        Post(std::move(report));
        return;
    }
    if (run) {
        {
            std::lock_guard lock(mutex_);
            running_ = entry.job.run;
        }
        wake_();
    }
    for (const std::int32_t code : entry.job.codes) {
        // The sender asks this only before anything goes out: once it is
        // true, the code was not sent and is not counted.
        report.outcome = Cut(entry) ? ir::SendOutcome::Cancelled() : sender_.Send(code, [&] { return Cut(entry); });
        if (report.outcome.kind == ir::SendOutcome::Kind::Cancelled) {
            report.cut = true;
            break;
        }
        if (report.outcome.IsFailed()) break;
        ++report.sent;
    }
    // The deck is let go before the report, so whoever acts on the report finds this run over.
    if (run) runs_->EndRun();
    report.ending = stopping_;
    {
        std::lock_guard lock(mutex_);
        report.ending = report.ending || ending_;
    }
    Post(std::move(report));
}

void SendQueue::Hold(const Entry& entry) {
    using Clock = std::chrono::steady_clock;
    SendReport report{SendReport::What::HoldEnded, entry.id, entry.job.owner, 0, {}, {}, false, false, false};
    // Its start is told once the first frame has left (or the send failed);
    // it ends at a stop, a failure or its time bound.
    bool started = false;
    Clock::time_point first;
    const auto cut = [&] { return Cut(entry); };
    const auto held = [&](int frames) {
        report.sent = static_cast<std::size_t>(frames);
        if (!started) {
            started = true;
            first = Clock::now();
            SendReport start = report;
            start.what = SendReport::What::Started;
            Post(std::move(start));
        }
        if (cut()) return false;
        // Time counts from the first frame, so a maxHoldSeconds_ of 0, the default, ends the hold
        // there as timed out.
        if (std::chrono::duration<double>(Clock::now() - first).count() >= maxHoldSeconds_) {
            report.timedOut = true;
            return false;
        }
        return true;
    };
    report.outcome = sender_.Hold(entry.job.codes.at(0), held, cut);
    report.ending = stopping_;
    {
        std::lock_guard lock(mutex_);
        report.ending = report.ending || ending_;
    }
    // held was never called, so Started is posted here: a client gets it before HoldEnded either
    // way.
    if (!started) {
        SendReport start = report;
        start.what = SendReport::What::Started;
        start.sent = 0;
        start.timedOut = false;
        Post(std::move(start));
    }
    Post(std::move(report));
}

}  // namespace corvina::deck
