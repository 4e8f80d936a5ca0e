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

MqttService::MqttService(Topics topics, ir::CodeSender& sender, DeckRuns& runs, std::ostream& log,
                         std::function<void()> wake, std::function<double()> now)
    : topics_(std::move(topics)),
      runs_(runs),
      log_(log),
      now_(std::move(now)),
      queue_(sender, std::move(wake), &runs) {}

MqttService::~MqttService() { Finish(); }

void MqttService::Finish() {
    // What never started is dropped without a word, as at a stop.
    for (const auto& [id, job] : queue_.Finish()) requests_.erase(id);
}

std::string MqttService::State() {
    if (std::string running = queue_.RunUnderWay(); !running.empty()) return running;
    // The record is read at most every kStatePollSeconds, however many
    // messages come.
    if (const double now = now_(); now - lastPoll_ >= kStatePollSeconds) {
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
    broker.Publish(topics_.error, published, false);
}

void MqttService::Refuse(Broker& broker, const std::string& what, const std::string& problem) {
    TellError(broker, what + ": " + problem, problem);
}

void MqttService::Message(Broker& broker, std::string_view topic, std::string_view payload, bool retained) {
    const std::string what = text::Printable(topic) + " " + Excerpt(payload);
    if (queue_.Stopping()) return;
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
    if (parsed.request->IsRun() && other_) {
        Refuse(broker, what, other_->busy);
        return;
    }
    // Only this thread adds: the load can only have shrunk by the time the
    // job is queued.
    const deck::SendQueue::Load load = queue_.CurrentLoad();
    if (const std::string problem = BusyProblem(load.waiting, load.codes, *parsed.request); !problem.empty()) {
        Refuse(broker, what, problem);
        return;
    }
    deck::SendJob job;
    job.codes = parsed.request->codes;
    if (parsed.request->IsRun()) job.run = parsed.request->text ? kSendingText : kSendingKeys;
    requests_.emplace(queue_.Add(std::move(job)), std::move(*parsed.request));
}

void MqttService::Report(Broker& broker, const deck::SendReport& report) {
    const auto it = requests_.find(report.job);
    if (it == requests_.end()) return;
    const Request request = std::move(it->second);
    requests_.erase(it);
    // A run of this service has ended: another program's is looked for again.
    if (request.IsRun()) lastPoll_ = -1e9;
    if (!report.busy.empty()) {
        TellError(broker, request.what + ": " + report.busy, report.busy);
        return;
    }
    if (report.outcome.IsFailed()) {
        std::string line = request.what + " did not reach the deck: " + OneLine(report.outcome.Lines());
        if (request.codes.size() > 1)
            line += " (" + std::to_string(report.sent) + " of " + std::to_string(request.codes.size()) + " codes sent)";
        TellError(broker, line, line);
        return;
    }
    log_ << kProgram << request.what
         << (report.sent == request.codes.size() ? ": sent"
                                                 : ": stopped after " + std::to_string(report.sent) + " of " +
                                                       std::to_string(request.codes.size()) + " codes")
         << std::endl;
}

void MqttService::Pump(Broker& broker) {
    for (const deck::SendReport& report : queue_.TakeReports()) Report(broker, report);
    const std::string state = State();
    if (state != published_ && broker.Publish(topics_.state, state, true)) published_ = state;
}

}  // namespace corvina::mqtt
