#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The topics corvina-mqtt serves, under one prefix ("corvina").
namespace corvina::mqtt {

inline constexpr const char* kDefaultPrefix = "corvina";
inline constexpr const char* kDefaultDiscoveryPrefix = "homeassistant";

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";
inline constexpr const char* kIdle = "idle";

struct Topics {
    explicit Topics(const std::string& prefix = kDefaultPrefix);

    std::string prefix;
    std::string keySet;        // one key a message
    std::string keysSet;       // keys separated by blanks
    std::string textSet;       // a text for the deck's title entry
    std::string state;         // retained: idle, or what holds the deck
    std::string availability;  // retained: online, offline (also the last will)
    std::string error;         // one message per refused or failed request
};

}  // namespace corvina::mqtt
