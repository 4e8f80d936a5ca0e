#pragma once

#include "ir/CodeSender.h"
#include "mqtt/Requests.h"
#include "mqtt/Topics.h"
#include "runtime/RunRecord.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <utility>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace corvina::mqtt {

// The connection to the broker, as the service uses it.
class Broker {
public:
    virtual ~Broker() = default;
    // Hands a message to the connection; false when there is none.
    virtual bool Publish(const std::string& topic, const std::string& payload, bool retain) = 0;
};

// The deck as every program shares it: one run at a time.
class DeckRuns {
public:
    virtual ~DeckRuns() = default;
    struct Holder {
        std::string state;  // what it does, as the state topic says it: "recording track 3"
        std::string busy;   // the sentence that refuses a run: "The deck is busy: ..."
    };
    // Another program's run that holds the deck; nothing when none does.
    virtual std::optional<Holder> OtherRun() = 0;
    // Takes the deck for a run of this program (what: "sending text");
    // false, with the sentence that says who holds it, when another run
    // does. Called from the sending thread, the others from the loop's.
    virtual bool BeginRun(const std::string& what, std::string& busy) = 0;
    virtual void EndRun() = 0;
};

// The deck as the run record shares it among the user's programs.
class RecordedDeckRuns final : public DeckRuns {
public:
    std::optional<Holder> OtherRun() override;
    bool BeginRun(const std::string& what, std::string& busy) override;
    void EndRun() override;

private:
    runtime::RunClaim claim_;  // the sending thread's alone
};

// Serves the command topics: every message is checked on the loop's thread
// and answered there when refused; what is to be sent waits, bounded, for a
// thread of its own that sends it with the pacing of every sender, so that
// a line that drains never holds up the connection. What that thread has to
// tell (failures, the deck's state) goes out through Pump, on the loop's
// thread again.
class MqttService {
public:
    // wake is called from the sending thread when Pump has something to do;
    // now gives seconds on a steady clock.
    MqttService(Topics topics, ir::CodeSender& sender, DeckRuns& runs, std::ostream& log, std::function<void()> wake,
                std::function<double()> now);
    ~MqttService();
    MqttService(const MqttService&) = delete;
    MqttService& operator=(const MqttService&) = delete;

    // The loop's thread only, from here on.
    void Connected(Broker& broker);
    void Message(Broker& broker, std::string_view topic, std::string_view payload, bool retained);
    void Pump(Broker& broker);
    // Asks the sending to end after the code under way; safe from any thread.
    void Stop() { stopping_ = true; }
    // Stop, and waits for that end; what still waits is dropped. Then Pump
    // tells the last of it.
    void Finish();
    // What holds the deck, as the state topic says it.
    std::string State();

    // How often another program's run is looked for, at most.
    static constexpr double kStatePollSeconds = 0.5;

    // The text of the state topic while this service sends.
    static constexpr const char* kSendingText = "sending text";
    static constexpr const char* kSendingKeys = "sending keys";

private:
    void SendingThread();
    void Refuse(Broker& broker, const std::string& what, const std::string& problem);
    // Logs one error and publishes it, within the budget.
    void TellError(Broker& broker, const std::string& logged, const std::string& published);
    void Tell(std::string logged, std::string published);

    Topics topics_;
    ir::CodeSender& sender_;
    DeckRuns& runs_;
    std::ostream& log_;
    std::function<void()> wake_;
    std::function<double()> now_;
    ErrorBudget budget_;
    std::string published_;  // the state last published
    std::optional<DeckRuns::Holder> other_;  // another program's run, as last looked for
    double lastPoll_ = -1e9;

    std::mutex mutex_;
    std::condition_variable work_;
    RequestQueue queue_;
    std::deque<std::pair<std::string, std::string>> told_;  // errors from the sending thread: logged, published
    std::deque<std::string> logged_;
    std::string running_;  // this service's run under way: the state's words
    bool ending_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stateChanged_{false};  // by this service's own run
    std::thread sending_;
};

}  // namespace corvina::mqtt
