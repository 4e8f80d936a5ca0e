#pragma once

#include "mqtt/Topics.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a message on a command topic asks for, and the queue of what waits
// to be sent, with the bounds that keep a hostile publisher from queueing
// more than a few minutes of codes.
namespace corvina::mqtt {

// The most keys of one message on keys/set.
inline constexpr std::size_t kMaxKeys = 50;
// The most characters of a text, as sent and as the deck gets it.
inline constexpr std::size_t kMaxTextCharacters = 255;
// The longest payload read at all; longer ones are refused unread.
inline constexpr std::size_t kMaxPayloadBytes = 4096;
// A key's name or code value is far shorter than this.
inline constexpr std::size_t kMaxKeyBytes = 64;

struct Request {
    std::vector<std::int32_t> codes;  // in order, 0.5 s apart
    // What was asked, for the log and the messages: "md-play", "3 keys",
    // "the text \"Side A\"".
    std::string what;
    bool text = false;
    // Several codes: a run, which takes the deck for itself.
    bool IsRun() const { return codes.size() > 1; }
};

struct Parsed {
    std::optional<Request> request;
    std::string problem;  // why nothing is sent; empty when request is set
};

// The request of a message on one of the command topics; a message on any
// other topic, or one the bounds refuse, gives a problem.
Parsed ParseRequest(const Topics& topics, std::string_view topic, std::string_view payload);

// What may wait for the sending thread, bounded in requests and in codes:
// with a text of 255 characters under way, 45 more codes may wait, about
// three minutes of sending in all.
inline constexpr std::size_t kMaxRequestsWaiting = 16;
inline constexpr std::size_t kMaxCodesQueued = 300;

// Why the request does not fit beside `waiting` requests and `codes` codes
// waiting or under way, in the words of the bound that refuses it; empty
// when it fits.
std::string BusyProblem(std::size_t waiting, std::size_t codes, const Request& request);

// At most kBurst error messages at once and kPerSecond after that; beyond
// it a flood of bad requests is counted, not published.
class ErrorBudget {
public:
    static constexpr double kPerSecond = 2.0;
    static constexpr double kBurst = 20.0;

    // May a message go out at `now` (seconds on a steady clock)?
    bool Take(double now);
    // The messages held back since the last that went out, and zeroes it.
    std::size_t TakeHeldBack();

private:
    double tokens_ = kBurst;
    double last_ = 0.0;
    bool started_ = false;
    std::size_t heldBack_ = 0;
};

}  // namespace corvina::mqtt
