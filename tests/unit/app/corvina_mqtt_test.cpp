// corvina-mqtt as a user runs it: against a real mosquitto of the test's own
// on a loopback port, with a password file, once through TLS, with
// mosquitto_pub and mosquitto_sub as the clients and a pseudo-terminal as
// the serial port.
#include "tests/support/LineDecoder.h"
#include "tests/support/PortTestFixture.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::BackgroundProgram;
using corvina::testing::RunProgram;
using corvina::testing::SentCodes;

const std::string kMqtt = CORVINA_MQTT_PATH;
const std::string kSend = CORVINA_SEND_PATH;

constexpr std::int64_t kMdPlay = 500015042, kMdPause = 500015041, kMdStop = 500015040;
constexpr const char* kUser = "hifi";
constexpr const char* kPassword = "Tr0mb0ne-7";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Waits until text() holds part at least n times; false after the timeout.
template <typename Text>
bool WaitFor(Text text, const std::string& part, std::size_t n = 1, seconds timeout = seconds(20)) {
    const auto deadline = steady_clock::now() + timeout;
    while (Count(text(), part) < n) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

class Mqtt : public corvina::testing::PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        if (IsSkipped()) return;
        port = corvina::testing::FreeLoopbackPort();
        ASSERT_GT(port, 0);
        const auto made = RunProgram(CORVINA_MOSQUITTO_PASSWD, {"-c", "-b", dir / "passwd", kUser, kPassword});
        ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
    }
    void TearDown() override {
        service.reset();
        subscriber.reset();
        broker.reset();
    }

    // mosquitto on the test's port, as this user (started as root it would
    // become its own user, which cannot read the test's folder).
    void StartBroker(bool tls = false) {
        const passwd* me = ::getpwuid(::geteuid());
        std::string conf = "listener " + std::to_string(port) + " 127.0.0.1\n" + "allow_anonymous false\n" +
                           "password_file " + dir / "passwd" + "\n" + "persistence false\n" +
                           "log_dest stderr\n" + "user " + (me ? me->pw_name : "root") + "\n";
        if (tls)
            conf += "cafile " + dir / "ca.pem" + "\ncertfile " + dir / "server.pem" + "\nkeyfile " + dir / "server.key" +
                    "\n";
        dir.Write("mosquitto.conf", conf);
        broker = std::make_unique<BackgroundProgram>(CORVINA_MOSQUITTO, std::vector<std::string>{"-c", dir / "mosquitto.conf"});
        ASSERT_TRUE(broker->WaitForErr(" running", seconds(10))) << broker->err();
    }

    // The settings file, the user's alone as a password needs.
    void WriteSettings(const std::string& extra = "", const std::string& password = kPassword) {
        std::filesystem::create_directories(config.path() / "corvina");
        const std::string file = (config.path() / "corvina" / "corvina.conf").string();
        std::ofstream(file) << "mqtt_port = " << port << "\nmqtt_user = " << kUser << "\nmqtt_password = " << password
                            << "\n" << extra;
        ::chmod(file.c_str(), 0600);
    }

    void StartService() {
        service = std::make_unique<BackgroundProgram>(kMqtt, std::vector<std::string>{"--port", pty->linkPath()});
    }

    // Prints what arrives on corvina/# and homeassistant/#; ready once the
    // service's retained availability has come.
    void StartSubscriber(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"-h", "127.0.0.1", "-p", std::to_string(port), "-u", kUser, "-P", kPassword,
                                         "-v", "-t", "corvina/#", "-t", "homeassistant/#"};
        args.insert(args.end(), more.begin(), more.end());
        subscriber = std::make_unique<BackgroundProgram>(CORVINA_MOSQUITTO_SUB, args, true);
    }
    std::string Received() const { return subscriber->err(); }
    std::string Log() const { return service->err(); }
    bool WaitForReceived(const std::string& part, std::size_t n = 1) {
        return WaitFor([this] { return Received(); }, part, n);
    }
    bool WaitForLog(const std::string& part, std::size_t n = 1) {
        return WaitFor([this] { return Log(); }, part, n);
    }

    void Publish(const std::string& topic, const std::string& payload) {
        const auto r = RunProgram(CORVINA_MOSQUITTO_PUB, {"-h", "127.0.0.1", "-p", std::to_string(port), "-u", kUser, "-P",
                                                          kPassword, "-t", topic, "-m", payload});
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    }

    // A running service with its discovery seen by the subscriber.
    void StartAll() {
        StartBroker();
        WriteSettings();
        StartService();
        ASSERT_TRUE(WaitForLog("connected to the broker localhost:" + std::to_string(port))) << Log();
        StartSubscriber();
        ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received() << Log();
    }

    std::vector<std::int64_t> Codes(std::size_t n) { return SentCodes(pty->WaitForLines(n, seconds(40))); }

    corvina::testing::TempDir dir{"mqtt-e2e"};
    int port = 0;
    std::unique_ptr<BackgroundProgram> broker, service, subscriber;
};

TEST_F(Mqtt, DiscoveryAnnouncesEveryKeyAndPressesReachTheLine) {
    StartAll();
    std::istringstream listed(RunProgram(kSend, {"--list"}).out);
    std::set<std::string> keys;
    for (std::string code, name; listed >> code >> name;) keys.insert(name);
    ASSERT_EQ(keys.size(), 34u);
    ASSERT_TRUE(WaitForReceived("homeassistant/", keys.size() + 2)) << Received();

    std::istringstream received(Received());
    std::set<std::string> ids, presses;
    std::size_t buttons = 0, configs = 0;
    for (std::string line; std::getline(received, line);) {
        if (line.rfind("homeassistant/", 0) != 0) continue;
        ++configs;
        const std::string topic = line.substr(0, line.find(' '));
        const auto config = nlohmann::json::parse(line.substr(topic.size() + 1));  // throws unless JSON
        EXPECT_TRUE(ids.insert(config.at("unique_id").get<std::string>()).second) << line;
        EXPECT_EQ(config.at("availability_topic"), "corvina/availability");
        EXPECT_EQ(config.at("device").at("name"), "Corvina");
        EXPECT_EQ(config.at("device").at("model"), "Infrared remote");
        if (topic.rfind("homeassistant/button/corvina/", 0) == 0) {
            ++buttons;
            EXPECT_EQ(config.at("command_topic"), "corvina/key/set");
            presses.insert(config.at("payload_press").get<std::string>());
        }
    }
    EXPECT_EQ(configs, keys.size() + 2);
    EXPECT_EQ(buttons, keys.size());
    EXPECT_EQ(presses, keys);
    EXPECT_NE(Received().find("homeassistant/text/corvina/title_text/config {"), std::string::npos);
    EXPECT_NE(Received().find("homeassistant/sensor/corvina/activity/config {"), std::string::npos);
    EXPECT_NE(Received().find("corvina/state idle\n"), std::string::npos);

    Publish("corvina/key/set", "md-play");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPlay});
    pty->Clear();
    Publish("corvina/keys/set", "md-pause md-stop");
    const auto lines = pty->WaitForLines(2, seconds(20));
    EXPECT_EQ(SentCodes(lines), (std::vector<std::int64_t>{kMdPause, kMdStop}));
    for (const double gap : corvina::testing::Gaps(lines)) EXPECT_GE(gap, 0.45);
    ASSERT_TRUE(WaitForReceived("corvina/state idle\n", 2)) << Received();
    EXPECT_NE(Received().find("corvina/state sending keys\ncorvina/state idle\n"), std::string::npos) << Received();
    ASSERT_TRUE(WaitForLog("2 keys: sent")) << Log();
    EXPECT_EQ(Log().find(kPassword), std::string::npos) << Log();
}

TEST_F(Mqtt, ATextGoesToTheTitleEntryTransliterated) {
    StartAll();
    Publish("corvina/text/set", "Caf\xC3\xA9");
    std::vector<std::int64_t> expected;
    for (const char c : std::string("Cafe")) expected.push_back(1303130000 + c);
    EXPECT_EQ(Codes(4), expected);
    ASSERT_TRUE(WaitForReceived("corvina/state idle\n", 2)) << Received();
    EXPECT_NE(Received().find("corvina/state sending text\ncorvina/state idle\n"), std::string::npos) << Received();
}

TEST_F(Mqtt, AnUnknownKeyIsAnsweredOnTheErrorTopicAndNothingIsSent) {
    StartAll();
    Publish("corvina/key/set", "md-plya");
    ASSERT_TRUE(WaitForReceived(
        "corvina/error 'md-plya' is neither a code value nor a button's name; nearest: md-play; nothing was sent\n"))
        << Received();
    Publish("corvina/keys/set", std::string(51 * 8, 'x'));
    ASSERT_TRUE(WaitForReceived("corvina/error a key is at most 64 bytes long; nothing was sent\n")) << Received();
    // A message far beyond the bound does not even reach the service: the
    // broker keeps to the packet size that the service asked for.
    Publish("corvina/text/set", std::string(100000, 'x'));
    // The next good request is the only code on the line.
    Publish("corvina/key/set", "md-stop");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdStop});
    EXPECT_EQ(Received().find("100000"), std::string::npos) << Received();
    EXPECT_EQ(Log().find("100000"), std::string::npos) << Log();
}

TEST_F(Mqtt, AnotherProgramsRunShowsInTheStateAndRefusesRunsButNotPresses) {
    StartAll();
    const std::string text = "Another program's text";
    BackgroundProgram send(kSend, {"--port", pty->linkPath(), "--text", text});
    ASSERT_TRUE(WaitForReceived("corvina/state sending a text\n")) << Received();
    Publish("corvina/keys/set", "md-play md-play");
    ASSERT_TRUE(WaitForReceived("corvina/error The deck is busy: corvina-send is sending a text. Nothing was sent.\n"))
        << Received();
    Publish("corvina/key/set", "md-stop");  // a single press goes out between the text's codes
    EXPECT_EQ(send.Wait(), 0) << send.err();
    ASSERT_TRUE(WaitForReceived("corvina/state idle\n", 2)) << Received();
    const auto codes = Codes(text.size() + 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMdStop), 1) << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMdPlay), 0) << ::testing::PrintToString(codes);
}

TEST_F(Mqtt, ThePortsFailureIsToldOnTheErrorTopicAndTheServiceGoesOn) {
    StartAll();
    pty->RemoveLink();
    Publish("corvina/key/set", "md-play");
    ASSERT_TRUE(WaitForReceived("corvina/error md-play did not reach the deck: Cannot open port: " + pty->linkPath() +
                                ": No such file or directory\n"))
        << Received() << Log();
    pty->RestoreLink();
    Publish("corvina/key/set", "md-pause");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPause});
}

TEST_F(Mqtt, TheBrokerStoppedAndStartedAgainGetsTheAvailabilityAgain) {
    StartAll();
    broker->Stop();
    ASSERT_TRUE(WaitForLog("lost the broker localhost:" + std::to_string(port))) << Log();
    subscriber.reset();
    // The new broker keeps nothing: what it holds, the service published again.
    StartBroker();
    ASSERT_TRUE(WaitForLog("connected to the broker", 2)) << Log();
    StartSubscriber();
    ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received();
    ASSERT_TRUE(WaitForReceived("homeassistant/button/corvina/md_play/config {")) << Received();
    // Each change of state once, however many attempts it took.
    EXPECT_EQ(Count(Log(), "lost the broker"), 1u) << Log();
    EXPECT_LE(Count(Log(), "cannot reach the broker"), 1u) << Log();
    Publish("corvina/key/set", "md-play");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPlay});
}

TEST_F(Mqtt, TheLastWillSaysOfflineWhenTheServiceIsKilled) {
    StartAll();
    service->Kill();
    ASSERT_TRUE(WaitForReceived("corvina/availability offline\n")) << Received();
}

TEST_F(Mqtt, SigtermEndsAfterTheCodeUnderWayPublishesOfflineAndForgetRemovesTheEntities) {
    StartAll();
    ASSERT_TRUE(WaitForReceived("homeassistant/", 36)) << Received();
    Publish("corvina/keys/set", "vol- vol- vol- vol- vol- vol- vol- vol- vol- vol-");
    ASSERT_GE(pty->WaitForLines(1, seconds(20)).size(), 1u);
    const std::size_t before = pty->lines().size();
    EXPECT_EQ(service->Stop(), 0);
    // The code under way (at most the one after those seen) went out whole,
    // and nothing after it.
    const auto lines = pty->WaitForLines(before, seconds(5));
    EXPECT_LE(lines.size(), before + 1);
    EXPECT_LT(lines.size(), 10u);
    for (const auto code : SentCodes(lines)) EXPECT_EQ(code, 500016019);
    ASSERT_TRUE(WaitForLog("10 keys: stopped after ")) << Log();
    ASSERT_TRUE(WaitForReceived("corvina/availability offline\n")) << Received();
    EXPECT_NE(Log().find("corvina-mqtt: stopped"), std::string::npos) << Log();

    const auto forgot = RunProgram(kMqtt, {"--forget"});
    EXPECT_EQ(forgot.exitStatus, 0) << forgot.err;
    EXPECT_NE(forgot.err.find("removed 36 entities under homeassistant/"), std::string::npos) << forgot.err;
    // An empty retained message on every config topic, printed as (null).
    ASSERT_TRUE(WaitForReceived(" (null)\n", 36)) << Received();
    EXPECT_NE(Received().find("homeassistant/button/corvina/md_play/config (null)\n"), std::string::npos);
    // A new subscriber finds no entity left: the broker hands over what it
    // keeps before a message published after that.
    subscriber.reset();
    StartSubscriber();
    ASSERT_TRUE(WaitForReceived("corvina/availability offline\n")) << Received();
    Publish("homeassistant/probe", "done");
    ASSERT_TRUE(WaitForReceived("homeassistant/probe done\n")) << Received();
    EXPECT_EQ(Received().find("/config"), std::string::npos) << Received();
}

TEST_F(Mqtt, AWrongPasswordIsRefusedWithAMessageThatNeverShowsIt) {
    StartBroker();
    WriteSettings("", "not-the-password");
    StartService();
    ASSERT_TRUE(WaitForLog("refused the login")) << Log();
    EXPECT_NE(Log().find("the broker localhost:" + std::to_string(port) + " refused the login: "), std::string::npos);
    EXPECT_NE(Log().find("(check mqtt_user and mqtt_password); trying again in 1 s"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("not-the-password"), std::string::npos) << Log();
    // It keeps trying, and says so once.
    EXPECT_EQ(Count(Log(), "refused the login"), 1u);
    EXPECT_EQ(service->ExitStatusIfEnded(), -2);
}

TEST_F(Mqtt, AFileWithAPasswordThatOthersMayReadIsRefused) {
    WriteSettings();
    const std::string file = (config.path() / "corvina" / "corvina.conf").string();
    ::chmod(file.c_str(), 0644);
    const auto r = RunProgram(kMqtt, {"--port", pty->linkPath()});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("The settings file " + file + " holds mqtt_password, so it must be yours alone (mode 0600), "
                         "but others may read it (mode 0644). corvina-mqtt does not start until this is mended: "
                         "chmod 600 " + file),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(kPassword), std::string::npos) << r.err;
}

TEST_F(Mqtt, ThroughTlsWithTheTestsOwnCertificateAuthority) {
    // A CA, and the broker's certificate for localhost signed by it.
    const auto openssl = [&](std::vector<std::string> args) {
        const auto r = RunProgram(CORVINA_OPENSSL, args);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
    };
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "ca.key", "-out", dir / "ca.pem", "-days",
             "2", "-subj", "/CN=Corvina test CA"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "server.key", "-out", dir / "server.csr", "-subj",
             "/CN=localhost"});
    dir.Write("san.cnf", "subjectAltName = DNS:localhost, IP:127.0.0.1\n");
    openssl({"x509", "-req", "-in", dir / "server.csr", "-CA", dir / "ca.pem", "-CAkey", dir / "ca.key",
             "-CAcreateserial", "-out", dir / "server.pem", "-days", "2", "-extfile", dir / "san.cnf"});
    StartBroker(true);
    WriteSettings("mqtt_tls = yes\nmqtt_ca_file = " + dir / "ca.pem" + "\n");
    StartService();
    ASSERT_TRUE(WaitForLog("connected to the broker localhost:" + std::to_string(port) + " (TLS)")) << Log();
    StartSubscriber({"--cafile", dir / "ca.pem", "-h", "localhost"});
    ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received();
    const auto r = RunProgram(CORVINA_MOSQUITTO_PUB, {"-h", "localhost", "-p", std::to_string(port), "--cafile",
                                                      dir / "ca.pem", "-u", kUser, "-P", kPassword, "-t",
                                                      "corvina/key/set", "-m", "md-stop"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdStop});

    // A broker whose certificate the CA file does not vouch for is refused.
    service.reset();
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "other.key", "-out", dir / "other.pem",
             "-days", "2", "-subj", "/CN=Another CA"});
    WriteSettings("mqtt_tls = yes\nmqtt_ca_file = " + dir / "other.pem" + "\n");
    StartService();
    ASSERT_TRUE(WaitForLog("localhost:" + std::to_string(port) + " (TLS)")) << Log();
    ASSERT_TRUE(WaitFor([this] { return Log(); }, "trying again in 1 s")) << Log();
    EXPECT_EQ(Log().find("connected to the broker"), std::string::npos) << Log();
}

}  // namespace
