/*
 * Holds the small states behind reconnecting: the next wait, the last state told and the MQTT
 * version to ask for. Each answer may change what the next call gives, so ask once per event and
 * keep the result.
 */
#include "mqtt/Reconnect.h"

#include <algorithm>

namespace corvina::mqtt {

double Backoff::Next() {
    const double wait = next_;
    // The waits run 1, 2, 4, 8, 16, 32, then 60 instead of 64, and stay there until Reset().
    next_ = std::min(kMostSeconds, next_ * 2);
    return wait;
}

bool StateChanges::Changed(const std::string& state) {
    if (state == last_) return false;
    last_ = state;
    return true;
}

const char* ProtocolName(Protocol protocol) { return protocol == Protocol::kMqtt5 ? "MQTT 5" : "MQTT 3.1.1"; }

ProtocolChoice::ProtocolChoice(const std::string& setting)
    : current_(setting == "3.1.1" ? Protocol::kMqtt311 : Protocol::kMqtt5), mayFallBack_(setting == kProtocolAuto) {}

ProtocolChoice::Answer ProtocolChoice::Take(int code) {
    // CONNACK codes: 3.1.1's 1 to 5, and MQTT 5's reasons from 0x80 on. A
    // client asking for 5 may still get 3.1.1's 1 from an older broker.
    constexpr int kVersion311 = 1, kBadLogin311 = 4, kNotAuthorized311 = 5;
    constexpr int kVersion5 = 0x84, kBadLogin5 = 0x86, kNotAuthorized5 = 0x87;
    if (code == 0) return Answer::kAccepted;
    const bool five = current_ == Protocol::kMqtt5;
    if (code == kVersion311 || (five && code == kVersion5)) {
        if (!five || !mayFallBack_) return Answer::kVersionRefused;
        current_ = Protocol::kMqtt311;
        // One fallback only: with auto, 0x84 gives kFellBack, and a 1 after that gives
        // kVersionRefused.
        mayFallBack_ = false;
        return Answer::kFellBack;
    }
    // The codes are read by the version asked for: 4 is a refused login under 3.1.1, but plain
    // kRefused under 5.
    if (five ? code == kBadLogin5 || code == kNotAuthorized5 : code == kBadLogin311 || code == kNotAuthorized311)
        return Answer::kLoginRefused;
    return Answer::kRefused;
}

}  // namespace corvina::mqtt
