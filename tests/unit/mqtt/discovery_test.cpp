// Home Assistant's discovery messages: one device, a button for every key,
// the title text and the deck's activity.
#include "mqtt/Discovery.h"
#include "deck/Keymap.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using namespace corvina::mqtt;
using nlohmann::json;

// The messages come in a fixed order that the checks below index into: one button for each entry
// of Keys(), in the order of Keys(), then the title text, then the activity sensor. A message
// added or moved in DiscoveryMessages has to be matched here.
TEST(MqttDiscovery, EveryKeyIsAButtonOfOneDeviceWithUniqueIds) {
    const Topics topics;
    const auto messages = DiscoveryMessages(topics, "homeassistant", "1.2.3");
    const auto& buttons = corvina::deck::Keys();
    // Fatal on a mismatch, because the checks after the loop index messages at buttons.size(),
    // which a shorter list would not have.
    ASSERT_EQ(messages.size(), buttons.size() + 2);
    std::set<std::string> ids, topicsSeen;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& m = messages[i];
        SCOPED_TRACE(m.topic);
        EXPECT_TRUE(m.retain);
        const json config = json::parse(m.payload);  // throws on anything but JSON
        // insert() reports false in its second member when the value is already in the set, so a
        // repeated id fails at the message that repeats it.
        EXPECT_TRUE(ids.insert(config.at("unique_id").get<std::string>()).second);
        EXPECT_TRUE(topicsSeen.insert(m.topic).second);
        EXPECT_EQ(config.at("availability_topic"), "corvina/availability");
        EXPECT_EQ(config.at("payload_available"), "online");
        EXPECT_EQ(config.at("payload_not_available"), "offline");
        EXPECT_EQ(config.at("device"), json::parse(R"({"identifiers":["corvina"],"name":"Corvina",
                                                       "model":"Infrared remote","sw_version":"1.2.3"})"));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test of the prefix.
        EXPECT_EQ(m.topic.rfind("homeassistant/", 0), 0u);
        EXPECT_EQ(m.topic.substr(m.topic.size() - 7), "/config");
        if (i < buttons.size()) {
            // The button's press is its key's name, which sends its code.
            EXPECT_EQ(m.topic, "homeassistant/button/corvina/" + KeyObjectId(buttons[i].name) + "/config");
            EXPECT_EQ(config.at("command_topic"), "corvina/key/set");
            EXPECT_EQ(config.at("name"), KeyLabel(buttons[i].name));
            // The payload goes back through the lookup from name to code, so a button whose
            // payload named another key or none would fail here.
            EXPECT_EQ(corvina::deck::CodeOfKeyName(config.at("payload_press").get<std::string>()), buttons[i].code);
        }
    }
    const json text = json::parse(messages[buttons.size()].payload);
    EXPECT_EQ(messages[buttons.size()].topic, "homeassistant/text/corvina/title_text/config");
    EXPECT_EQ(text.at("name"), "Deck title text");
    EXPECT_EQ(text.at("command_topic"), "corvina/text/set");
    EXPECT_EQ(text.at("max"), 255);
    const json sensor = json::parse(messages.back().payload);
    EXPECT_EQ(messages.back().topic, "homeassistant/sensor/corvina/activity/config");
    EXPECT_EQ(sensor.at("name"), "Deck activity");
    EXPECT_EQ(sensor.at("state_topic"), "corvina/state");
    // Plus and minus are spelled out in ids; were both signs turned into an underscore, vol+ and
    // vol- would share one id.
    EXPECT_EQ(ids.count("corvina_md_play"), 1u);
    EXPECT_EQ(ids.count("corvina_vol_plus"), 1u);
    EXPECT_EQ(ids.count("corvina_vol_minus"), 1u);
}

// The slash in the prefix becomes an underscore wherever an id is built, in the unique id, the
// device identifier and the discovery topic, but stays in the command topic, which is a real MQTT
// path.
TEST(MqttDiscovery, AnotherPrefixMakesOtherIdsAndForgetEmptiesTheSameTopics) {
    const Topics topics("flat/corvina");
    const auto messages = DiscoveryMessages(topics, "ha", "1");
    const json first = json::parse(messages.front().payload);
    EXPECT_EQ(messages.front().topic, "ha/button/flat_corvina/function/config");
    EXPECT_EQ(first.at("unique_id"), "flat_corvina_function");
    EXPECT_EQ(first.at("command_topic"), "flat/corvina/key/set");
    EXPECT_EQ(first.at("device").at("identifiers"), json::array({"flat_corvina"}));

    // An empty retained payload makes a broker drop the message it retains on that topic. Each
    // topic must therefore equal the announced one exactly, or the old entry would stay behind.
    const auto forget = ForgetMessages(topics, "ha");
    ASSERT_EQ(forget.size(), messages.size());
    for (std::size_t i = 0; i < forget.size(); ++i) {
        EXPECT_EQ(forget[i].topic, messages[i].topic);
        EXPECT_EQ(forget[i].payload, "");
        EXPECT_TRUE(forget[i].retain);
    }
}

TEST(MqttDiscovery, LabelsAndIdsOfKeys) {
    struct Case {
        const char* name;
        const char* label;
        const char* id;
    };
    // A hyphen inside a name becomes a space in the label and an underscore in the id, while one
    // at the end is a minus: a longer minus sign in the label, the word in the id.
    const Case cases[] = {
        {"md-play", "MD play", "md_play"},
        {"vol+", "Vol +", "vol_plus"},
        {"vol-", "Vol \xE2\x88\x92", "vol_minus"},
        {"edit-", "Edit \xE2\x88\x92", "edit_minus"},
        {"cd-open/close", "CD open/close", "cd_open_close"},
        {"dbfb", "DBFB", "dbfb"},
        {"cursor-left", "Cursor left", "cursor_left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyLabel(c.name), c.label);
        EXPECT_EQ(KeyObjectId(c.name), c.id);
    }
}

}  // namespace
