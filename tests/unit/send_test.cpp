/*
 * Drives modSonyIR with a scripted clock and a fake serial port, and judges it by the bytes
 * written and the moments they start and end. A send opens and configures the port, keeps half a
 * second from the last line, writes one 2212-byte line and closes the port. Waits handle events,
 * so a callback set with clock.At can start a second send inside the first. The midnight group
 * checks the timing where the time of day falls back to 0 while clock.Now() runs on.
 */
#include "desktop/testing/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "serial/clsCommHandler.h"
#include "tests/support/FakeComm.h"
#include "tests/support/LineDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using corvina::desktop::testing::MessageRecorder;
using corvina::desktop::testing::PointerRecorder;
using corvina::desktop::testing::ScriptedClock;
using corvina::ir::modSonyIR;
using corvina::testing::FakeComm;

constexpr double kDay = 86400.0;
// Seconds a 2212-byte line takes at 115200 baud.
constexpr double kLineSeconds = 2212 * 10.0 / 115200;
// Early in the day the single-precision clock resolves well below this.
constexpr double kTolerance = 2e-4;

// The members are built in this order and refer to the ones before them, so clock stays first and
// ir last. The default start of 1000 s keeps the first send clear of the day's first half second.
class SendTest : public ::testing::Test {
protected:
    explicit SendTest(double start = 1000.0) : clock(start) {}

    std::vector<std::int64_t> Sent() const {
        std::vector<std::int64_t> codes;
        for (const auto& w : comm.writes) codes.push_back(corvina::testing::DecodeLine(w.bytes).codeValue);
        return codes;
    }

    ScriptedClock clock;
    PointerRecorder pointer;
    MessageRecorder messages{&clock, &pointer};
    FakeComm comm{&clock};
    modSonyIR ir{{clock, clock, pointer, messages}, comm};
};

TEST_F(SendTest, ACodeGoesOutThroughItsOwnOpeningOfCom2) {
    ir.SendCode(500015042);
    EXPECT_EQ(Sent(), (std::vector<std::int64_t>{500015042}));
    ASSERT_EQ(comm.writes.size(), 1u);
    EXPECT_EQ(comm.writes[0].bytes.size(), 2212u);
    EXPECT_EQ(comm.openedNames, (std::vector<std::string>{"COM2:"}));
    ASSERT_EQ(comm.statesSet.size(), 1u);
    EXPECT_EQ(comm.statesSet[0].BaudRate, 115200u);
    EXPECT_EQ(comm.statesSet[0].ByteSize, 8);
    EXPECT_EQ(comm.statesSet[0].Parity, 0);
    EXPECT_EQ(comm.statesSet[0].StopBits, 0);
    EXPECT_EQ(comm.closes, 1);
    EXPECT_EQ(comm.openHandle, 0);
    EXPECT_EQ(pointer.begun, 1);
    EXPECT_FALSE(pointer.busy());
    EXPECT_TRUE(messages.texts.empty());
    // The first code of the run does not wait; the time noted is the line's end.
    EXPECT_EQ(clock.sleptSeconds(), 0.0);
    EXPECT_NEAR(ir.LastSendTime(), 1000.0 + kLineSeconds, kTolerance);
}

TEST_F(SendTest, CodesAreHalfASecondApartOnTheWire) {
    ir.SendCode(500015040);
    ir.SendCode(1301850040);
    ir.SendCode(500012105);
    EXPECT_EQ(Sent(), (std::vector<std::int64_t>{500015040, 1301850040, 500012105}));
    for (std::size_t i = 1; i < comm.writes.size(); ++i) {
        // Measured from the end of one line, not its start: the first ends near 1000.19, so the
        // second starts near 1000.69.
        const double gap = comm.writes[i].start - comm.writes[i - 1].end;
        EXPECT_GE(gap, 0.5 - kTolerance);
        EXPECT_LE(gap, 0.5 + 0.001);
    }
}

TEST_F(SendTest, RefusesCodeValuesThatCannotBeSent) {
    for (const std::int32_t bad : {-1, -500015040, 532768000}) ir.SendCode(bad);
    ir.SendIR(40, 15, 33);
    EXPECT_EQ(comm.openAttempts, 0);
    EXPECT_TRUE(comm.writes.empty());
    ASSERT_EQ(messages.texts.size(), 4u);
    // The five digits before the last three are the address: 532768000 holds 32768, one above the
    // limit.
    EXPECT_EQ(messages.texts[2], "Code value 532768000 cannot be sent: its address 32768 is larger than 32767.");
    EXPECT_EQ(pointer.begun, 0);
}

TEST_F(SendTest, AMissingPortIsTriedForTenSecondsThenReportedOnce) {
    comm.portPresent = false;
    bool handledDuringAttempts = false;
    // Runs three seconds into the attempts, and turns the flag true only if events are handled
    // while the port is being retried.
    clock.At(1003.0, [&] { handledDuringAttempts = messages.texts.empty(); });
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts, (std::vector<std::string>{"Cannot open port"}));
    EXPECT_GT(messages.times[0], 1010.0);
    EXPECT_LT(messages.times[0], 1010.1);
    EXPECT_FALSE(messages.pointerBusy[0]);
    EXPECT_TRUE(handledDuringAttempts);
    EXPECT_GT(comm.openAttempts, 100);
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_EQ(ir.LastSendTime(), 0.0f);

    // The next send tries afresh, for its own ten seconds.
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_NEAR(messages.times[1] - messages.times[0], 10.0, 0.1);
}

TEST_F(SendTest, APortHeldForAWhileIsTakenOnceFree) {
    comm.failOpens = 5;
    ir.SendCode(500015042);
    EXPECT_EQ(Sent(), (std::vector<std::int64_t>{500015042}));
    EXPECT_EQ(comm.openAttempts, 6);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(pointer.busy());
}

TEST_F(SendTest, ARefusedConfigurationClosesThePortAndSendsNothing) {
    comm.refuseState = true;
    ir.SendCode(500015042);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Cannot set comm state"}));
    EXPECT_FALSE(messages.pointerBusy[0]);
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_EQ(comm.closes, 1);
    EXPECT_EQ(ir.LastSendTime(), 0.0f);
}

TEST_F(SendTest, AShortWriteIsReportedWhileBusyAndTheSendEnds) {
    comm.shortBy = 12;
    ir.SendCode(500015042);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Write error"}));
    EXPECT_TRUE(messages.pointerBusy[0]);
    EXPECT_FALSE(pointer.busy());
    EXPECT_EQ(comm.closes, 1);
    // The time is noted even for a line cut to 2200 bytes, so the next code keeps its distance
    // from it; a send that wrote nothing leaves 0.
    EXPECT_GT(ir.LastSendTime(), 1000.0f);
}

TEST_F(SendTest, ASendNestedInTheOpenAttemptsIsPacedAgainst) {
    comm.failOpens = 2;  // the outer send's first attempt and the nested one's first
    // The outer send fails at 1000.0 and waits; this one starts in that wait, fails once, then
    // writes first. The outer send must therefore pace itself by the last send time as it stands
    // once the port is open, not as it was at the start.
    clock.At(1000.001, [&] { ir.SendCode(500016018); });
    ir.SendCode(500015042);
    ASSERT_EQ(Sent(), (std::vector<std::int64_t>{500016018, 500015042}));
    EXPECT_GE(comm.writes[1].start - comm.writes[0].end, 0.5 - kTolerance);
    EXPECT_FALSE(pointer.busy());
}

TEST_F(SendTest, PauseWaitsItsTimeAndHandlesEventsMeanwhile) {
    clock.At(1002.0, [&] { ir.SendCode(500016018); });
    ir.Pause(7000);
    // The nested send takes about 0.19 s out of the pause and does not lengthen it.
    EXPECT_NEAR(clock.Now(), 1007.0, kTolerance);
    ASSERT_EQ(Sent(), (std::vector<std::int64_t>{500016018}));
    EXPECT_NEAR(comm.writes[0].start, 1002.0, kTolerance);

    const int passes = clock.eventPasses();
    const double before = clock.Now();
    ir.Pause(0);
    ir.Pause(-20);
    EXPECT_EQ(clock.Now(), before);
    EXPECT_EQ(clock.eventPasses(), passes);
}

TEST_F(SendTest, TextGoesOutACharacterACode) {
    ir.SendText("AB");
    EXPECT_EQ(Sent(), (std::vector<std::int64_t>{1303130065, 1303130066}));
    EXPECT_EQ(comm.openAttempts, 2);
    EXPECT_EQ(comm.closes, 2);
    for (const auto& w : comm.writes) EXPECT_EQ(w.bytes.size(), 2212u);

    comm.writes.clear();
    ir.SendText("");
    EXPECT_TRUE(comm.writes.empty());

    // Code 200 is laid out by its low 7 bits; € is 128 in Windows-1252;
    // a character with no code goes as "?".
    ir.SendText("\xC3\x88\xE2\x82\xAC\xE2\x98\x83");
    // 200 - 128 = 72 gives 072, 128 - 128 = 0 gives 000, and "?" is 63.
    EXPECT_EQ(Sent(), (std::vector<std::int64_t>{1303130072, 1303130000, 1303130063}));
}

TEST_F(SendTest, EachCharacterOfATextMeetsAMissingPortAfresh) {
    comm.portPresent = false;
    ir.SendText("Hi");
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Cannot open port", "Cannot open port"}));
    EXPECT_NEAR(clock.Now(), 1020.0, 0.1);
}

// Around midnight the time of day falls back to 0.
class MidnightTest : public SendTest {
protected:
    MidnightTest() : SendTest(kDay - 10.0) {}
};

TEST_F(MidnightTest, TheFirstCodeWaitsOutTheFirstHalfSecondOfTheDay) {
    clock.Advance(10.1);  // 0.1 s into the new day
    // No send yet reads as a last send at 0, so 0.1 s into the day looks like a gap of 0.1 s and
    // the code waits for 0.5.
    ir.SendCode(500015042);
    ASSERT_EQ(comm.writes.size(), 1u);
    EXPECT_NEAR(comm.writes[0].start, kDay + 0.5, 0.01);
}

TEST_F(MidnightTest, ALastSendOfYesterdayIsForgotten) {
    clock.Advance(9.0);
    ir.SendCode(500015042);  // ends at 23:59:59.19
    clock.Advance(1.01);     // 0.2 s into the new day
    ir.SendCode(500015040);
    ASSERT_EQ(comm.writes.size(), 2u);
    // About 1.01 s have really passed, yet the code waits: with yesterday's time dropped, the gap
    // counts from midnight. The wide tolerance allows for single precision, which steps by about
    // 0.008 s late in the day.
    EXPECT_NEAR(comm.writes[1].start, kDay + 0.5, 0.01);
}

TEST_F(MidnightTest, PacingCountsAcrossMidnight) {
    clock.Advance(9.5);
    ir.SendCode(500015042);  // ends at 23:59:59.69
    ir.SendCode(500015040);
    ASSERT_EQ(comm.writes.size(), 2u);
    // Here the wait begins before midnight, at 23:59:59.69, and ends after its half second at 0.19
    // s of the new day, not at 0.5.
    EXPECT_NEAR(comm.writes[1].start - comm.writes[0].end, 0.5, 0.01);
}

TEST_F(MidnightTest, OpenAttemptsAndPausesCountAcrossMidnight) {
    comm.portPresent = false;
    clock.Advance(5.0);
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts.size(), 1u);
    // A plain difference of times of day would turn negative at midnight, and the ten seconds
    // begun at 23:59:55 would not end at 0:00:05.
    EXPECT_NEAR(messages.times[0], kDay + 5.0, 0.1);

    clock.Advance(kDay - 2.0 - clock.Now());  // back to 23:59:58
    ir.Pause(7000);
    EXPECT_NEAR(clock.Now(), kDay + 5.0, 0.01);
}

}  // namespace
