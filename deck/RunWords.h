#pragma once

#include <string>

// What a run does, in the one wording that the run record, the MQTT state
// and the busy messages of every program share.
namespace corvina::deck {

inline constexpr const char* kSendingText = "sending a text";
inline constexpr const char* kSendingKeys = "sending keys";

// As the run record says it after the program's name: "is sending a text".
inline std::string Doing(const char* what) { return std::string("is ") + what; }

}  // namespace corvina::deck
