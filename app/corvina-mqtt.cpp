// corvina-mqtt: drives the deck from an MQTT broker, and announces every
// panel key to Home Assistant through its MQTT discovery. It sends through
// the same IR module, port and pacing as every other program.

#include "ir/CodeSender.h"
#include "mqtt/Discovery.h"
#include "mqtt/MqttService.h"
#include "mqtt/MqttSettings.h"
#include "mqtt/Reconnect.h"
#include "deck/DeckChoice.h"
#include "deck/posix/WakePipe.h"
#include "serial/PortChoice.h"
#include "serial/Settings.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace mqtt = corvina::mqtt;

constexpr const char* kProgram = "corvina-mqtt";
constexpr int kKeepAliveSeconds = 30;
// The broker sends nothing larger: a command is far shorter, and what the
// broker would pass on from a hostile publisher stays bounded. MQTT 3.1.1
// cannot ask for it; there the service's own bound refuses what is longer.
constexpr std::uint32_t kMaxPacketBytes = mqtt::kMaxPayloadBytes + 1024;
// How long a clean stop waits for the broker to take its last messages.
constexpr double kGoodbyeSeconds = 3.0;
// How long the broker may take to answer the login.
constexpr double kLoginSeconds = 10.0;

void PrintHelp() {
    std::cout << R"(Usage: corvina-mqtt [--port DEVICE] [--line 38k] [--forget]

Drives the hi-fi system from an MQTT broker: every key (the panel's and
the others Corvina sends) is a button in Home Assistant, announced through its MQTT discovery, and the codes
go out through the IR LED on the serial port's transmit line.

  --port DEVICE   the serial device of the LED; else CORVINA_PORT, else the
                  settings file's port, else )"
              << corvina::serial::BuildDefaultDevice() << R"(
  --line 38k      send on the 38 kHz line; else CORVINA_LINE, else the
                  settings file's line, else 46k, the standard one
  --forget        remove the entities from Home Assistant (empty retained
                  discovery messages) and end
  --help          show this text
  --version       print the version

Settings, in )"
              << (corvina::serial::SettingsFilePath().empty() ? std::string("the settings file")
                                                               : corvina::serial::SettingsFilePath())
              << R"( ("key = value"):
)" << mqtt::SettingsHelp()
              << R"(
Topics, under the prefix (corvina):
  corvina/key/set     a key (as corvina-send --list names it) or a code value
  corvina/keys/set    up to 50 of them, blank between them, 0.5 s apart
  corvina/text/set    a text for the deck's title entry, up to 255 characters
  corvina/state       (retained) idle, or what holds the deck
  corvina/availability (retained) online, or offline
  corvina/error       why a request was refused or did not reach the deck

At most 16 requests and 300 codes wait at once (some three minutes of
sending); more are refused on corvina/error. It reconnects when the broker
goes or refuses it, 1 s after and then less often, up to every 60 s, and
ends on SIGTERM or SIGINT after the code under way.

Exit status: 0 when stopped by a signal (or --forget done), 1 when --forget
cannot reach the broker, 2 for bad arguments or settings.
)";
}

int Usage(const std::string& problem) {
    std::cerr << kProgram << ": " << problem << " (see " << kProgram << " --help)" << std::endl;
    return 2;
}

// libmosquitto's words for an error, without their full stop, to go on in a sentence.
std::string Words(const char* text) {
    std::string words = text ? text : "unknown error";
    if (!words.empty() && words.back() == '.') words.pop_back();
    return words;
}

// The words for a result of libmosquitto: for a system error the system's,
// read now; never "Success" for one whose errno has gone meanwhile.
std::string LibraryWords(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return errno ? std::strerror(errno) : "the connection failed without a reason";
    return Words(mosquitto_strerror(rc));
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The connection through libmosquitto, driven from this program's own poll
// loop, so that signals and the sending thread's news wake it at once.
class Connection final : public mqtt::Broker {
public:
    Connection(const mqtt::BrokerSettings& settings, mqtt::Protocol protocol) : settings_(settings) {
        mosq_ = mosquitto_new(nullptr, true, this);
        if (!mosq_) throw std::runtime_error("cannot make an MQTT client: out of memory");
        Use(protocol);
        mosquitto_connect_v5_callback_set(mosq_, OnConnect);
        mosquitto_disconnect_v5_callback_set(mosq_, OnDisconnect);
        mosquitto_message_v5_callback_set(mosq_, OnMessage);
        mosquitto_publish_v5_callback_set(mosq_, OnPublish);
        mosquitto_log_callback_set(mosq_, OnLog);
    }
    ~Connection() override { mosquitto_destroy(mosq_); }

    // The version the next connection asks for.
    void Use(mqtt::Protocol protocol) {
        protocol_ = protocol;
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION,
                             protocol == mqtt::Protocol::kMqtt5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    }
    mqtt::Protocol protocol() const { return protocol_; }

    // The login, TLS and last will; empty, else why they cannot be used.
    std::string SetUp(const std::string& willTopic) {
        int rc = MOSQ_ERR_SUCCESS;
        if (!settings_.user.empty())
            rc = mosquitto_username_pw_set(mosq_, settings_.user.c_str(),
                                           settings_.password.empty() ? nullptr : settings_.password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) return std::string("cannot use the user name: ") + mosquitto_strerror(rc);
        if (settings_.tls) {
            rc = mosquitto_tls_set(mosq_, settings_.caFile.empty() ? nullptr : settings_.caFile.c_str(),
                                   settings_.caFile.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                return "cannot use TLS" + (settings_.caFile.empty() ? std::string() : " with " + settings_.caFile) +
                       ": " + (rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
        }
        if (!willTopic.empty()) {
            rc = mosquitto_will_set_v5(mosq_, willTopic.c_str(), static_cast<int>(std::strlen(mqtt::kOffline)),
                                       mqtt::kOffline, 1, true, nullptr);
            if (rc != MOSQ_ERR_SUCCESS) return std::string("cannot set the last will: ") + mosquitto_strerror(rc);
        }
        return {};
    }

    // Starts a connection; empty when under way, else why it failed.
    std::string Connect() {
        libraryError_.clear();
        mosquitto_property* properties = nullptr;
        if (protocol_ == mqtt::Protocol::kMqtt5)
            mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, kMaxPacketBytes);
        errno = 0;
        const int rc = mosquitto_connect_bind_v5(mosq_, settings_.host.c_str(), settings_.port, kKeepAliveSeconds,
                                                 nullptr, properties);
        mosquitto_property_free_all(&properties);
        if (rc == MOSQ_ERR_SUCCESS) return {};
        if (rc == MOSQ_ERR_EAI) return Why("the host name is not known");
        return Why(LibraryWords(rc));
    }

    void Subscribe(const std::vector<std::string>& topics) {
        // Fresh presses only: retained ones are never sent to us. MQTT 3.1.1
        // has no such option (its bits are reserved there); a retained
        // message comes with its retain flag, and the service refuses it.
        const int options = protocol_ == mqtt::Protocol::kMqtt5 ? MQTT_SUB_OPT_SEND_RETAIN_NEVER : 0;
        for (const std::string& topic : topics)
            mosquitto_subscribe_v5(mosq_, nullptr, topic.c_str(), 0, options, nullptr);
    }

    bool Publish(const std::string& topic, const std::string& payload, bool retain) override {
        if (!connected_) return false;
        int mid = 0;
        const int rc = mosquitto_publish_v5(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                            payload.data(), retain ? 1 : 0, retain, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return false;
        if (retain) unacknowledged_.insert(mid);
        return true;
    }

    void Disconnect() {
        mosquitto_disconnect(mosq_);
        connected_ = false;
        connecting_ = false;
    }

    // Why the connection failed, in the library's own words where it gave some.
    std::string Why(const std::string& fallback) {
        std::string why = libraryError_.empty() ? fallback : libraryError_;
        libraryError_.clear();
        return why;
    }

    // One turn of the loop: waits for the broker, the given file or the
    // timeout, then reads, writes and keeps the connection alive.
    void Turn(int wakeFd, double timeoutSeconds, bool& woken) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        const int sock = mosquitto_socket(mosq_);
        if (sock >= 0) fds[1] = {sock, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0};
        const int ms = static_cast<int>(std::max(0.0, timeoutSeconds) * 1000) + 1;
        woken = false;
        if (::poll(fds, 2, ms) > 0) {
            woken = fds[0].revents != 0;
            if (sock >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) mosquitto_loop_read(mosq_, 1);
            if (sock >= 0 && mosquitto_socket(mosq_) >= 0 && (fds[1].revents & POLLOUT)) mosquitto_loop_write(mosq_, 1);
        }
        if (mosquitto_socket(mosq_) >= 0) mosquitto_loop_misc(mosq_);
        // A socket that went without its callback (a failed read or write).
        if (mosquitto_socket(mosq_) < 0 && (connected_ || connecting_) && !lost_) {
            lost_ = true;
            lostConnected_ = connected_;
            lostWhy_ = "the connection was lost";
        }
    }

    // Flushes what is written and waits for the broker to take the retained
    // messages, at most seconds.
    void Drain(double seconds) {
        const double until = Now() + seconds;
        bool woken = false;
        while (Now() < until && mosquitto_socket(mosq_) >= 0 && (!unacknowledged_.empty() || mosquitto_want_write(mosq_)))
            Turn(-1, until - Now(), woken);
    }

    bool connected_ = false;
    bool connecting_ = false;
    // What happened since the last look, from the callbacks.
    std::optional<int> connack_;  // the broker's answer to the login
    bool lost_ = false;
    bool lostConnected_ = false;  // or lost before the login was answered
    std::string lostWhy_;
    std::vector<std::tuple<std::string, std::string, bool>> inbox_;

private:
    static void OnConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*) {
        auto* c = static_cast<Connection*>(self);
        c->connack_ = rc;
        c->connecting_ = false;
        c->connected_ = rc == 0;
    }
    static void OnDisconnect(mosquitto*, void* self, int rc, const mosquitto_property*) {
        auto* c = static_cast<Connection*>(self);
        if (c->connected_ || c->connecting_) {
            c->lost_ = true;
            c->lostConnected_ = c->connected_;
            c->lostWhy_ = rc == MOSQ_ERR_SUCCESS ? "disconnected" : LibraryWords(rc);
        }
        c->connected_ = false;
        c->connecting_ = false;
        c->unacknowledged_.clear();
    }
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property*) {
        auto* c = static_cast<Connection*>(self);
        // Bounded by the packets read in one turn of the loop.
        c->inbox_.emplace_back(m->topic ? m->topic : "",
                               std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                               m->retain);
    }
    // The library's own words on a failure, which its error codes lack
    // ("certificate verify failed"). Its errors never hold the password.
    static void OnLog(mosquitto*, void* self, int level, const char* text) {
        if (level == MOSQ_LOG_ERR && text) static_cast<Connection*>(self)->libraryError_ = text;
    }
    static void OnPublish(mosquitto*, void* self, int mid, int, const mosquitto_property*) {
        static_cast<Connection*>(self)->unacknowledged_.erase(mid);
    }

    const mqtt::BrokerSettings& settings_;
    mosquitto* mosq_ = nullptr;
    mqtt::Protocol protocol_ = mqtt::Protocol::kMqtt5;
    std::set<int> unacknowledged_;
    std::string libraryError_;
};

std::string Where(const mqtt::BrokerSettings& settings) {
    return settings.host + ":" + std::to_string(settings.port) + (settings.tls ? " (TLS)" : "");
}

// Why the broker refused the login, in words: rc as the answer to a login
// asked with protocol.
std::string Refusal(int rc, mqtt::Protocol protocol, mqtt::ProtocolChoice::Answer answer) {
    using Answer = mqtt::ProtocolChoice::Answer;
    // A refusal of MQTT 5 comes as 5's reason, whatever the broker spoke.
    const std::string words = Words(protocol == mqtt::Protocol::kMqtt5 || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION
                                        ? mosquitto_reason_string(rc)
                                        : mosquitto_connack_string(rc));
    if (answer == Answer::kLoginRefused) return words + " (check mqtt_user and mqtt_password)";
    if (answer == Answer::kVersionRefused && protocol == mqtt::Protocol::kMqtt5)
        return words + " (it may take mqtt_protocol = 3.1.1, or auto)";
    return words;
}

std::string FellBack(const mqtt::BrokerSettings& settings) {
    return "the broker " + Where(settings) + " does not take MQTT 5; speaking MQTT 3.1.1 to it from now on";
}

// Connects once and publishes the empty retained messages that remove the
// entities.
int Forget(Connection& connection, mqtt::ProtocolChoice& choice, const mqtt::BrokerSettings& settings,
           const mqtt::Topics& topics) {
    const std::string prefix = settings.discovery.empty() ? mqtt::kDefaultDiscoveryPrefix : settings.discovery;
    for (;;) {
        if (const std::string why = connection.Connect(); !why.empty()) {
            std::cerr << kProgram << ": cannot reach the broker " << Where(settings) << ": " << why << std::endl;
            return 1;
        }
        connection.connecting_ = true;
        const double until = Now() + kLoginSeconds;
        bool woken = false;
        while (!connection.connack_ && !connection.lost_ && Now() < until) connection.Turn(-1, until - Now(), woken);
        const auto rc = connection.connack_;
        connection.connack_.reset();
        const auto answer = rc ? choice.Take(*rc) : mqtt::ProtocolChoice::Answer::kRefused;
        if (answer == mqtt::ProtocolChoice::Answer::kAccepted) break;
        const mqtt::Protocol asked = connection.protocol();
        const std::string why = rc ? Refusal(*rc, asked, answer)
                                   : connection.lost_ ? connection.Why(connection.lostWhy_) : "no answer to the login";
        connection.lost_ = false;
        connection.Disconnect();
        if (answer == mqtt::ProtocolChoice::Answer::kFellBack) {
            std::cerr << kProgram << ": " << FellBack(settings) << std::endl;
            connection.Use(choice.Current());
            continue;
        }
        std::cerr << kProgram << ": the broker " << Where(settings) << " did not take the login: " << why << std::endl;
        return 1;
    }
    const auto messages = mqtt::ForgetMessages(topics, prefix);
    for (const mqtt::Message& m : messages) connection.Publish(m.topic, m.payload, true);
    connection.Drain(kGoodbyeSeconds * 3);
    connection.Disconnect();
    std::cerr << kProgram << ": removed " << messages.size() << " entities under " << prefix << "/" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    corvina::deck::DeckOptions deckOptions;
    if (std::string problem; !corvina::deck::TakeDeckOptions(args, deckOptions, problem)) return Usage(problem);
    bool forget = false;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "corvina-mqtt " CORVINA_VERSION "\n";
            return 0;
        }
        if (arg == "--forget") {
            forget = true;
            continue;
        }
        return Usage("unknown argument '" + arg + "'");
    }

    // The settings: a fault in the file is fatal here, as a service must not
    // fall back to other settings than the user wrote.
    const std::string path = corvina::serial::SettingsFilePath();
    const corvina::serial::Settings file = corvina::serial::ReadSettings(path);
    std::vector<std::string> problems = file.problems;
    std::optional<mqtt::FileAccess> access;
    if (struct stat st {}; !path.empty() && ::stat(path.c_str(), &st) == 0)
        access = mqtt::FileAccess{st.st_uid == ::getuid(), static_cast<unsigned>(st.st_mode & 07777), st.st_uid == 0};
    const mqtt::BrokerSettings settings = mqtt::BrokerSettingsFrom(file, path, access, problems);
    if (!problems.empty()) {
        for (const std::string& problem : problems) std::cerr << kProgram << ": " << problem << std::endl;
        return 2;
    }
    const mqtt::Topics topics(settings.topic);

    mosquitto_lib_init();
    struct LibraryEnd {
        ~LibraryEnd() { mosquitto_lib_cleanup(); }
    } libraryEnd;
    std::signal(SIGPIPE, SIG_IGN);
    mqtt::ProtocolChoice protocol(settings.protocol);
    Connection connection(settings, protocol.Current());
    if (const std::string why = connection.SetUp(forget ? "" : topics.availability); !why.empty()) {
        std::cerr << kProgram << ": " << why << std::endl;
        return 2;
    }
    if (forget) return Forget(connection, protocol, settings, topics);

    const corvina::deck::DeckChoice deck = corvina::deck::ChooseDeck(deckOptions);
    for (const std::string& problem : deck.problems) std::cerr << kProgram << ": " << problem << std::endl;
    corvina::deck::UseDeck(deck);

    // The sending thread's news wake the loop through the same pipe as a
    // signal does; the byte tells them apart.
    std::optional<corvina::deck::WakePipe> wakes;
    try {
        wakes.emplace();
    } catch (const std::system_error& error) {
        std::cerr << kProgram << ": cannot start: " << error.what() << std::endl;
        return 1;
    }
    wakes->CatchStopSignals('s');
    bool stop = false;
    corvina::ir::ConsoleSender sender(std::cerr, kProgram);
    mqtt::RecordedDeckRuns runs(kProgram);
    mqtt::MqttService service(topics, sender, runs, std::cerr, [&wakes] { wakes->Post('n'); }, Now);

    std::cerr << kProgram << ": serving " << topics.prefix << "/ on the broker " << Where(settings)
              << (settings.user.empty() ? "" : " as " + settings.user) << "; sending to " << deck.port.device << " ("
              << deck.port.Origin() << ") on the " << deck.line.line->name << " line (" << deck.line.Origin() << ")"
              << std::endl;

    const auto discovery = settings.discovery.empty()
                               ? std::vector<mqtt::Message>{}
                               : mqtt::DiscoveryMessages(topics, settings.discovery, CORVINA_VERSION);
    mqtt::Backoff backoff;
    mqtt::StateChanges changes;
    const auto log = [&changes](const std::string& state) {
        if (changes.Changed(state)) std::cerr << kProgram << ": " << state << std::endl;
    };
    const std::string later = "; trying again in 1 s, then less often, up to every 60 s";
    double retryAt = 0.0;  // when to try to connect again; 0: connected or connecting
    double connectStarted = 0.0;

    while (!stop) {
        if (!connection.connected_ && !connection.connecting_ && Now() >= retryAt) {
            const std::string why = connection.Connect();
            if (why.empty()) {
                connection.connecting_ = true;
                connectStarted = Now();
                retryAt = 0.0;
            } else {
                log("cannot reach the broker " + Where(settings) + ": " + why + later);
                retryAt = Now() + backoff.Next();
            }
        }
        bool woken = false;
        connection.Turn(wakes->ReadEnd(), retryAt > 0.0 ? retryAt - Now() : 1.0, woken);
        if (woken && wakes->Drain().find('s') != std::string::npos) stop = true;
        if (const auto rc = connection.connack_) {
            connection.connack_.reset();
            const mqtt::Protocol asked = connection.protocol();
            const auto answer = protocol.Take(*rc);
            if (answer == mqtt::ProtocolChoice::Answer::kFellBack) {
                // Asked again at once, without a wait.
                log(FellBack(settings));
                connection.lost_ = false;
                connection.Disconnect();
                connection.Use(protocol.Current());
                retryAt = 0.0;
            } else if (answer == mqtt::ProtocolChoice::Answer::kAccepted) {
                backoff.Reset();
                log("connected to the broker " + Where(settings) + " with " + mqtt::ProtocolName(asked));
                connection.Subscribe({topics.keySet, topics.keysSet, topics.textSet});
                for (const mqtt::Message& m : discovery) connection.Publish(m.topic, m.payload, m.retain);
                service.Connected(connection);
            } else {
                log("the broker " + Where(settings) + " refused the login: " + Refusal(*rc, asked, answer) + later);
                connection.lost_ = false;
                connection.Disconnect();
                retryAt = Now() + backoff.Next();
            }
        }
        // A broker that takes the connection but never answers the login.
        if (connection.connecting_ && Now() - connectStarted > kLoginSeconds) {
            connection.lost_ = true;
            connection.lostConnected_ = false;
            connection.lostWhy_ = "no answer to the login in " + std::to_string(int(kLoginSeconds)) + " s";
        }
        if (connection.lost_) {
            connection.lost_ = false;
            connection.Disconnect();
            const std::string why = connection.Why(connection.lostWhy_);
            if (connection.lostConnected_)
                log("lost the broker " + Where(settings) + ": " + why + "; reconnecting");
            else
                log("cannot reach the broker " + Where(settings) + ": " + why + later);
            retryAt = Now() + backoff.Next();
        }
        auto inbox = std::move(connection.inbox_);
        connection.inbox_.clear();
        for (const auto& [topic, payload, retained] : inbox) service.Message(connection, topic, payload, retained);
        service.Pump(connection);
    }

    // The code under way goes out; what waits is dropped. Then offline.
    service.Finish();
    service.Pump(connection);
    if (connection.connected_) {
        connection.Publish(topics.availability, mqtt::kOffline, true);
        connection.Drain(kGoodbyeSeconds);
        connection.Disconnect();
    }
    std::cerr << kProgram << ": stopped" << std::endl;
    return 0;
}
