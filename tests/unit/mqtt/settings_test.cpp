// corvina-mqtt's keys in the settings file: their defaults, their checks,
// and a password only in a file of the user's alone.
#include "mqtt/MqttSettings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace corvina::mqtt;
using corvina::testing::TempDir;

BrokerSettings Read(const std::string& path, std::vector<std::string>& problems,
                    std::optional<FileAccess> access = FileAccess{}) {
    const corvina::serial::Settings file = corvina::serial::ReadSettings(path);
    problems = file.problems;
    return BrokerSettingsFrom(file, path, access, problems);
}

// Three reads, from nothing set to everything set, so that a default can be told from a value
// taken from the file.
TEST(MqttSettings, DefaultsAndEveryKey) {
    TempDir dir{"mqtt-settings"};
    std::vector<std::string> problems;
    // A file that does not exist is no problem: the defaults come back and the list stays empty.
    BrokerSettings s = Read(dir / "missing.conf", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(s.host, "localhost");
    EXPECT_EQ(s.port, 1883);
    EXPECT_FALSE(s.tls);
    EXPECT_EQ(s.topic, "corvina");
    EXPECT_EQ(s.discovery, "homeassistant");
    EXPECT_EQ(s.protocol, "auto");

    // The default port depends on mqtt_tls: 1883 without it, 8883 with it, when the file sets no
    // mqtt_port.
    s = Read(dir.Write("tls.conf", "mqtt_tls = yes\n"), problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(s.port, 8883);

    // The port 8884 is neither of the two defaults, so a default that overrode the file would
    // show. The serial side's "port" key stands in the same file and must not be reported, and the
    // blank inside the password must survive.
    s = Read(dir.Write("all.conf", "port = /dev/ttyUSB0\nmqtt_host = hub.lan\nmqtt_port = 8884\nmqtt_user = ann\n"
                                   "mqtt_password = s3cret word\nmqtt_tls = yes\nmqtt_ca_file = /etc/hub-ca.pem\n"
                                   "mqtt_topic = flat/hifi\nmqtt_discovery = off\nmqtt_protocol = 3.1.1\n"),
             problems);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(s.host, "hub.lan");
    EXPECT_EQ(s.port, 8884);
    EXPECT_EQ(s.user, "ann");
    EXPECT_EQ(s.password, "s3cret word");
    EXPECT_TRUE(s.tls);
    EXPECT_EQ(s.caFile, "/etc/hub-ca.pem");
    EXPECT_EQ(s.topic, "flat/hifi");
    // The word "off" comes back as an empty prefix, not as the text "off".
    EXPECT_EQ(s.discovery, "");
    EXPECT_EQ(s.protocol, "3.1.1");
}

TEST(MqttSettings, BadValuesNameTheFileAndTheLineAndNeverThePassword) {
    TempDir dir{"mqtt-bad"};
    struct Case {
        std::string contents;
        std::string problem;  // a part of the one message
    };
    const Case cases[] = {
        {"mqtt_port = 0\n", "line 1: \"mqtt_port = 0\" is refused: a port is a number from 1 to 65535"},
        {"#\nmqtt_port = 65536\n", "line 2: \"mqtt_port = 65536\" is refused"},
        {"mqtt_port = 18a\n", "is refused: a port is a number"},
        {"mqtt_tls = true\n", "\"mqtt_tls = true\" is refused: say yes or no"},
        {"mqtt_protocol = 3\n", "\"mqtt_protocol = 3\" is refused: say auto, 5 or 3.1.1"},
        {"mqtt_host = hub lan\n", "is refused: a host name holds no blanks"},
        {"mqtt_topic = home/#\n", "is refused: a topic prefix holds no wildcard"},
        {"mqtt_topic = home/+/x\n", "is refused: a topic prefix holds no wildcard"},
        {"mqtt_topic = /corvina\n", "is refused: a topic prefix has no '/' at either end"},
        {"mqtt_topic = a//b\n", "no empty level"},
        {"mqtt_discovery = $SYS\n", "are the broker's own"},
        {"mqtt_topic = " + std::string(101, 'a') + "\n", "at most 100 bytes"},
        {"mqtt_password = s3cret\x01\n", "\"mqtt_password = (not shown)\" holds characters that are no text"},
        {"mqtt_password = s3cret\nmqtt_password = s3cret\n", "the broker's password is set a second time"},
        {"mqtt_user = ann\nmqtt_pasword = s3cret\n", "has the unknown key \"mqtt_pasword\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        const std::string path = dir.Write("bad.conf", c.contents);
        std::vector<std::string> problems;
        Read(path, problems);
        // One fault must give one message, and the checks below index problems[0], so a wrong
        // count ends the test here.
        ASSERT_EQ(problems.size(), 1u);
        // With 0 as its second argument rfind can match only at the start, so this asks that the
        // message begins with the file's path.
        EXPECT_EQ(problems[0].rfind("The settings file " + path + ", line ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        if (c.problem.find("unknown key") == std::string::npos) {
            // The search is for the literal s3cret, so a password in a new case has to contain it
            // for this check to mean anything.
            EXPECT_EQ(problems[0].find("s3cret"), std::string::npos) << problems[0];
        }
    }
}

// The file is written once. Owner and mode are passed in through FileAccess, so another user's or
// root's file can be tried without changing anything on disk.
TEST(MqttSettings, APasswordNeedsAFileOfTheUsersAloneAndSettingsThatGoTogether) {
    TempDir dir{"mqtt-private"};
    const std::string path = dir.Write("corvina.conf", "mqtt_user = ann\nmqtt_password = s3cret\n");
    struct Case {
        FileAccess access;
        std::string problem;  // empty: none
    };
    // The same mode can pass or fail with the owner: 0640 lets the group read, which is refused
    // for the user's own file and accepted for root's. For root's file 0644 fails by the read bit
    // for others (0004), and 0660 by the write bit for the group (0020).
    const Case cases[] = {
        {{true, 0600}, ""},
        {{true, 0400}, ""},
        {{true, 0644}, "holds mqtt_password, so it must be yours alone (mode 0600), but others may read it (mode 0644)"},
        {{true, 0640}, "others may read it (mode 0640)"},
        {{false, 0600}, "but it belongs to another user"},
        // Root's file of the system services, read through their group.
        {{false, 0640, true}, ""},
        {{false, 0600, true}, ""},
        {{false, 0644, true}, "so only root may write it and only its group read it (mode 0640), but it has mode 0644"},
        {{false, 0660, true}, "but it has mode 0660"},
    };
    for (const Case& c : cases) {
        // The trace prints the mode in decimal: 0640 shows as 416.
        SCOPED_TRACE(c.access.mode);
        std::vector<std::string> problems;
        Read(path, problems, c.access);
        if (c.problem.empty()) {
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        // The message must also give the command that mends the mode, with the file's path: 640
        // for root's file, 600 otherwise.
        EXPECT_NE(problems[0].find((c.access.ownedByRoot ? "chmod 640 " : "chmod 600 ") + path), std::string::npos)
            << problems[0];
        EXPECT_EQ(problems[0].find("s3cret"), std::string::npos) << problems[0];
    }
    // Without a password any mode will do.
    std::vector<std::string> problems;
    Read(dir.Write("open.conf", "mqtt_user = ann\n"), problems, FileAccess{true, 0644});
    EXPECT_TRUE(problems.empty());

    // Each line is valid by itself; only the combination is refused. The second case leaves
    // mqtt_tls out altogether, which counts as not yes.
    const std::pair<std::string, std::string> together[] = {
        {"mqtt_password = s3cret\n", "sets mqtt_password without mqtt_user"},
        {"mqtt_ca_file = /etc/ca.pem\n", "sets mqtt_ca_file while mqtt_tls is not yes"},
        {"mqtt_topic = same\nmqtt_discovery = same\n", "the same prefix"},
    };
    for (const auto& [contents, problem] : together) {
        Read(dir.Write("together.conf", contents), problems);
        ASSERT_EQ(problems.size(), 1u) << contents;
        EXPECT_NE(problems[0].find(problem), std::string::npos) << problems[0];
    }
}

}  // namespace
