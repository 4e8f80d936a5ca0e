// What a message on a command topic asks for, and the bounds on what waits.
#include "mqtt/Requests.h"

#include <gtest/gtest.h>

namespace {

using namespace corvina::mqtt;

constexpr std::int32_t kMdPlay = 500015042, kMdPause = 500015041, kMdStop = 500015040, kVolDown = 500016019;
// A title character: 13 address bits, address 3130, the character as the command.
constexpr std::int32_t Character(char c) { return 1303130000 + c; }

// Each row is parsed on its own. Rows with codes must give exactly those codes in that order; rows
// without must give no request and a problem containing the quoted part.
TEST(MqttRequests, KeysTextsAndWhatIsRefused) {
    // A prefix other than the default, so that the last row can show that requests on the default
    // prefix's topics are refused.
    const Topics topics("flat/corvina");
    struct Case {
        const char* name;
        std::string topic;
        std::string payload;
        std::vector<std::int32_t> codes;  // empty: refused
        std::string problem;              // a part of the refusal
    };
    // The limits apply to different measures. The 5000-byte text is refused for its bytes, though
    // it also has too many characters. The hundred ligatures are only 100 characters and 300
    // bytes, but each grows to three letters, and 300 is over the 255 that the deck's form may
    // have.
    const Case cases[] = {
        {"a key by its name", topics.keySet, "md-play", {kMdPlay}, ""},
        {"as the handset prints it, blanks around", topics.keySet, "  MD play\n", {kMdPlay}, ""},
        {"the handset's minus", topics.keySet, "VOL \xE2\x88\x92", {kVolDown}, ""},
        {"a code value", topics.keySet, "500015040", {kMdStop}, ""},
        {"an unknown key names the nearest", topics.keySet, "md-plya", {},
         "'md-plya' is neither a code value nor a button's name; nearest: md-play; nothing was sent"},
        {"a code value that cannot be sent", topics.keySet, "500015999", {}, "nothing was sent"},
        {"no key", topics.keySet, " \n", {}, "no key given"},
        {"a key too long to be one", topics.keySet, std::string(65, 'a'), {}, "at most 64 bytes"},
        {"control bytes are shown, not passed on", topics.keySet, "md\x1b[2Jplay", {}, "'md\\x1b[2Jplay'"},
        {"several keys in order", topics.keysSet, "md-pause\tmd-stop  500015042", {kMdPause, kMdStop, kMdPlay}, ""},
        {"fifty keys", topics.keysSet, [] { std::string s; for (int i = 0; i < 50; ++i) s += "md-stop "; return s; }(),
         std::vector<std::int32_t>(50, kMdStop), ""},
        {"fifty-one keys", topics.keysSet, [] { std::string s; for (int i = 0; i < 51; ++i) s += "md-stop "; return s; }(),
         {}, "51 keys in one message; the most is 50"},
        {"one bad key sends none", topics.keysSet, "md-play md-plya md-stop", {}, "'md-plya' is neither"},
        {"no keys", topics.keysSet, "", {}, "no keys given"},
        {"a text as the deck gets it", topics.textSet, "Caf\xC3\xA9", {Character('C'), Character('a'), Character('f'),
                                                                      Character('e')}, ""},
        {"255 characters", topics.textSet, std::string(255, 'x'), std::vector<std::int32_t>(255, Character('x')), ""},
        {"256 characters", topics.textSet, std::string(256, 'x'), {}, "the text has 256 characters; the most is 255"},
        {"letters that grow on the deck", topics.textSet,
         [] { std::string s; for (int i = 0; i < 100; ++i) s += "\xEF\xAC\x83"; return s; }(), {},  // the ligature ffi
         "characters on the deck; the most is 255"},
        {"an empty text", topics.textSet, "", {}, "the text is empty"},
        {"a payload beyond the bound", topics.textSet, std::string(5000, 'x'), {}, "a message of 5000 bytes; the most is 4096"},
        {"another topic", "flat/corvina/state", "idle", {}, "no requests are taken on flat/corvina/state"},
        {"the default prefix is not ours here", "corvina/key/set", "md-play", {}, "no requests are taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = ParseRequest(topics, c.topic, c.payload);
        if (c.codes.empty()) {
            EXPECT_FALSE(parsed.request);
            EXPECT_NE(parsed.problem.find(c.problem), std::string::npos) << parsed.problem;
            // Refusals quote the payload, so a raw escape byte in one would reach whatever shows
            // the message; it must appear in its written-out form.
            EXPECT_EQ(parsed.problem.find('\x1b'), std::string::npos);
        } else {
            ASSERT_TRUE(parsed.request) << parsed.problem;
            EXPECT_EQ(parsed.request->codes, c.codes);
            // The flag follows the topic the message came on, not the codes it turned into.
            EXPECT_EQ(parsed.request->text, c.topic == topics.textSet);
        }
    }
    // The description used in later messages is the key itself for a single key, and a count for
    // several.
    EXPECT_EQ(ParseRequest(topics, topics.keySet, "md-play").request->what, "md-play");
    EXPECT_EQ(ParseRequest(topics, topics.keysSet, "md-play md-stop").request->what, "2 keys");
    EXPECT_FALSE(ParseRequest(topics, topics.keySet, "md-play").request->IsRun());
    EXPECT_TRUE(ParseRequest(topics, topics.keysSet, "md-play md-stop").request->IsRun());
    // A text of one character is no run, although it came on the text topic.
    EXPECT_FALSE(ParseRequest(topics, topics.textSet, "A").request->IsRun());
}

// The description always says "keys", even for one, which is why the test below expects "1 keys
// was not sent": the verb follows the number of codes, the noun comes from here.
Request Codes(std::size_t n) {
    Request request;
    request.codes.assign(n, kMdStop);
    request.what = std::to_string(n) + " keys";
    return request;
}

TEST(MqttRequests, TheQueueHoldsAtMostSixteenRequestsAndThreeHundredCodes) {
    RequestQueue queue;
    std::string problem;
    // Sixteen requests of one code each are far below 300 codes, so the refusal that follows can
    // come only from the limit on requests.
    for (std::size_t i = 0; i < RequestQueue::kMaxRequests; ++i) ASSERT_TRUE(queue.Add(Codes(1), problem)) << i;
    EXPECT_FALSE(queue.Add(Codes(1), problem));
    EXPECT_EQ(problem, "busy: 16 requests are waiting, and at most 16 may; 1 keys was not sent");
    EXPECT_FALSE(queue.Add(Codes(2), problem));
    EXPECT_EQ(problem, "busy: 16 requests are waiting, and at most 16 may; 2 keys were not sent");

    // A request under way still counts until it is done.
    queue.Clear();
    // Take() empties the queue but leaves the 255 codes counted. Another 45 make exactly 300,
    // which is still allowed, and a single code more is refused.
    ASSERT_TRUE(queue.Add(Codes(255), problem));
    ASSERT_TRUE(queue.Take());
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Codes(), 255u);
    EXPECT_TRUE(queue.Add(Codes(45), problem));
    EXPECT_FALSE(queue.Add(Codes(1), problem));
    EXPECT_NE(problem.find("busy: 300 codes"), std::string::npos) << problem;
    // Done() gives back the 255 codes of the request taken, leaving the waiting 45; a further 255
    // then fits, at exactly 300 again.
    queue.Done();
    EXPECT_EQ(queue.Codes(), 45u);
    EXPECT_TRUE(queue.Add(Codes(255), problem)) << problem;
    const auto first = queue.Take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->codes.size(), 45u);  // in the order they came
}

// The time is handed in as seconds, so the test moves the clock without sleeping.
TEST(MqttRequests, TheErrorBudgetTellsABurstThenTwoASecond) {
    ErrorBudget budget;
    int told = 0;
    // Every call is at the same moment, so nothing is refilled: 20 of the 100 are told and the
    // other 80 are counted as held back.
    for (int i = 0; i < 100; ++i) told += budget.Take(10.0);
    EXPECT_EQ(told, 20);
    EXPECT_EQ(budget.TakeHeldBack(), 80u);
    // Reading the held-back count also resets it, so that the same refusals are not reported
    // twice.
    EXPECT_EQ(budget.TakeHeldBack(), 0u);
    told = 0;
    // One second after the burst used everything up, two more may be told, and the other eight of
    // these ten are held back.
    for (int i = 0; i < 10; ++i) told += budget.Take(11.0);
    EXPECT_EQ(told, 2);
    // A quiet minute fills it again, no more than the burst.
    told = 0;
    // 89 seconds at two a second would come to 178, but the budget is capped at the burst of 20.
    for (int i = 0; i < 100; ++i) told += budget.Take(100.0);
    EXPECT_EQ(told, 20);
}

}  // namespace
