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
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using corvina::testing::BackgroundProgram;
using corvina::testing::RunProgram;
using corvina::testing::SentCodes;

const std::string kMqtt = CORVINA_MQTT_PATH;
const std::string kSend = CORVINA_SEND_PATH;

// The codes that the tests expect on the serial line for the buttons md-play, md-pause and
// md-stop.
constexpr std::int64_t kMdPlay = 500015042, kMdPause = 500015041, kMdStop = 500015040;
constexpr const char* kUser = "hifi";
// Besides logging in with it, the tests search the service's output for this string to show that
// it never leaks, so it must be one that no ordinary message contains.
constexpr const char* kPassword = "Tr0mb0ne-7";

// Overlapping matches count too, since the search goes on one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Waits until text() holds part at least n times; false after the timeout.
template <typename Text>
bool WaitFor(Text text, const std::string& part, std::size_t n = 1, seconds timeout = seconds(20)) {
    // text is called afresh on each round and must return everything printed so far, not just what
    // is new. So n counts from the start of the watched program: a test that has already seen one
    // "idle" asks for 2 to wait for the next.
    const auto deadline = steady_clock::now() + timeout;
    while (Count(text(), part) < n) {
        // The deadline is looked at only after a failed count, so text that is already there
        // succeeds whatever the timeout.
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// A broker that speaks MQTT 3.1.1 only: on a loopback port of its own it
// answers a login that asks for MQTT 5 as such a broker does (3.1.1's
// "unacceptable protocol version") and passes every other connection on to
// the real broker.
class OnlyThreeOneOne {
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname then reads back which
    // one it was. The thread starts last, once the socket listens and every member is built,
    // because Accept uses listener_, stop_ and relays_ at once.
    explicit OnlyThreeOneOne(int brokerPort) : brokerPort_(brokerPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen");
        port = ntohs(address.sin_port);
        accepting_ = std::thread([this] { Accept(); });
    }
    // The order matters: the accepting thread is joined first because it alone adds to relays_,
    // and only then can the vector be walked without a race. Every wait in the threads looks at
    // stop_ again after at most 100 ms, so the joins end soon.
    ~OnlyThreeOneOne() {
        stop_ = true;
        accepting_.join();
        for (std::thread& t : relays_) t.join();
        ::close(listener_);
    }
    int port = 0;
    // Counted by the relay threads and read by the test's thread, hence atomic.
    std::atomic<int> refusedFive{0}, passedOn{0};

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    // Waits for fd to be readable, a tenth of a second at a time, until stopped.
    bool Readable(int fd) {
        // A hang-up or an error on fd also makes poll return a positive number, so true does not
        // promise data: the read that follows may still give 0 or -1, and Serve checks for that.
        // False comes only from stop_.
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) return true;
        }
        return false;
    }
    void Accept() {
        while (Readable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Each connection gets a thread of its own, so a long-lived relay does not keep the
            // next login waiting. Finished threads stay in the vector until the destructor joins
            // them.
            if (client >= 0) relays_.emplace_back([this, client] { Serve(client); });
        }
    }
    // Reads just far enough to learn the protocol level, then either refuses the client or becomes
    // a two-way pipe to the real broker. What was read up to there has to be replayed, since the
    // broker must see the CONNECT from its first byte.
    void Serve(int client) {
        // The CONNECT's fixed header, its remaining length (1 to 4 bytes),
        // then the protocol name "MQTT" with its length, then the level.
        std::string head;
        // The index of the level byte within head; 0 means that it is not known yet, which is
        // unambiguous because index 0 is the packet type.
        std::size_t level = 0;
        // One byte at a time, so that nothing beyond the level is taken from the socket. With a
        // one-byte remaining length, head has 2 bytes when level becomes 2 + 6 = 8: two for the
        // name's length at 2 and 3, "MQTT" at 4 to 7, the level at 8. The loop then runs until
        // head holds 9 bytes.
        while (level == 0 || head.size() <= level) {
            char byte;
            if (!Readable(client) || ::read(client, &byte, 1) != 1) return (void)::close(client);
            head += byte;
            // A clear top bit marks the last byte of the remaining length. The packet type, 0x10,
            // has a clear top bit as well, so without the test for two bytes it would be mistaken
            // for the end of the length.
            if (level == 0 && head.size() >= 2 && !(static_cast<unsigned char>(head.back()) & 0x80))
                level = head.size() + 6;
        }
        if (head[level] == 5) {
            ++refusedFive;
            // A CONNACK in the 3.1.1 form: packet type, two bytes to follow, no session present,
            // return code 1.
            const char refusal[] = {0x20, 0x02, 0x00, 0x01};
            [[maybe_unused]] const auto n = ::write(client, refusal, sizeof refusal);
            ::close(client);
            return;
        }
        // Counted before the real broker is tried, so a login that comes while that broker is down
        // counts as well.
        ++passedOn;
        const int broker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(brokerPort_);
        // The bytes already taken from the client go to the broker first; the loop below passes on
        // only what comes after them.
        if (::connect(broker, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::write(broker, head.data(), head.size()) == static_cast<ssize_t>(head.size())) {
            pollfd fds[2] = {{client, POLLIN, 0}, {broker, POLLIN, 0}};
            while (!stop_) {
                // A timeout or an interrupted poll only leads back to the check of stop_.
                if (::poll(fds, 2, 100) <= 0) continue;
                char bytes[4096];
                bool done = false;
                for (int i = 0; i < 2 && !done; ++i) {
                    // Any event counts, not only POLLIN: a hang-up must lead to the read, whose 0
                    // ends the relay.
                    if (!fds[i].revents) continue;
                    const ssize_t n = ::read(fds[i].fd, bytes, sizeof bytes);
                    // fds[1 - i] is the other side. An end or an error on either side closes both
                    // sockets, which is how the service behind this relay notices that the real
                    // broker has stopped.
                    done = n <= 0 || ::write(fds[1 - i].fd, bytes, n) != n;
                }
                if (done) break;
            }
        }
        ::close(broker);
        ::close(client);
    }

    int brokerPort_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread accepting_;
    std::vector<std::thread> relays_;  // the accepting thread's alone until the end
};

// Gives each test a port, a password file and a folder of its own, and starts the programs on
// demand. The helpers build on each other: the broker must run before anybody publishes or
// subscribes, and the settings must be written before the service starts. Helpers that use ASSERT_
// macros have to return void, and a failure in one leaves only that helper, not the test.
class Mqtt : public corvina::testing::PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        // A skip in the base's SetUp returns only from that function, so it has to be asked for
        // here before anything else is set up.
        if (IsSkipped()) return;
        port = corvina::testing::FreeLoopbackPort();
        ASSERT_GT(port, 0);
        // -c creates the file anew and -b takes the password from the command line instead of
        // asking for it.
        const auto made = RunProgram(CORVINA_MOSQUITTO_PASSWD, {"-c", "-b", dir / "passwd", kUser, kPassword});
        ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
    }
    void TearDown() override {
        // The two clients go before the broker they are connected to. Resetting a pointer that was
        // never set does nothing, so this also suits tests that start only some of the programs.
        service.reset();
        subscriber.reset();
        broker.reset();
    }

    // mosquitto on the test's port, as this user (started as root it would
    // become its own user, which cannot read the test's folder).
    void StartBroker(bool tls = false) {
        const passwd* me = ::getpwuid(::geteuid());
        // The / binds tighter than the +, so each path is built before it joins the string.
        // Without persistence a restarted broker has forgotten its retained messages, which the
        // restart test relies on; logging to stderr is what makes the log readable through err().
        std::string conf = "listener " + std::to_string(port) + " 127.0.0.1\n" + "allow_anonymous false\n" +
                           "password_file " + dir / "passwd" + "\n" + "persistence false\n" +
                           "log_dest stderr\n" + "user " + (me ? me->pw_name : "root") + "\n";
        if (tls)
            conf += "cafile " + dir / "ca.pem" + "\ncertfile " + dir / "server.pem" + "\nkeyfile " + dir / "server.key" +
                    "\n";
        dir.Write("mosquitto.conf", conf);
        broker = std::make_unique<BackgroundProgram>(CORVINA_MOSQUITTO, std::vector<std::string>{"-c", dir / "mosquitto.conf"});
        // Returns only after the broker's own word that it runs, so that a client started next
        // does not come too early.
        ASSERT_TRUE(broker->WaitForErr(" running", seconds(10))) << broker->err();
    }

    // The settings file, the user's alone as a password needs.
    void WriteSettings(const std::string& extra = "", const std::string& password = kPassword) {
        // Each call replaces the whole file, so a test can write other settings before it starts
        // the service again. extra is appended as it is and must bring its own line ends.
        std::filesystem::create_directories(config.path() / "corvina");
        const std::string file = (config.path() / "corvina" / "corvina.conf").string();
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the mode is changed and before a program reads it. servicePort, when it is
        // not 0, takes the place of port, which puts a relay between the service and the broker.
        std::ofstream(file) << "mqtt_port = " << (servicePort ? servicePort : port) << "\nmqtt_user = " << kUser << "\nmqtt_password = " << password
                            << "\n" << extra;
        ::chmod(file.c_str(), 0600);
    }

    // The new program is started before the assignment ends the old one, so the two would overlap
    // for a moment. Tests that start the service a second time therefore stop or reset the first
    // themselves.
    void StartService(std::vector<std::string> more = {}) {
        more.insert(more.begin(), {"--port", pty->linkPath()});
        service = std::make_unique<BackgroundProgram>(kMqtt, more);
    }

    // Prints what arrives on corvina/# and homeassistant/#; ready once the
    // service's retained availability has come.
    void StartSubscriber(const std::vector<std::string>& more = {}) {
        // With -v each message is printed as its topic, a space and the payload, which is the form
        // the tests search for, such as "corvina/state idle" and a line end.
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

    // Runs mosquitto_pub to its end and checks its exit status, so messages published one after
    // another reach the broker in that order.
    void Publish(const std::string& topic, const std::string& payload, bool retain = false) {
        std::vector<std::string> args = {"-h", "127.0.0.1", "-p", std::to_string(port), "-u", kUser, "-P",
                                         kPassword, "-t", topic, "-m", payload};
        if (retain) args.push_back("-r");
        const auto r = RunProgram(CORVINA_MOSQUITTO_PUB, args);
        ASSERT_EQ(r.exitStatus, 0) << r.out << r.err;
    }

    // A running service with its discovery seen by the subscriber.
    void StartAll() {
        // The subscriber comes only after the service has connected, so it first gets what the
        // broker has retained. That includes one "corvina/state idle", which is why tests wait for
        // the second one to know that a run of their own is over.
        StartBroker();
        WriteSettings();
        StartService();
        ASSERT_TRUE(WaitForLog("connected to the broker localhost:" + std::to_string(port))) << Log();
        StartSubscriber();
        ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received() << Log();
    }

    // Tests compare the result with the full expected list, so a code too many on the line fails
    // them as well as a missing one.
    std::vector<std::int64_t> Codes(std::size_t n) { return SentCodes(pty->WaitForLines(n, seconds(40))); }

    corvina::testing::TempDir dir{"mqtt-e2e"};
    int port = 0;
    int servicePort = 0;  // where the service finds the broker, when not at port
    std::unique_ptr<BackgroundProgram> broker, service, subscriber;
};

TEST_F(Mqtt, DiscoveryAnnouncesEveryKeyAndPressesReachTheLine) {
    StartAll();
    // corvina-send's own list, one code and one name at a time, is the measure for what the
    // service must announce.
    std::istringstream listed(RunProgram(kSend, {"--list"}).out);
    std::set<std::string> keys;
    for (std::string code, name; listed >> code >> name;) keys.insert(name);
    ASSERT_EQ(keys.size(), 49u);
    // One config for each of the 49 keys and two more, the text entry and the activity sensor: 51
    // in all.
    ASSERT_TRUE(WaitForReceived("homeassistant/", keys.size() + 2)) << Received();

    std::istringstream received(Received());
    std::set<std::string> ids, presses;
    std::size_t buttons = 0, configs = 0;
    for (std::string line; std::getline(received, line);) {
        if (line.rfind("homeassistant/", 0) != 0) continue;
        ++configs;
        // A topic holds no space here, so the first space ends it and everything after it is the
        // payload.
        const std::string topic = line.substr(0, line.find(' '));
        const auto config = nlohmann::json::parse(line.substr(topic.size() + 1));  // throws unless JSON
        // insert reports false for an id that is already in the set, so a repeated unique_id fails
        // here.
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
    // Equal sets show that every listed key has its button and that no button sends a name that
    // corvina-send does not know.
    EXPECT_EQ(presses, keys);
    EXPECT_NE(Received().find("homeassistant/text/corvina/title_text/config {"), std::string::npos);
    EXPECT_NE(Received().find("homeassistant/sensor/corvina/activity/config {"), std::string::npos);
    EXPECT_NE(Received().find("corvina/state idle\n"), std::string::npos);

    Publish("corvina/key/set", "md-play");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPlay});
    // Forgets the md-play seen above, so that the two lines awaited next are those of the new
    // request.
    pty->Clear();
    Publish("corvina/keys/set", "md-pause md-stop");
    const auto lines = pty->WaitForLines(2, seconds(20));
    EXPECT_EQ(SentCodes(lines), (std::vector<std::int64_t>{kMdPause, kMdStop}));
    for (const double gap : corvina::testing::Gaps(lines)) EXPECT_GE(gap, 0.45);
    ASSERT_TRUE(WaitForReceived("corvina/state idle\n", 2)) << Received();
    // The two states must follow each other directly, with no message of another topic printed
    // between them.
    EXPECT_NE(Received().find("corvina/state sending keys\ncorvina/state idle\n"), std::string::npos) << Received();
    ASSERT_TRUE(WaitForLog("2 keys: sent")) << Log();
    EXPECT_EQ(Log().find(kPassword), std::string::npos) << Log();
}

TEST_F(Mqtt, ATextGoesToTheTitleEntryTransliterated) {
    StartAll();
    Publish("corvina/text/set", "Caf\xC3\xA9");
    std::vector<std::int64_t> expected;
    // The last letter arrives as the two bytes C3 A9 and must leave as a plain "e". Each code is
    // 1303130000 plus the ASCII value, so "Cafe" gives 1303130067, 1303130097, 1303130102 and
    // 1303130101.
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
    // 408 bytes without a space are a single name, far beyond the 64 that a key may have.
    Publish("corvina/keys/set", std::string(51 * 8, 'x'));
    ASSERT_TRUE(WaitForReceived("corvina/error a key is at most 64 bytes long; nothing was sent\n")) << Received();
    // A message far beyond the bound does not even reach the service: the
    // broker keeps to the packet size that the service asked for.
    Publish("corvina/text/set", std::string(100000, 'x'));
    // The next good request is the only code on the line.
    Publish("corvina/key/set", "md-stop");
    // The line is not cleared in this test, so finding this one code also shows that none of the
    // refused messages sent anything.
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdStop});
    // The service names the size when it refuses a message that is too long, as the 3.1.1 test
    // shows. The number's absence from topic and log means that the message never came to it.
    EXPECT_EQ(Received().find("100000"), std::string::npos) << Received();
    EXPECT_EQ(Log().find("100000"), std::string::npos) << Log();
}

TEST_F(Mqtt, AnotherProgramsRunShowsInTheStateAndRefusesRunsButNotPresses) {
    StartAll();
    const std::string text = "Another program's text";
    BackgroundProgram send(kSend, {"--port", pty->linkPath(), "--text", text});
    // The other program must be seen at work before the next request, or that request might find
    // the deck free and be sent.
    ASSERT_TRUE(WaitForReceived("corvina/state sending a text\n")) << Received();
    Publish("corvina/keys/set", "md-play md-play");
    ASSERT_TRUE(WaitForReceived("corvina/error The deck is busy: corvina-send is sending a text. Nothing was sent.\n"))
        << Received();
    Publish("corvina/key/set", "md-stop");  // a single press goes out between the text's codes
    EXPECT_EQ(send.Wait(), 0) << send.err();
    ASSERT_TRUE(WaitForReceived("corvina/state idle\n", 2)) << Received();
    // The text has 22 characters, so 23 codes are due with the press. Where md-stop falls among
    // them depends on timing, so it is counted and not looked for at a fixed place.
    const auto codes = Codes(text.size() + 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMdStop), 1) << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kMdPlay), 0) << ::testing::PrintToString(codes);
}

TEST_F(Mqtt, ThePortsFailureIsToldOnTheErrorTopicAndTheServiceGoesOn) {
    StartAll();
    // Only the path that the service opens goes away; the pseudo-terminal itself stays and can be
    // reached again once the link is back.
    pty->RemoveLink();
    Publish("corvina/key/set", "md-play");
    ASSERT_TRUE(WaitForReceived("corvina/error md-play did not reach the deck: Cannot open port: " + pty->linkPath() +
                                ": No such file or directory\n"))
        << Received() << Log();
    pty->RestoreLink();
    Publish("corvina/key/set", "md-pause");
    // md-pause alone: the md-play that failed is not kept and sent later.
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPause});
}

// The line of the settings file, and --line over it, as every program takes
// them. A pseudo-terminal does not take 7 data bits: on the 38k line that
// refusal reaches the error topic and nothing is sent.
TEST_F(Mqtt, SendsOnTheLineOfTheSettingsFileOrOfLine) {
    StartBroker();
    WriteSettings("line = 38k\n");
    // One subscriber watches both rounds, so the second round has to wait for the second "online".
    // The service's log, in contrast, starts empty with each new program.
    StartSubscriber();
    for (const std::string line : {"38k", "46k"}) {
        SCOPED_TRACE(line);
        // The settings file says 38k in both rounds; in the second, --line has to win over it.
        StartService(line == "46k" ? std::vector<std::string>{"--line", "46k"} : std::vector<std::string>{});
        ASSERT_TRUE(WaitForLog("; sending to " + pty->linkPath())) << Log();
        EXPECT_NE(Log().find("on the " + line + " line (" +
                             (line == "46k" ? std::string("from --line") : "from " + config / "corvina/corvina.conf") + ")"),
                  std::string::npos)
            << Log();
        ASSERT_TRUE(WaitForReceived("corvina/availability online\n", line == "46k" ? 2 : 1)) << Received() << Log();
        Publish("corvina/key/set", line == "46k" ? "md-pause" : "md-play");
        if (line == "38k") {
            ASSERT_TRUE(WaitForReceived("corvina/error md-play did not reach the deck: Cannot set comm state: " +
                                        pty->linkPath() + ": the port does not take 7 data bits\n"))
                << Received() << Log();
            EXPECT_EQ(pty->bytesReceived(), 0u);
        } else {
            EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPause});
        }
        // Ends this round's service before the next is started, so that two of them never share
        // the port, and checks that a requested stop is a clean exit.
        EXPECT_EQ(service->Stop(), 0) << Log();
    }
}

TEST_F(Mqtt, TheBrokerStoppedAndStartedAgainGetsTheAvailabilityAgain) {
    StartAll();
    // The old broker has to let go of the port before a new one can listen on it.
    broker->Stop();
    ASSERT_TRUE(WaitForLog("lost the broker localhost:" + std::to_string(port))) << Log();
    subscriber.reset();
    // The new broker keeps nothing: what it holds, the service published again.
    StartBroker();
    // The service was not restarted, so its log still holds the first connection and the new one
    // is the second.
    ASSERT_TRUE(WaitForLog("connected to the broker", 2)) << Log();
    StartSubscriber();
    ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received();
    ASSERT_TRUE(WaitForReceived("homeassistant/button/corvina/md_play/config {")) << Received();
    // Each change of state once, however many attempts it took.
    EXPECT_EQ(Count(Log(), "lost the broker"), 1u) << Log();
    // None at all is fine too: the new broker may be up before the service tries again.
    EXPECT_LE(Count(Log(), "cannot reach the broker"), 1u) << Log();
    Publish("corvina/key/set", "md-play");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPlay});
}

TEST_F(Mqtt, TheLastWillSaysOfflineWhenTheServiceIsKilled) {
    StartAll();
    // A killed program cannot publish anything more, so the "offline" awaited here can only be the
    // will that it left with the broker.
    service->Kill();
    ASSERT_TRUE(WaitForReceived("corvina/availability offline\n")) << Received();
}

TEST_F(Mqtt, SigtermEndsAfterTheCodeUnderWayPublishesOfflineAndForgetRemovesTheEntities) {
    StartAll();
    ASSERT_TRUE(WaitForReceived("homeassistant/", 36)) << Received();
    Publish("corvina/keys/set", "vol- vol- vol- vol- vol- vol- vol- vol- vol- vol-");
    // Waits for the first code so that the stop falls into the middle of the run and not before
    // it.
    ASSERT_GE(pty->WaitForLines(1, seconds(20)).size(), 1u);
    const std::size_t before = pty->lines().size();
    EXPECT_EQ(service->Stop(), 0);
    // The code under way (at most the one after those seen) went out whole,
    // and nothing after it.
    const auto lines = pty->WaitForLines(before, seconds(5));
    EXPECT_LE(lines.size(), before + 1);
    // Fewer than the ten requested, or the stop would have come too late to prove anything.
    EXPECT_LT(lines.size(), 10u);
    for (const auto code : SentCodes(lines)) EXPECT_EQ(code, 500016019);
    // The count is of the codes that reached the port, not of one cut short
    // in its wait.
    ASSERT_TRUE(WaitForLog("10 keys: stopped after " + std::to_string(lines.size()) + " of 10 codes")) << Log();
    ASSERT_TRUE(WaitForReceived("corvina/availability offline\n")) << Received();
    EXPECT_NE(Log().find("corvina-mqtt: stopped"), std::string::npos) << Log();

    const auto forgot = RunProgram(kMqtt, {"--forget"});
    EXPECT_EQ(forgot.exitStatus, 0) << forgot.err;
    // 51 are the 49 buttons, the text entry and the sensor.
    EXPECT_NE(forgot.err.find("removed 51 entities under homeassistant/"), std::string::npos) << forgot.err;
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
    // A refused login is reported differently in the two protocol versions, so both ways to the
    // message are tried.
    for (const std::string protocol : {"5", "3.1.1"}) {
        SCOPED_TRACE(protocol);
        WriteSettings("mqtt_protocol = " + protocol + "\n", "not-the-password");
        StartService();
        ASSERT_TRUE(WaitForLog("refused the login")) << Log();
        EXPECT_NE(Log().find("the broker localhost:" + std::to_string(port) + " refused the login: "), std::string::npos);
        EXPECT_NE(Log().find("(check mqtt_user and mqtt_password); trying again in 1 s"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("not-the-password"), std::string::npos) << Log();
        // It keeps trying, and says so once.
        EXPECT_EQ(Count(Log(), "refused the login"), 1u);
        // -2 stands for a program that has not ended: a refused login must not make the service
        // give up.
        EXPECT_EQ(service->ExitStatusIfEnded(), -2);
        service.reset();
    }
}

// MQTT 3.1.1 has no maximum packet size to ask for and no option that
// keeps retained messages back: the service's own bounds hold there.
TEST_F(Mqtt, OnThreeOneOneEveryBoundStillHolds) {
    StartBroker();
    // A retained press waits on the broker before the service comes.
    Publish("corvina/key/set", "md-play", true);
    WriteSettings("mqtt_protocol = 3.1.1\n");
    StartService();
    ASSERT_TRUE(WaitForLog("connected to the broker localhost:" + std::to_string(port) + " with MQTT 3.1.1")) << Log();
    // The broker's own word: the client spoke 3.1.1 (protocol level 4 as p2).
    ASSERT_TRUE(WaitFor([this] { return broker->err(); }, "(p2, c1, k30, u'hifi')")) << broker->err();
    // The broker hands a retained message to every new subscription. Taken as a request, this
    // press would be sent again each time the service connects.
    ASSERT_TRUE(WaitForLog("a retained message is no request")) << Log();
    StartSubscriber();
    ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received();
    ASSERT_TRUE(WaitForReceived("homeassistant/", 36)) << Received();

    Publish("corvina/text/set", std::string(100000, 'x'));
    // Here the message does arrive, and the service's own limit of 4096 bytes turns it down with
    // the size that it saw.
    ASSERT_TRUE(WaitForReceived("corvina/error a message of 100000 bytes; the most is 4096; nothing was sent\n"))
        << Received();
    Publish("corvina/key/set", "md-stop");
    // The retained md-play was never sent: the press is the only code.
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdStop});
    EXPECT_EQ(Count(Log(), "corvina/key/set \"md-play\": a retained message is no request"), 1u) << Log();
    service->Kill();
    ASSERT_TRUE(WaitForReceived("corvina/availability offline\n")) << Received();
    // Looks once more at the very end: still only the md-stop, so the retained press was not sent
    // late either.
    EXPECT_EQ(pty->lines().size(), 1u);
}

TEST_F(Mqtt, ABrokerThatRefusesFiveIsSpokenToInThreeOneOneFromThenOn) {
    StartBroker();
    auto old = std::make_unique<OnlyThreeOneOne>(port);
    // Has to be set before WriteSettings, which puts it into the file. Only the service goes
    // through the relay; Publish and the subscriber still use port, so they do not disturb its
    // counts.
    servicePort = old->port;
    WriteSettings();
    StartService();
    const std::string where = "localhost:" + std::to_string(servicePort);
    ASSERT_TRUE(WaitForLog("connected to the broker " + where + " with MQTT 3.1.1")) << Log();
    // One string across both log lines, so the connection must come right after the fallback with
    // no other message between them.
    EXPECT_NE(Log().find("the broker " + where + " does not take MQTT 5; speaking MQTT 3.1.1 to it from now on\n"
                         "corvina-mqtt: connected to the broker " + where + " with MQTT 3.1.1\n"),
              std::string::npos)
        << Log();
    StartSubscriber();
    ASSERT_TRUE(WaitForReceived("corvina/availability online\n")) << Received();
    Publish("corvina/key/set", "md-play");
    EXPECT_EQ(Codes(1), std::vector<std::int64_t>{kMdPlay});

    // The broker goes and comes back: 3.1.1 at once, without asking for 5 again.
    broker->Stop();
    ASSERT_TRUE(WaitForLog("lost the broker " + where)) << Log();
    subscriber.reset();
    StartBroker();
    ASSERT_TRUE(WaitForLog("connected to the broker", 2)) << Log();
    // Still the single refusal of the first connection: the service remembered the version across
    // the loss of the broker.
    EXPECT_EQ(old->refusedFive, 1);
    // One connection before the broker stopped and one after, plus any attempts made while it was
    // down, so only the lower bound is certain.
    EXPECT_GE(old->passedOn, 2);
    EXPECT_EQ(Count(Log(), "does not take MQTT 5"), 1u) << Log();

    // --forget falls back too.
    service.reset();
    const auto forgot = RunProgram(kMqtt, {"--forget"});
    EXPECT_EQ(forgot.exitStatus, 0) << forgot.err;
    EXPECT_NE(forgot.err.find("does not take MQTT 5; speaking MQTT 3.1.1"), std::string::npos) << forgot.err;
    EXPECT_NE(forgot.err.find("removed 51 entities"), std::string::npos) << forgot.err;
    // --forget runs as a new process that knows nothing of the earlier refusal, so it asks for
    // MQTT 5 once more.
    EXPECT_EQ(old->refusedFive, 2);
}

TEST_F(Mqtt, MqttFiveAloneAgainstABrokerThatRefusesItSaysWhatToSet) {
    StartBroker();
    OnlyThreeOneOne old(port);
    servicePort = old.port;
    WriteSettings("mqtt_protocol = 5\n");
    StartService();
    ASSERT_TRUE(WaitForLog("refused the login")) << Log();
    EXPECT_NE(Log().find("refused the login: Unsupported Protocol Version (it may take mqtt_protocol = 3.1.1, or auto); "
                         "trying again in 1 s"),
              std::string::npos)
        << Log();
    // With the version fixed to 5 the service must not fall back, so no login in another version
    // ever reaches the relay.
    EXPECT_EQ(old.passedOn, 0);
}

TEST_F(Mqtt, AFileWithAPasswordThatOthersMayReadIsRefused) {
    WriteSettings();
    const std::string file = (config.path() / "corvina" / "corvina.conf").string();
    ::chmod(file.c_str(), 0644);
    // No broker runs in this test: the program has to end by itself, on the file's mode alone,
    // before a connection could matter.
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
    // -nodes leaves the keys without a passphrase, so the broker can read its own key with nobody
    // there to type one.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "ca.key", "-out", dir / "ca.pem", "-days",
             "2", "-subj", "/CN=Corvina test CA"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "server.key", "-out", dir / "server.csr", "-subj",
             "/CN=localhost"});
    // The names go in through an extension file at signing. The service connects to localhost, so
    // the certificate has to carry that name.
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
    // A second self-signed CA that has signed nothing. The broker keeps its certificate and only
    // the service's settings change, so the refusal can come only from the service's check.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir / "other.key", "-out", dir / "other.pem",
             "-days", "2", "-subj", "/CN=Another CA"});
    WriteSettings("mqtt_tls = yes\nmqtt_ca_file = " + dir / "other.pem" + "\n");
    StartService();
    ASSERT_TRUE(WaitForLog("localhost:" + std::to_string(port) + " (TLS)")) << Log();
    ASSERT_TRUE(WaitFor([this] { return Log(); }, "trying again in 1 s")) << Log();
    // The retry message awaited above shows that an attempt has failed; that no connection stands
    // in this service's log shows that none succeeded before it.
    EXPECT_EQ(Log().find("connected to the broker"), std::string::npos) << Log();
}

}  // namespace
