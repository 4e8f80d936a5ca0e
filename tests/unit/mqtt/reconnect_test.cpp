// Which version of MQTT the service asks a broker for: MQTT 5, and 3.1.1 at
// once and from then on for a broker that refuses 5, against fake brokers
// that answer as libmosquitto reports their answers.
#include "mqtt/Reconnect.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace corvina::mqtt;
using Answer = ProtocolChoice::Answer;

constexpr int kUnsupported5 = 0x84, kBadLogin5 = 0x86, kBadLogin311 = 4, kVersion311 = 1, kServerBusy5 = 0x89;

// A broker that speaks some versions and then answers every login alike.
struct FakeBroker {
    std::set<Protocol> speaks;
    int login = 0;  // the answer to a login in a version it speaks
    std::vector<Protocol> asked;

    int Login(Protocol protocol) {
        asked.push_back(protocol);
        if (!speaks.contains(protocol)) return protocol == Protocol::kMqtt5 ? kUnsupported5 : kVersion311;
        return login;
    }
};

// One connection as the service makes it: the login, and once more at
// once when the choice falls back; never more.
Answer Connect(ProtocolChoice& choice, FakeBroker& broker) {
    Answer answer = choice.Take(broker.Login(choice.Current()));
    if (answer == Answer::kFellBack) {
        answer = choice.Take(broker.Login(choice.Current()));
        EXPECT_NE(answer, Answer::kFellBack) << "a second fallback";
    }
    return answer;
}

TEST(MqttProtocol, AutoFallsBackOnceToThreeOneOneAndKeepsIt) {
    const std::set<Protocol> only311{Protocol::kMqtt311}, both{Protocol::kMqtt5, Protocol::kMqtt311};
    struct Case {
        const char* setting;
        std::set<Protocol> speaks;
        int login;
        Answer first, later;
        std::vector<Protocol> asked;  // over both connections
    };
    const auto five = Protocol::kMqtt5, old = Protocol::kMqtt311;
    const Case cases[] = {
        {"auto", both, 0, Answer::kAccepted, Answer::kAccepted, {five, five}},
        {"auto", only311, 0, Answer::kAccepted, Answer::kAccepted, {five, old, old}},
        // A wrong password on 3.1.1 is a refused login, in 3.1.1's code.
        {"auto", only311, kBadLogin311, Answer::kLoginRefused, Answer::kLoginRefused, {five, old, old}},
        // A broker of 5 that refuses the login is no reason to fall back.
        {"auto", both, kBadLogin5, Answer::kLoginRefused, Answer::kLoginRefused, {five, five}},
        {"auto", both, kServerBusy5, Answer::kRefused, Answer::kRefused, {five, five}},
        {"5", only311, 0, Answer::kVersionRefused, Answer::kVersionRefused, {five, five}},
        {"3.1.1", both, 0, Answer::kAccepted, Answer::kAccepted, {old, old}},
        // A broker that takes neither: refused, and no loop between them.
        {"auto", {}, 0, Answer::kVersionRefused, Answer::kVersionRefused, {five, old, old}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + ", login answered " + std::to_string(c.login));
        ProtocolChoice choice(c.setting);
        FakeBroker broker{c.speaks, c.login, {}};
        EXPECT_EQ(Connect(choice, broker), c.first);
        EXPECT_EQ(Connect(choice, broker), c.later);  // a reconnect
        EXPECT_EQ(broker.asked, c.asked);
    }
}

TEST(MqttProtocol, AnOlderBrokersRefusalInItsOwnCodeAlsoFallsBack) {
    ProtocolChoice choice;
    EXPECT_EQ(choice.Current(), Protocol::kMqtt5);
    EXPECT_EQ(choice.Take(kVersion311), Answer::kFellBack);
    EXPECT_EQ(choice.Current(), Protocol::kMqtt311);
    EXPECT_EQ(choice.Take(kVersion311), Answer::kVersionRefused);
    EXPECT_EQ(choice.Current(), Protocol::kMqtt311);
    EXPECT_STREQ(ProtocolName(choice.Current()), "MQTT 3.1.1");
    EXPECT_STREQ(ProtocolName(Protocol::kMqtt5), "MQTT 5");
}

}  // namespace
