// The service over a fake broker and a sender whose lines leave only when
// the test lets them: what is sent, refused and told, and when.
#include "mqtt/MqttService.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>

namespace {

using namespace std::chrono;
using namespace corvina::mqtt;

constexpr std::int32_t kMdPlay = 500015042, kMdPause = 500015041, kMdStop = 500015040;

struct Published {
    std::string topic, payload;
    bool retain;
};

class FakeBroker final : public Broker {
public:
    bool Publish(const std::string& topic, const std::string& payload, bool retain) override {
        if (!connected) return false;
        published.push_back({topic, payload, retain});
        return true;
    }
    // The payloads published on topic, in order.
    std::vector<std::string> On(const std::string& topic) const {
        std::vector<std::string> payloads;
        for (const Published& p : published)
            if (p.topic == topic) payloads.push_back(p.payload);
        return payloads;
    }
    bool connected = true;
    std::vector<Published> published;
};

// Each code's line "leaves" once the test has allowed it; the code in
// failing gets the port's failure instead.
class GatedSender final : public corvina::ir::CodeSender {
public:
    std::vector<std::string> Send(std::int32_t code, const std::function<bool()>& cancelled) override {
        if (onSend) onSend();
        // A stop in its pacing wait: nothing goes out.
        if (cutInWait && cancelled()) return {};
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return tried_ < allowed_; });
        ++tried_;
        if (code == failing) return {"Cannot open port", "/dev/ttyS1: No such file or directory"};
        sent_.push_back(code);
        return {};
    }
    std::vector<std::string> Hold(std::int32_t, const std::function<bool(int)>&, const std::function<bool()>&) override {
        ADD_FAILURE() << "no key is held over MQTT";
        return {};
    }
    void Allow(std::size_t more) {
        std::lock_guard lock(mutex_);
        allowed_ += more;
        changed_.notify_all();
    }
    std::vector<std::int32_t> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::int32_t failing = -1;
    std::function<void()> onSend;  // as a code starts to go out
    bool cutInWait = false;        // a stop in onSend comes in the code's wait

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int32_t> sent_;
    std::size_t tried_ = 0, allowed_ = 0;
};

class FakeRuns final : public DeckRuns {
public:
    std::optional<Holder> OtherRun() override {
        std::lock_guard lock(mutex);
        ++looks;
        if (other.empty()) return std::nullopt;
        return Holder{other, Busy()};
    }
    std::string Busy() const { return "The deck is busy: Corvina's recorder is " + other + ". Nothing was sent."; }
    bool BeginRun(const std::string& what, std::string& busy) override {
        std::lock_guard lock(mutex);
        if (!other.empty()) {
            busy = Busy();
            return false;
        }
        began.push_back(what);
        return true;
    }
    void EndRun() override {
        std::lock_guard lock(mutex);
        ++ended;
    }
    std::mutex mutex;
    std::string other;
    std::vector<std::string> began;
    int ended = 0;
    int looks = 0;
};

class Service : public ::testing::Test {
protected:
    // A sending thread still held by the gate ends too.
    void TearDown() override {
        service.Stop();
        sender.Allow(10000);
    }
    // Pumps at every wake of the sending thread until done() holds; false
    // after 10 s without it.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = steady_clock::now() + seconds(10);
        for (;;) {
            std::unique_lock lock(mutex_);
            const int seen = wakes_;
            lock.unlock();
            service.Pump(broker);
            if (done()) return true;
            lock.lock();
            if (!woken_.wait_until(lock, deadline, [&] { return wakes_ != seen; })) return false;
        }
    }
    bool Logged(const std::string& text) const { return log.str().find(text) != std::string::npos; }
    void Publish(const std::string& topic, const std::string& payload, bool retained = false) {
        service.Message(broker, topic, payload, retained);
    }

    Topics topics;
    FakeBroker broker;
    GatedSender sender;
    FakeRuns runs;
    std::ostringstream log;
    double now = 100.0;
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
    MqttService service{topics, sender, runs, log,
                        [this] {
                            std::lock_guard lock(mutex_);
                            ++wakes_;
                            woken_.notify_all();
                        },
                        [this] { return now; }};
};

TEST_F(Service, PressesGoOutAndRefusalsAreToldOnTheErrorTopic) {
    service.Connected(broker);
    ASSERT_EQ(broker.published.size(), 2u);
    EXPECT_EQ(broker.published[0].topic, "corvina/availability");
    EXPECT_EQ(broker.published[0].payload, "online");
    EXPECT_TRUE(broker.published[0].retain);
    EXPECT_EQ(broker.published[1].topic, "corvina/state");
    EXPECT_EQ(broker.published[1].payload, "idle");
    EXPECT_TRUE(broker.published[1].retain);

    Publish(topics.keySet, "md-plya");
    Publish(topics.keySet, "md-play", true);
    sender.Allow(2);
    Publish(topics.keySet, "md-play");
    Publish(topics.keySet, "500015040");
    ASSERT_TRUE(PumpUntil([&] { return Logged("md-stop: sent"); })) << log.str();
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{kMdPlay, kMdStop}));
    const auto errors = broker.On(topics.error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "'md-plya' is neither a code value nor a button's name; nearest: md-play; nothing was sent");
    EXPECT_NE(errors[1].find("a retained message is no request"), std::string::npos) << errors[1];
    for (const Published& p : broker.published)
        if (p.topic == topics.error) {
            EXPECT_FALSE(p.retain);
        }
    EXPECT_TRUE(Logged("corvina-mqtt: corvina/key/set \"md-plya\": 'md-plya' is neither")) << log.str();
    // A single press is no run: the state stays as it was.
    EXPECT_EQ(broker.On(topics.state), std::vector<std::string>{"idle"});
    EXPECT_TRUE(runs.began.empty());
}

TEST_F(Service, AFailedSendIsToldWithThePortsWordsAndTheServiceGoesOn) {
    service.Connected(broker);
    sender.failing = kMdStop;
    sender.Allow(3);
    Publish(topics.keysSet, "md-play md-stop md-pause");
    Publish(topics.keySet, "md-pause");
    ASSERT_TRUE(PumpUntil([&] { return Logged("md-pause: sent"); })) << log.str();
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{kMdPlay, kMdPause}));
    EXPECT_EQ(broker.On(topics.error), std::vector<std::string>{"3 keys did not reach the deck: Cannot open port: "
                                                                "/dev/ttyS1: No such file or directory (1 of 3 codes sent)"});
}

TEST_F(Service, ARunHoldsTheStateAndAnotherProgramsRunRefusesRunsButNotPresses) {
    service.Connected(broker);
    Publish(topics.keysSet, "md-play md-stop");
    ASSERT_TRUE(PumpUntil([&] { return broker.On(topics.state).size() == 2; }));
    EXPECT_EQ(broker.On(topics.state).back(), "sending keys");
    sender.Allow(2);
    ASSERT_TRUE(PumpUntil([&] { return broker.On(topics.state).size() == 3; }));
    EXPECT_EQ(broker.On(topics.state).back(), "idle");
    EXPECT_EQ(runs.began, std::vector<std::string>{"sending keys"});
    EXPECT_EQ(runs.ended, 1);

    // Another program's run begins; it is seen at the next look.
    {
        std::lock_guard lock(runs.mutex);
        runs.other = "recording track 3";
    }
    const std::string busy = "The deck is busy: Corvina's recorder is recording track 3. Nothing was sent.";
    // Before that look, a run is taken, and refused as it would start.
    Publish(topics.keysSet, "md-play md-play");
    ASSERT_TRUE(PumpUntil([&] { return broker.On(topics.error).size() == 1; })) << log.str();
    EXPECT_EQ(broker.On(topics.error).back(), busy);
    now += MqttService::kStatePollSeconds;
    service.Pump(broker);
    EXPECT_EQ(broker.On(topics.state).back(), "recording track 3");
    // After it, a run is refused at once; a single press still goes out.
    sender.Allow(1);
    Publish(topics.textSet, "Side A");
    EXPECT_EQ(broker.On(topics.error).size(), 2u);
    EXPECT_EQ(broker.On(topics.error).back(), busy);
    EXPECT_TRUE(Logged("corvina/text/set \"Side A\": " + busy)) << log.str();
    Publish(topics.keySet, "md-pause");
    ASSERT_TRUE(PumpUntil([&] { return Logged("md-pause: sent"); })) << log.str();
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{kMdPlay, kMdStop, kMdPause}));
    EXPECT_EQ(runs.began.size(), 1u);
    // A state the broker could not take is published once it can.
    broker.connected = false;
    {
        std::lock_guard lock(runs.mutex);
        runs.other.clear();
    }
    now += MqttService::kStatePollSeconds;
    service.Pump(broker);
    broker.connected = true;
    service.Pump(broker);
    EXPECT_EQ(broker.On(topics.state).back(), "idle");
}

TEST_F(Service, AtMostThreeHundredCodesWaitAndAFloodOfRefusalsIsCounted) {
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "md-stop ";
    for (int i = 0; i < 6; ++i) Publish(topics.keysSet, fifty);
    Publish(topics.keySet, "md-play");
    auto errors = broker.On(topics.error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "busy: 300 codes are waiting or under way, and at most 300 may; md-play was not sent");

    // 100 bad requests at once: 19 more are told, then 2 a second; the run
    // record is not read for each.
    const int looks = runs.looks;
    for (int i = 0; i < 100; ++i) {
        Publish(topics.keySet, "nothing");
        service.Pump(broker);
    }
    EXPECT_EQ(broker.On(topics.error).size(), 20u);
    EXPECT_LE(runs.looks - looks, 1);
    now += 1.0;
    Publish(topics.keySet, "nothing");
    EXPECT_EQ(broker.On(topics.error).size(), 21u);
    EXPECT_TRUE(Logged("corvina-mqtt: 81 more refused requests were not told")) << log.str();
}

TEST_F(Service, AStopEndsTheSendingAfterTheCodeUnderWay) {
    service.Connected(broker);
    sender.onSend = [&] { service.Stop(); };  // the stop comes while the first code goes out
    sender.Allow(5);
    Publish(topics.keysSet, "md-play md-pause md-stop md-play md-pause");
    Publish(topics.keySet, "md-stop");
    ASSERT_TRUE(PumpUntil([&] { return Logged("5 keys: stopped after 1 of 5 codes"); })) << log.str();
    service.Finish();
    service.Pump(broker);
    EXPECT_EQ(sender.sent(), std::vector<std::int32_t>{kMdPlay});
    EXPECT_EQ(broker.On(topics.state).back(), "idle");
    // Nothing more is taken once stopping.
    Publish(topics.keySet, "md-play");
    EXPECT_EQ(sender.sent().size(), 1u);
}

// A stop while a code waits its turn cuts it short: it is not counted.
TEST_F(Service, ACodeCutShortInItsWaitIsNotCountedAsSent) {
    service.Connected(broker);
    int starts = 0;
    sender.cutInWait = true;
    sender.onSend = [&] {
        if (++starts == 3) service.Stop();
    };
    sender.Allow(5);
    Publish(topics.keysSet, "md-play md-pause md-stop md-play md-pause");
    ASSERT_TRUE(PumpUntil([&] { return Logged("5 keys: stopped after 2 of 5 codes"); })) << log.str();
    EXPECT_EQ(sender.sent(), (std::vector<std::int32_t>{kMdPlay, kMdPause}));
    service.Finish();
    service.Pump(broker);
}

}  // namespace
