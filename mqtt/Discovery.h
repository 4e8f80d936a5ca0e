#pragma once

#include "mqtt/Topics.h"

#include <string>
#include <string_view>
#include <vector>

// Home Assistant's MQTT discovery: retained config messages under the
// discovery prefix that make the deck one device with an entity for every
// panel key, the title text and what holds the deck.
namespace corvina::mqtt {

struct Message {
    std::string topic;
    std::string payload;
    bool retain = true;
};

// A key's name as a person reads it: "md-play" is "MD play", "vol+" "Vol +".
std::string KeyLabel(std::string_view name);
// A key's name as a part of a topic and of an id: "vol+" is "vol_plus".
std::string KeyObjectId(std::string_view name);

// The config messages: a button per key, the text entity and the sensor,
// every one naming the device and the availability topic.
std::vector<Message> DiscoveryMessages(const Topics& topics, const std::string& discoveryPrefix,
                                       const std::string& version);
// The same topics with empty retained messages, which remove the entities.
std::vector<Message> ForgetMessages(const Topics& topics, const std::string& discoveryPrefix);

}  // namespace corvina::mqtt
