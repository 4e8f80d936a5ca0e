/*
 * Builds the MQTT messages that announce the deck's entities to Home Assistant, and those that
 * take them away again. One list of entities feeds both, and one function makes their topics, so
 * that an announcement and its removal meet on the same topic. Nothing is sent here: the messages
 * are returned, and the results depend on the arguments and the key table alone.
 */
#include "mqtt/Discovery.h"

#include "mqtt/Requests.h"
#include "deck/Keymap.h"

#include <nlohmann/json.hpp>

namespace corvina::mqtt {

namespace {

using nlohmann::json;

// The prefix as the part of ids and topics that tells one corvina-mqtt's
// entities from another's on the same broker: "corvina", "flat/corvina" as
// "flat_corvina".
std::string NodeId(std::string_view prefix) {
    std::string id;
    for (const char c : prefix) {
        // Discovery topics take just these characters in an id. A '/' left in would add a level to
        // the topic. The test goes byte by byte, so a letter of two bytes in UTF-8 becomes two
        // underscores.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        id += keep ? c : '_';
    }
    return id;
}

json Device(const Topics& topics, const std::string& version) {
    // The same identifiers go into every entity's config; by them Home Assistant groups the
    // entities into one device.
    return json{{"identifiers", json::array({NodeId(topics.prefix)})},
                {"name", "Corvina"},
                {"model", "Infrared remote"},
                {"sw_version", version}};
}

// The entities: the component, the object id and the config without the
// parts that all share.
struct Entity {
    std::string component;
    std::string objectId;
    json config;
};

std::vector<Entity> Entities(const Topics& topics) {
    std::vector<Entity> entities;
    for (const auto& button : deck::Keys()) {
        // The press sends the key's own name, not its label or object id, to the topic that all
        // buttons share.
        entities.push_back({"button", KeyObjectId(button.name),
                            json{{"name", KeyLabel(button.name)},
                                 {"command_topic", topics.keySet},
                                 {"payload_press", std::string(button.name)}}});
    }
    entities.push_back({"text", "title_text",
                        json{{"name", "Deck title text"},
                             {"command_topic", topics.textSet},
                             {"min", 0},
                             {"max", kMaxTextCharacters},
                             {"mode", "text"}}});
    entities.push_back({"sensor", "activity", json{{"name", "Deck activity"}, {"state_topic", topics.state}}});
    return entities;
}

// With "homeassistant" and the prefix "corvina", the key "vol+" gets
// homeassistant/button/corvina/vol_plus/config.
std::string ConfigTopic(const std::string& discoveryPrefix, const Topics& topics, const Entity& entity) {
    return discoveryPrefix + "/" + entity.component + "/" + NodeId(topics.prefix) + "/" + entity.objectId + "/config";
}

}  // namespace

// Goes from '-' to '-', one word a round. "md-play" gives "MD" and then "play", which stays small
// because the label is no longer empty. In "vol-" the '-' is the last character, so the word is
// "vol-"; its sign is cut off and put back after a space.
std::string KeyLabel(std::string_view name) {
    std::string label;
    std::size_t at = 0;
    while (at < name.size()) {
        std::size_t end = name.find('-', at);
        // A '-' at the end is the key's sign, no separator.
        if (end == name.size() - 1) end = std::string_view::npos;
        std::string word(name.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        std::string sign;
        // A word that is nothing but a sign stays as it is, so that no empty word is left.
        if (!word.empty() && (word.back() == '+' || word.back() == '-') && word.size() > 1) {
            sign = word.back() == '+' ? " +" : " \xE2\x88\x92";  // the handset's minus
            word.pop_back();
        }
        if (word == "md" || word == "cd" || word == "dbfb") {
            for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
        } else if (label.empty() && !word.empty() && word[0] >= 'a' && word[0] <= 'z') {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        label += (label.empty() ? "" : " ") + word + sign;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return label;
}

std::string KeyObjectId(std::string_view name) {
    std::string id;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // '+' is spelled out wherever it stands, '-' just at the end; elsewhere '-' and '/' become
        // underscores. So "vol+" and "vol-" keep different ids.
        if (c == '+')
            id += "_plus";
        else if (c == '-' && i + 1 == name.size())
            id += "_minus";
        else if (c == '-' || c == '/')
            id += '_';
        else
            id += c;
    }
    return id;
}

std::vector<Message> DiscoveryMessages(const Topics& topics, const std::string& discoveryPrefix,
                                       const std::string& version) {
    std::vector<Message> messages;
    for (Entity& entity : Entities(topics)) {
        // The config is moved out, but component and objectId stay in the entity, as the ids and
        // the topic below still need them.
        json config = std::move(entity.config);
        config["unique_id"] = NodeId(topics.prefix) + "_" + entity.objectId;
        config["object_id"] = NodeId(topics.prefix) + "_" + entity.objectId;
        config["availability_topic"] = topics.availability;
        // These must be the words the service publishes on the availability topic, or the entities
        // would not show as available.
        config["payload_available"] = kOnline;
        config["payload_not_available"] = kOffline;
        config["device"] = Device(topics, version);
        messages.push_back({ConfigTopic(discoveryPrefix, topics, entity), config.dump(), true});
    }
    return messages;
}

// Needs the same prefixes the entities were announced with. A key that has since left the table is
// not in the list, so its old config stays on the broker.
std::vector<Message> ForgetMessages(const Topics& topics, const std::string& discoveryPrefix) {
    std::vector<Message> messages;
    for (const Entity& entity : Entities(topics))
        messages.push_back({ConfigTopic(discoveryPrefix, topics, entity), "", true});
    return messages;
}

}  // namespace corvina::mqtt
