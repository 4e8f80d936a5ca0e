#pragma once

#include <string>

// How corvina-mqtt stays up: the waits between attempts to reach the
// broker, a log that tells each change of the connection's state once, and
// the version of MQTT the broker takes.
namespace corvina::mqtt {

// 1 s after the first failure, doubling up to 60 s; back to 1 s once a
// connection has been accepted.
class Backoff {
public:
    static constexpr double kFirstSeconds = 1.0;
    static constexpr double kMostSeconds = 60.0;

    // The wait before the next attempt, and the one after grows.
    double Next();
    void Reset() { next_ = kFirstSeconds; }

private:
    double next_ = kFirstSeconds;
};

// Says whether a state is new: a broker that stays away, or refuses the
// login every time, is told once and not at every attempt.
class StateChanges {
public:
    // True when state differs from the last one given (the first always is).
    bool Changed(const std::string& state);
    void Forget() { last_.clear(); }

private:
    std::string last_;
};

// The version of MQTT spoken to the broker.
enum class Protocol { kMqtt5, kMqtt311 };

// "MQTT 5", "MQTT 3.1.1".
const char* ProtocolName(Protocol protocol);

// The values of mqtt_protocol: auto (the default: MQTT 5, and 3.1.1 for a
// broker that refuses 5), 5 or 3.1.1.
inline constexpr const char* kProtocolAuto = "auto";

// Which version to ask the broker for, and what its answer to a login means.
// With auto a broker that refuses MQTT 5 is asked again at once with 3.1.1,
// and 3.1.1 is kept for it from then on.
class ProtocolChoice {
public:
    enum class Answer {
        kAccepted,
        kFellBack,        // MQTT 5 refused: ask again now, with 3.1.1
        kVersionRefused,  // the version asked for is refused, and there is no other to try
        kLoginRefused,    // the user name or password, or the right to connect
        kRefused,         // any other reason
    };

    explicit ProtocolChoice(const std::string& setting = kProtocolAuto);
    Protocol Current() const { return current_; }
    // The broker's answer to a login asked with Current(): its CONNACK code
    // as libmosquitto reports it (a 3.1.1-only broker's refusal of MQTT 5
    // comes as 5's "unsupported protocol version").
    Answer Take(int code);

private:
    Protocol current_;
    bool mayFallBack_;
};

}  // namespace corvina::mqtt
