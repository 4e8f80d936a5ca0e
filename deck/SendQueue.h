#pragma once

#include "ir/CodeSender.h"
#include "runtime/RunRecord.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The services' way to the deck: what their clients ask for waits in one
// queue, in the order it came, for one thread that sends it code after code
// with the pacing of every sender. A client's codes are cancelled together,
// what became of each job comes back as a report, and a run takes the deck
// for itself while it goes out.
namespace corvina::deck {

// The deck as every program shares it: one run at a time.
class DeckRuns {
public:
    virtual ~DeckRuns() = default;
    struct Holder {
        std::string state;  // what it does, as a state says it: "recording track 3"
        std::string busy;   // the sentence that refuses a run: "The deck is busy: ..."
    };
    // Another program's run that holds the deck; nothing when none does.
    virtual std::optional<Holder> OtherRun() = 0;
    // Takes the deck for a run of this program (what: "sending a text");
    // false, with the sentence that says who holds it, when another run
    // does. Called from the sending thread, the others from the loop's.
    virtual bool BeginRun(const std::string& what, std::string& busy) = 0;
    virtual void EndRun() = 0;
};

// The deck as the run record shares it among the user's programs.
class RecordedDeckRuns final : public DeckRuns {
public:
    explicit RecordedDeckRuns(std::string program) : program_(std::move(program)) {}
    std::optional<Holder> OtherRun() override;
    bool BeginRun(const std::string& what, std::string& busy) override;
    void EndRun() override;

private:
    std::string program_;
    runtime::RunClaim claim_;  // the sending thread's alone
};

struct SendJob {
    int owner = 0;  // whose it is: an owner's jobs are cancelled together
    std::vector<std::int32_t> codes;  // in order, each a pacing after the one before
    // A held key: codes[0]'s frame again and again until StopHold, a
    // failure or the time bound. Cancelling its owner leaves it.
    bool hold = false;
    // A run that takes the deck through the queue's DeckRuns as it starts,
    // in the state's words ("sending a text"); empty for none.
    std::string run;
    // A claim taken as the job was queued (ShareClaim), let go once it is done.
    std::shared_ptr<runtime::RunClaim> claim;
};

struct SendReport {
    enum class What {
        Done,       // every code went out, or the job ended early (cut, failure, busy)
        Started,    // a held key's first frame has left, or it failed before
        HoldEnded,  // a held key let go
    };
    What what = What::Done;
    int job = 0;
    int owner = 0;
    std::size_t sent = 0;  // codes, or a held key's frames
    // Of the code that ended the job early, else of its last code: Sent,
    // Cancelled, or Failed with why.
    ir::SendOutcome outcome;
    std::string busy;  // the run was refused: the sentence that says who holds the deck
    bool cut = false;       // cancelled before all its codes went out
    bool ending = false;    // because the queue stops
    bool timedOut = false;  // a held key at its time bound
};

class SendQueue {
public:
    // wake is called from the sending thread once a report waits or a run
    // has started; runs takes the deck for jobs that name a run.
    SendQueue(ir::CodeSender& sender, std::function<void()> wake, DeckRuns* runs = nullptr,
              double maxHoldSeconds = 0.0);
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Queues a job; its id comes back, and with each of its reports.
    int Add(SendJob job);
    // The owner's jobs that wait are taken off and come back; its job under
    // way ends after its code under way, and its report says so. Held keys
    // stay.
    std::vector<std::pair<int, SendJob>> CancelOwner(int owner);
    // The held key, queued or under way, ends after its frame.
    void StopHold();
    // Ends the sending after the code under way; nothing more starts. Safe
    // from any thread.
    void Stop();
    bool Stopping() const { return stopping_; }
    // Stop, and waits for the sending thread's end; the jobs that never
    // started come back.
    std::vector<std::pair<int, SendJob>> Finish();
    std::deque<SendReport> TakeReports();

    struct Load {
        std::size_t waiting = 0;  // jobs
        std::size_t codes = 0;    // waiting or under way
    };
    Load CurrentLoad();
    // The run of this queue under way, in its words; empty when none.
    std::string RunUnderWay();

    // A claim of the deck that the jobs queued meanwhile share, taken when
    // none of them holds one: so a service's runs, queued in turn, hold the
    // deck as one. Nothing, with the refusal, when another program holds it.
    std::shared_ptr<runtime::RunClaim> ShareClaim(const std::string& program, const std::string& doing, bool holdsPort,
                                                  std::string& refusal);

private:
    struct Entry {
        int id = 0;
        SendJob job;
    };
    void SendingThread();
    void Post(SendReport report);
    void Send(const Entry& entry);
    void Hold(const Entry& entry);
    bool Cut(const Entry& entry);

    ir::CodeSender& sender_;
    std::function<void()> wake_;
    DeckRuns* runs_;
    double maxHoldSeconds_;
    std::weak_ptr<runtime::RunClaim> shared_;  // the loop's thread only
    int nextId_ = 1;

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Entry> waiting_;
    std::deque<SendReport> reports_;
    std::size_t codes_ = 0;  // of the jobs waiting
    std::size_t underWayCodes_ = 0;
    int underWay_ = 0;
    int underWayOwner_ = 0;
    bool underWayHold_ = false;
    std::string running_;
    int cutJob_ = 0;
    bool stopHold_ = false;
    bool ending_ = false;
    std::atomic<bool> stopping_{false};
    std::thread sending_;
};

}  // namespace corvina::deck
