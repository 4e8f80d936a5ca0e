#pragma once

#include "deck/RunWords.h"
#include "deck/SendQueue.h"
#include "ir/CodeSender.h"
#include "mqtt/Requests.h"
#include "mqtt/Topics.h"

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace corvina::mqtt {

// The connection to the broker, as the service uses it.
class Broker {
public:
    virtual ~Broker() = default;
    // Hands a message to the connection; false when there is none.
    virtual bool Publish(const std::string& topic, const std::string& payload, bool retain) = 0;
};

using deck::DeckRuns;
using deck::RecordedDeckRuns;

// Serves the command topics: every message is checked on the loop's thread
// and answered there when refused; what is to be sent waits, bounded, in the
// deck's send queue, whose thread sends it with the pacing of every sender,
// so that a line that drains never holds up the connection. What that
// thread reports (failures, the deck's state) goes out through Pump, on the
// loop's thread again.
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
    void Stop() { queue_.Stop(); }
    // Stop, and waits for that end; what still waits is dropped. Then Pump
    // tells the last of it.
    void Finish();
    // What holds the deck, as the state topic says it.
    std::string State();

    // How often another program's run is looked for, at most.
    static constexpr double kStatePollSeconds = 0.5;

    // The text of the state topic while this service sends, as every
    // program says it.
    static constexpr const char* kSendingText = deck::kSendingText;
    static constexpr const char* kSendingKeys = deck::kSendingKeys;

private:
    void Refuse(Broker& broker, const std::string& what, const std::string& problem);
    // Logs one error and publishes it, within the budget.
    void TellError(Broker& broker, const std::string& logged, const std::string& published);
    void Report(Broker& broker, const deck::SendReport& report);

    Topics topics_;
    DeckRuns& runs_;
    std::ostream& log_;
    std::function<double()> now_;
    ErrorBudget budget_;
    std::string published_;  // the state last published
    std::optional<DeckRuns::Holder> other_;  // another program's run, as last looked for
    double lastPoll_ = -1e9;
    std::map<int, Request> requests_;  // by the queue's id, while it has them
    deck::SendQueue queue_;
};

}  // namespace corvina::mqtt
