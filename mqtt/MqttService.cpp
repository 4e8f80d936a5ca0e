/*
 * Takes requests from MQTT messages, has them sent to the deck by a thread of its own, and
 * publishes state and errors. Message checks a request and puts it in the queue; SendingThread
 * takes it out, claims the deck for a run and sends its codes. That thread never touches the
 * broker or the log: it leaves its lines under mutex_ and calls wake_, and Pump passes them on.
 * The queue, running_ and the waiting lines are shared under mutex_; the last look at other
 * programs' runs belongs to the loop's side.
 */
#include "mqtt/MqttService.h"

#include "text/Printable.h"

namespace corvina::mqtt {

namespace {

constexpr const char* kProgram = "corvina-mqtt: ";

// A payload as a log line quotes it: short, and printable.
std::string Excerpt(std::string_view payload) {
    constexpr std::size_t kShown = 60;
    std::string shown = text::Printable(payload.substr(0, kShown));
    if (payload.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

// A failure's lines in one: "Cannot open port: /dev/ttyS1: No such file or directory".
std::string OneLine(const std::vector<std::string>& lines) {
    std::string line;
    for (const std::string& each : lines) line += (line.empty() ? "" : ": ") + each;
    return line;
}

}  // namespace

std::optional<DeckRuns::Holder> RecordedDeckRuns::OtherRun() {
    const auto holder = runtime::DeckHolderNow();
    // A holder marked as here is no other run, so it gives the same answer as a free deck.
    if (!holder || holder->here) return std::nullopt;
    // "is recording track 3" as the state says it: "recording track 3".
    std::string doing = holder->doing;
    if (doing.rfind("is ", 0) == 0) doing.erase(0, 3);
    return Holder{doing.empty() ? holder->Words() : doing, holder->BusyMessage()};
}

bool RecordedDeckRuns::BeginRun(const std::string& what, std::string& busy) {
    // The "is " put in front here is what OtherRun takes off again. Each true must be followed by
    // EndRun, which gives the claim back.
    claim_ = runtime::ClaimDeck(runtime::RunName::Program("corvina-mqtt"), "is " + what);
    if (claim_) return true;
    busy = claim_.RefusalMessage();
    return false;
}

void RecordedDeckRuns::EndRun() { claim_.Release(); }

// The thread starts as soon as sending_ is constructed, so every member it uses must be
// constructed before it; the order of declaration in the class decides that.
MqttService::MqttService(Topics topics, ir::CodeSender& sender, DeckRuns& runs, std::ostream& log,
                         std::function<void()> wake, std::function<double()> now)
    : topics_(std::move(topics)),
      sender_(sender),
      runs_(runs),
      log_(log),
      wake_(std::move(wake)),
      now_(std::move(now)),
      sending_([this] { SendingThread(); }) {}

MqttService::~MqttService() { Finish(); }

void MqttService::Finish() {
    // Set before the lock is taken, so that a send under way sees it at once. Clearing the queue
    // drops what still waits. joinable makes a second call, as from the destructor, do no harm.
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        queue_.Clear();
    }
    work_.notify_all();
    if (sending_.joinable()) sending_.join();
}

std::string MqttService::State() {
    {
        std::lock_guard lock(mutex_);
        // This service's own run comes first and needs no look at the record. The lock ends with
        // this block, so reading the record does not hold up the sending thread.
        if (!running_.empty()) return running_;
    }
    // The record is read at most every kStatePollSeconds, however many
    // messages come.
    if (const double now = now_(); now - lastPoll_ >= kStatePollSeconds) {
        // Noted also when no run is found. After a look at 10.0 s, a call at 10.3 s answers from
        // other_, and one at 10.5 s looks again.
        lastPoll_ = now;
        other_ = runs_.OtherRun();
    }
    return other_ ? other_->state : kIdle;
}

void MqttService::Connected(Broker& broker) {
    broker.Publish(topics_.availability, kOnline, true);
    published_ = State();
    broker.Publish(topics_.state, published_, true);
}

void MqttService::TellError(Broker& broker, const std::string& logged, const std::string& published) {
    // A flood of bad requests is counted, not told one by one.
    if (!budget_.Take(now_())) return;
    if (const std::size_t held = budget_.TakeHeldBack())
        log_ << kProgram << held << " more refused requests were not told" << std::endl;
    log_ << kProgram << logged << std::endl;
    // Not retained: an error is for those who listen now, not for a client that subscribes later.
    broker.Publish(topics_.error, published, false);
}

void MqttService::Refuse(Broker& broker, const std::string& what, const std::string& problem) {
    TellError(broker, what + ": " + problem, problem);
}

void MqttService::Message(Broker& broker, std::string_view topic, std::string_view payload, bool retained) {
    const std::string what = text::Printable(topic) + " " + Excerpt(payload);
    if (stopping_) return;
    // A retained press would be sent again at every start and every
    // reconnect: only what is published now is a request.
    if (retained) {
        Refuse(broker, what, "a retained message is no request and is not sent; publish without retain");
        return;
    }
    Parsed parsed = ParseRequest(topics_, topic, payload);
    if (!parsed.request) {
        Refuse(broker, what, parsed.problem);
        return;
    }
    // While another program's run holds the deck a run is refused at once;
    // the claim as it starts has the last word.
    State();
    // State() is called above for what it leaves in other_; its text is not needed. Requests that
    // are no run pass even while another program has the deck.
    if (parsed.request->IsRun() && other_) {
        Refuse(broker, what, other_->busy);
        return;
    }
    std::string problem;
    {
        std::lock_guard lock(mutex_);
        // Add gives the reason in `problem` when it takes nothing. Refuse comes after the lock is
        // gone, so logging and publishing never happen under it.
        if (queue_.Add(std::move(*parsed.request), problem)) {
            work_.notify_one();
            return;
        }
    }
    Refuse(broker, what, problem);
}

void MqttService::Tell(std::string logged, std::string published) {
    {
        std::lock_guard lock(mutex_);
        told_.emplace_back(std::move(logged), std::move(published));
    }
    // Called without the lock, so that a Pump it sets off can take the mutex at once.
    wake_();
}

void MqttService::SendingThread() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            // The condition is checked under the lock before each wait, so a request added while
            // the last one was being sent is not missed.
            work_.wait(lock, [&] { return ending_ || !queue_.Empty(); });
            if (ending_) return;
            request = std::move(*queue_.Take());
        }
        std::string busy;
        const bool run = request.IsRun();
        // The deck is claimed when the run starts, not when it is queued, since another program
        // may have taken it in between. A refused run sends nothing and never sets running_.
        if (run && !runs_.BeginRun(request.text ? kSendingText : kSendingKeys, busy)) {
            Tell(request.what + ": " + busy, busy);
        } else {
            if (run) {
                {
                    std::lock_guard lock(mutex_);
                    running_ = request.text ? kSendingText : kSendingKeys;
                }
                stateChanged_ = true;
                wake_();
            }
            std::size_t sent = 0;
            std::vector<std::string> failure;
            for (const std::int32_t code : request.codes) {
                if (stopping_) break;
                // The sender asks this only before anything goes out: a
                // code cut short in its wait was not sent, and is not counted.
                bool cancelled = false;
                // Once true, cancelled stays true for this code, so the loop can tell after Send
                // that the wait was cut short.
                failure = sender_.Send(code, [&] { return cancelled = cancelled || stopping_.load(); });
                if (cancelled || !failure.empty()) break;
                ++sent;
            }
            if (!failure.empty()) {
                std::string line = request.what + " did not reach the deck: " + OneLine(failure);
                // If the second of three codes fails, the line ends in "(1 of 3 codes sent)"; a
                // single code needs no count.
                if (request.codes.size() > 1)
                    line += " (" + std::to_string(sent) + " of " + std::to_string(request.codes.size()) + " codes sent)";
                Tell(line, line);
            } else {
                std::lock_guard lock(mutex_);
                logged_.push_back(request.what + (sent == request.codes.size()
                                                      ? ": sent"
                                                      : ": stopped after " + std::to_string(sent) + " of " +
                                                            std::to_string(request.codes.size()) + " codes"));
            }
            // The claim is given back before running_ is cleared below, so the state does not go
            // idle while this service still holds the deck.
            if (run) runs_.EndRun();
        }
        {
            std::lock_guard lock(mutex_);
            // Reached for every request taken, refused and failed ones too, so each Take has its
            // Done.
            queue_.Done();
            // running_ is filled just for a run that began; other requests leave the state as it
            // was.
            if (!running_.empty()) stateChanged_ = true;
            running_.clear();
        }
        wake_();
    }
}

void MqttService::Pump(Broker& broker) {
    std::deque<std::pair<std::string, std::string>> told;
    std::deque<std::string> logged;
    {
        // Swapped out under the lock and worked through after it, so slow logging or publishing
        // does not hold up the sending thread.
        std::lock_guard lock(mutex_);
        told.swap(told_);
        logged.swap(logged_);
    }
    for (const std::string& line : logged) log_ << kProgram << line << std::endl;
    for (const auto& [line, published] : told) TellError(broker, line, published);
    // The start of a run sets the flag too. A last look so far back makes the next State() read
    // the record at once, unless this service is sending.
    if (stateChanged_.exchange(false)) lastPoll_ = -1e9;  // a run ended: look again
    const std::string state = State();
    // published_ moves on only when Publish took the message; otherwise the next Pump tries again.
    if (state != published_ && broker.Publish(topics_.state, state, true)) published_ = state;
}

}  // namespace corvina::mqtt
