#pragma once

#include <string>

// How corvina-mqtt stays up: the waits between attempts to reach the
// broker, and a log that tells each change of the connection's state once.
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

}  // namespace corvina::mqtt
