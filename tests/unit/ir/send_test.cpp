#include "ir/TextCodes.h"
#include "tests/support/ScriptedSending.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using corvina::testing::FakeComm;
using corvina::testing::FakeLineRecordFile;
using corvina::testing::ScriptedSending;
using corvina::testing::SentCodes;

constexpr double kDay = 86400.0;
// Seconds a 2212-byte line takes at 115200 baud.
constexpr double kLineSeconds = 2212 * 10.0 / 115200;
// Early in the day the single-precision clock resolves well below this.
constexpr double kTolerance = 2e-4;
const std::string kCannotOpen = "Cannot open port\n/dev/ttyFAKE: No such file or directory";

class SendTest : public ::testing::Test, protected ScriptedSending {
protected:
    explicit SendTest(double start = 1000.0) : ScriptedSending(start) {}
};

TEST_F(SendTest, ACodeGoesOutThroughItsOwnOpeningOfCom2) {
    ir.SendCode(500015042);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015042}));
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

// The line chosen for the process, restored when the test ends.
struct ProcessLine {
    explicit ProcessLine(const corvina::serial::LineFormat& line) { corvina::serial::UseLine(line); }
    ~ProcessLine() { corvina::serial::UseLine(corvina::serial::kLine46k); }
};

TEST_F(SendTest, TheSevenBitLineSetsItsDataBitsAndSendsItsBytes) {
    {
        const ProcessLine line(corvina::serial::kLine38k);
        ir.SendCode(500015042);
        EXPECT_TRUE(ir.CanOpenPort());
    }
    ir.SendCode(500015042);  // the process's line again
    ASSERT_EQ(comm.writes.size(), 2u);
    ASSERT_EQ(comm.statesSet.size(), 3u);
    EXPECT_EQ(comm.statesSet[0].ByteSize, 7);
    EXPECT_EQ(comm.statesSet[1].ByteSize, 7);
    EXPECT_EQ(comm.statesSet[2].ByteSize, 8);
    for (const auto& s : comm.statesSet) EXPECT_EQ(s.BaudRate, 115200u);
    EXPECT_EQ(comm.writes[0].bytes.size(), 2528u);
    EXPECT_EQ(comm.writes[0].bytes.find_first_not_of("\x5B\x7C"), std::string::npos);
    EXPECT_EQ(comm.writes[1].bytes.size(), 2212u);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015042, 500015042}));
    // 2528 bytes of 9 bit times.
    EXPECT_NEAR(comm.writes[0].end - comm.writes[0].start, 0.1975, kTolerance);

    // A module given a line of its own keeps it, whatever the process uses.
    ir.UseLine(corvina::serial::kLine38k);
    ir.SendCode(500015042);
    EXPECT_EQ(comm.statesSet.back().ByteSize, 7);
    EXPECT_EQ(comm.writes.back().bytes.size(), 2528u);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(SendTest, CodesAreHalfASecondApartOnTheWire) {
    ir.SendCode(500015040);
    ir.SendCode(1301850040);
    ir.SendCode(500012105);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015040, 1301850040, 500012105}));
    for (std::size_t i = 1; i < comm.writes.size(); ++i) {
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
    EXPECT_EQ(messages.texts[2], "Code value 532768000 cannot be sent: its address 32768 is larger than 32767.");
    EXPECT_EQ(pointer.begun, 0);
}

TEST_F(SendTest, AMissingPortIsTriedForTenSecondsThenReportedOnce) {
    comm.portPresent = false;
    bool handledDuringAttempts = false;
    clock.At(1003.0, [&] { handledDuringAttempts = messages.texts.empty(); });
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts, (std::vector<std::string>{kCannotOpen}));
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

// A device that is there but no serial line (a regular file or /dev/null
// where the port should be) does not become one by waiting: said at once, by
// a send and by the look at the port before a run. Missing or busy ones are
// still tried for their ten seconds (above and below).
TEST_F(SendTest, APortThatIsNoSerialLineIsReportedAtOnce) {
    comm.portPresent = false;
    comm.openError = {corvina::serial::CommError::Kind::NotSerial, "/dev/ttyFAKE", "not a serial port", 25};
    const std::string message = "Cannot open port\n/dev/ttyFAKE: not a serial port";
    ir.SendCode(500015042);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{message}));
    EXPECT_EQ(comm.openAttempts, 1);
    EXPECT_NEAR(messages.times[0], 1000.0, 0.01);
    EXPECT_FALSE(messages.pointerBusy[0]);
    EXPECT_FALSE(ir.CanOpenPort());
    EXPECT_EQ(comm.openAttempts, 2);
    EXPECT_EQ(messages.texts.back(), message);
    EXPECT_NEAR(clock.Now(), 1000.0, 0.01);
    EXPECT_TRUE(comm.writes.empty());
}

// The tray program says where its port is chosen when it does not open; a
// failure of the open port itself is no matter of choosing another.
TEST_F(SendTest, APortThatDoesNotOpenSaysWhereThePortIsChosenWhereTheProgramSaysSo) {
    comm.portPresent = false;
    comm.openError = {corvina::serial::CommError::Kind::NotSerial, "/dev/ttyFAKE", "not a serial port", 25};
    ir.SendCode(500015042);
    ir.SetPortChoiceHint("Choose another port with \"Serial Port...\" in the tray menu.");
    ir.SendCode(500015042);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Cannot open port\n/dev/ttyFAKE: not a serial port",
                                                        "Cannot open port\n/dev/ttyFAKE: not a serial port\n"
                                                        "Choose another port with \"Serial Port...\" in the tray menu."}));
    comm.portPresent = true;
    comm.openError = {};
    comm.shortBy = 1;
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts.size(), 3u);
    EXPECT_EQ(messages.texts[2].rfind("Write error\n/dev/ttyFAKE: ", 0), 0u) << messages.texts[2];
    EXPECT_EQ(messages.texts[2].find("Serial Port"), std::string::npos) << messages.texts[2];
}

TEST_F(SendTest, APortHeldForAWhileIsTakenOnceFree) {
    comm.failOpens = 5;
    ir.SendCode(500015042);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015042}));
    EXPECT_EQ(comm.openAttempts, 6);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(pointer.busy());
}

TEST_F(SendTest, ARefusedConfigurationClosesThePortAndSendsNothing) {
    comm.refuseState = true;
    ir.SendCode(500015042);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Cannot set comm state\n/dev/ttyFAKE: Invalid argument"}));
    EXPECT_FALSE(messages.pointerBusy[0]);
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_EQ(comm.closes, 1);
    EXPECT_EQ(ir.LastSendTime(), 0.0f);
}

// The message box handles events: a send nested in them must find the port
// closed, so the write error shows after the port is.
TEST_F(SendTest, AShortWriteIsReportedWithItsReasonOnceThePortIsClosed) {
    comm.shortBy = 12;
    ir.SendCode(500015042);
    EXPECT_EQ(messages.texts,
              (std::vector<std::string>{"Write error\n/dev/ttyFAKE: the line did not drain within 5.2 s (flow control?)"}));
    EXPECT_FALSE(messages.pointerBusy[0]);
    EXPECT_FALSE(pointer.busy());
    EXPECT_EQ(comm.closes, 1);
    EXPECT_EQ(comm.openHandle, 0);
    EXPECT_GT(ir.LastSendTime(), 1000.0f);
}

TEST_F(SendTest, ASendNestedInTheOpenAttemptsIsPacedAgainst) {
    comm.failOpens = 2;  // the outer send's first attempt and the nested one's first
    clock.At(1000.001, [&] { ir.SendCode(500016018); });
    ir.SendCode(500015042);
    ASSERT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500016018, 500015042}));
    EXPECT_GE(comm.writes[1].start - comm.writes[0].end, 0.5 - kTolerance);
    EXPECT_FALSE(pointer.busy());
}

TEST_F(SendTest, PauseWaitsItsTimeAndHandlesEventsMeanwhile) {
    clock.At(1002.0, [&] { ir.SendCode(500016018); });
    ir.Pause(7000);
    EXPECT_NEAR(clock.Now(), 1007.0, kTolerance);
    ASSERT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500016018}));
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
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130065, 1303130066}));
    EXPECT_EQ(comm.openAttempts, 2);
    EXPECT_EQ(comm.closes, 2);
    for (const auto& w : comm.writes) EXPECT_EQ(w.bytes.size(), 2212u);

    comm.writes.clear();
    ir.SendText("");
    EXPECT_TRUE(comm.writes.empty());
}

// The characters whose codes reach the line, read back by the line decoder.
std::string TextOnTheLine(const FakeComm& comm) {
    std::string text;
    for (const auto code : SentCodes(comm.lines())) {
        EXPECT_EQ(code / 1000, 1303130) << code;  // 13 address bits, address 3130
        text += static_cast<char>(code % 1000);
    }
    return text;
}

TEST_F(SendTest, TheDeckGetsTextsAsPrintableAscii) {
    std::string everyPrintable;
    for (char c = 32; c <= 126; ++c) everyPrintable += c;
    struct Case {
        std::string text;
        std::string sent;
    };
    std::vector<Case> cases = {
        {everyPrintable, everyPrintable},
        {"Caf\u00E9", "Cafe"},
        {"Mot\u00F6rhead", "Motorhead"},
        {"T\u00E5rarna", "Tararna"},
        {"\u00DCber", "Uber"},
        {"R\u00F6yksopp", "Royksopp"},
        {"Stra\u00DFe", "Strasse"},
        {"\u00C6r\u00F8sk\u00F8bing", "AEroskobing"},
        {"\u201CQuoted\u201D \u2013 dash\u2026", "\"Quoted\" - dash..."},
        {"\uFB01ne", "fine"},
        {"e\u0301te\u0301", "ete"},  // marks typed apart from their letters
        {"a\tb\r\nc\nd\re\x7F" "f", "a b c d e f"},
        {"\u20AC 5", "? 5"},
        {"\U0001F3B5!", "?!"},  // one "?" for a character beyond 16 bits
        {"a\xFF" "b", "a?b"},   // not UTF-8, as a broken tag may be
        {"\xED\xA0\x80x", "???x"},  // a lone surrogate, each of its bytes
        {"\xC3", "?"},          // cut short
        {std::string("\x01\x00", 2), "  "},  // codes 0 and 1 never go out
        // Format characters show nothing, so the deck gets nothing for them.
        {"\xEF\xBB\xBFSong", "Song"},  // a byte-order mark inside a tag
        {"zero\u200Bwidth\u2060joined", "zerowidthjoined"},
        {"\u200Fright\u200E \u202Bto\u202C \u2067left\u2069", "right to left"},
        {"soft\u00ADhyphen", "softhyphen"},
        {"\U000E0041tagged\U000E007F", "tagged"},  // beyond 16 bits
        {"\u00E9\uFEFF\u20AC", "e?"},
    };
#ifdef _WIN32
    // Windows: no transliteration of other scripts.
    cases.push_back({"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", "?????? ???"});
    cases.push_back({"\u3053\u3093\u306B\u3061\u306F", "?????"});
#else
    cases.push_back({"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", "Privet mir"});
    cases.push_back({"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", "Ellada"});
    cases.push_back({"\u3053\u3093\u306B\u3061\u306F", "kon'nichiha"});
    cases.push_back({"x\u00B2", "x2"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        comm.writes.clear();
        ir.SendText(c.text);
        EXPECT_EQ(TextOnTheLine(comm), c.sent);
        EXPECT_EQ(corvina::ir::DeckText(c.text), c.sent);
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(SendTest, EachCharacterOfATextMeetsAMissingPortAfresh) {
    comm.portPresent = false;
    ir.SendText("Hi");
    EXPECT_EQ(messages.texts, (std::vector<std::string>{kCannotOpen, kCannotOpen}));
    EXPECT_NEAR(clock.Now(), 1020.0, 0.1);
}

TEST_F(SendTest, ATextStopsBeforeTheNextCharacterWhenAsked) {
    comm.portPresent = false;
    ir.SendText("abcd", [&] { return !messages.texts.empty(); });
    EXPECT_EQ(messages.texts, (std::vector<std::string>{kCannotOpen}));
    EXPECT_NEAR(clock.Now(), 1010.0, 0.1);
}

TEST_F(SendTest, ThePortIsTriedOnceBeforeARunAndOnlyItsFailureShows) {
    EXPECT_TRUE(ir.CanOpenPort());
    EXPECT_EQ(comm.openAttempts, 1);
    EXPECT_EQ(comm.statesSet.size(), 1u);
    EXPECT_EQ(comm.closes, 1);
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(ir.LastSendTime(), 0.0f);
    EXPECT_EQ(clock.sleptSeconds(), 0.0);

    // With the same ten seconds of attempts as a send, handling events.
    comm.portPresent = false;
    bool handledDuringAttempts = false;
    clock.At(1004.0, [&] { handledDuringAttempts = true; });
    EXPECT_FALSE(ir.CanOpenPort());
    EXPECT_EQ(messages.texts, (std::vector<std::string>{kCannotOpen}));
    EXPECT_NEAR(messages.times[0], 1010.0, 0.1);
    EXPECT_FALSE(messages.pointerBusy[0]);
    EXPECT_FALSE(pointer.busy());
    EXPECT_TRUE(handledDuringAttempts);

    comm.portPresent = true;
    comm.refuseState = true;
    EXPECT_FALSE(ir.CanOpenPort());
    EXPECT_EQ(messages.texts.back(), "Cannot set comm state\n/dev/ttyFAKE: Invalid argument");
    EXPECT_EQ(comm.openHandle, 0);
    EXPECT_FALSE(pointer.busy());
}

TEST_F(SendTest, ACancelledPortCheckEndsAtOnceWithoutAMessage) {
    comm.portPresent = false;
    bool cancel = false;
    clock.At(1003.0, [&] { cancel = true; });
    EXPECT_FALSE(ir.CanOpenPort([&] { return cancel; }));
    EXPECT_NEAR(clock.Now(), 1003.0, 0.1);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(pointer.busy());
    EXPECT_EQ(comm.openHandle, 0);

    // Not cancelled, a port that is there is still found.
    comm.portPresent = true;
    EXPECT_TRUE(ir.CanOpenPort([] { return false; }));
}

// The half second between codes handles events: what the user does in it
// runs at once, with the port free, and a code sent meanwhile moves the
// wait on, so that every line keeps its half second from the one before.
TEST_F(SendTest, TheWaitBetweenCodesHandlesEventsAndANestedCodeMovesItOn) {
    ir.SendCode(500015040);
    const double firstEnd = comm.writes.at(0).end;
    std::optional<double> handledAt;
    std::optional<bool> portFree;
    clock.At(firstEnd + 0.1, [&] {
        handledAt = clock.Now();
        portFree = comm.openHandle == 0;
        ir.SendCode(500016018);
    });
    ir.SendCode(500015042);
    ASSERT_TRUE(handledAt);
    EXPECT_NEAR(*handledAt, firstEnd + 0.1, kTolerance);
    EXPECT_TRUE(*portFree);
    ASSERT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015040, 500016018, 500015042}));
    for (std::size_t i = 1; i < comm.writes.size(); ++i) {
        const double gap = comm.writes[i].start - comm.writes[i - 1].end;
        EXPECT_GE(gap, 0.5 - kTolerance) << i;
        EXPECT_LE(gap, 0.5 + 0.001) << i;
    }
    // Only the clock's rounding is slept with the port held.
    EXPECT_LT(clock.sleptSeconds(), 0.001);
    EXPECT_FALSE(pointer.busy());
    EXPECT_TRUE(messages.texts.empty());
}

// Presses go out in the order they were made: five made 0.1 s apart, the
// first while another code waits its half second, go out after that code,
// in click order, each half a second after the one before, and the events
// are handled all along. So do presses made during a text's characters.
TEST_F(SendTest, PressesMadeWhileASendWaitsGoOutAfterItInClickOrder) {
    const std::vector<std::int32_t> presses = {500015042, 500015041, 500015040, 1301850045, 500015032};
    ir.SendCode(500016018);
    const double firstEnd = comm.writes.at(0).end;
    int handled = 0;
    for (std::size_t i = 0; i < presses.size(); ++i)
        clock.At(firstEnd + 0.1 * static_cast<double>(i + 1), [&, i] {
            ++handled;
            ir.PressCode(presses[i]);
        });
    clock.At(firstEnd + 0.7, [&] { ++handled; });
    ir.SendCode(500016019);  // waits its half second meanwhile
    EXPECT_EQ(handled, 6);
    std::vector<std::int64_t> expected{500016018, 500016019};
    expected.insert(expected.end(), presses.begin(), presses.end());
    EXPECT_EQ(SentCodes(comm.lines()), expected);
    for (std::size_t i = 1; i < comm.writes.size(); ++i) {
        const double gap = comm.writes[i].start - comm.writes[i - 1].end;
        EXPECT_GE(gap, 0.5 - kTolerance) << i;
        EXPECT_LE(gap, 0.5 + 0.03) << i;
    }
    // With nothing under way a press goes out at once.
    clock.Advance(5.0);
    const double at = clock.Now();
    ir.PressCode(500015042);
    ASSERT_EQ(comm.writes.size(), expected.size() + 1);
    EXPECT_NEAR(comm.writes.back().start, at, kTolerance);

    // During a text: after the character under way, before the next.
    comm.writes.clear();
    clock.At(clock.Now() + 1.0, [&] { ir.PressCode(500015040); });
    clock.At(clock.Now() + 1.05, [&] { ir.PressCode(500015041); });
    ir.SendText("ABCD");
    EXPECT_EQ(SentCodes(comm.lines()),
              (std::vector<std::int64_t>{1303130065, 1303130066, 500015040, 500015041, 1303130067, 1303130068}));
    EXPECT_TRUE(messages.texts.empty());
}

// Each character of a text waits with the events handled: a stop asked for
// in a wait ends the text after the character under way.
TEST_F(SendTest, TheCharactersOfATextWaitWithTheEventsHandled) {
    bool stop = false;
    int events = 0;
    for (int i = 1; i <= 3; ++i) clock.At(1000.0 + 0.65 * i, [&] { ++events; });
    clock.At(1000.0 + 2.0, [&] { stop = true; });
    ir.SendText("ABCDEFGH", [&] { return stop; });
    EXPECT_EQ(events, 3);
    // A at 1000, B, C, D each 0.69 s on; the stop at 1002 comes in D's wait.
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130065, 1303130066, 1303130067, 1303130068}));
    EXPECT_LT(clock.sleptSeconds(), 0.001);
}

// A held key: after one pacing wait its single frame goes out again and
// again with no gap, on one opening of the port, until it is let go; the
// next code waits its half second from the last frame's end.
TEST_F(SendTest, AHeldKeySendsItsFrameBackToBackUntilLetGo) {
    ir.SendCode(500015040);
    std::vector<int> asked;
    ir.HoldCode(500016018, [&](int frames) {
        asked.push_back(frames);
        return frames < 5;
    });
    ir.SendCode(500015042);
    ASSERT_EQ(comm.writes.size(), 7u);
    const std::string frame = comm.writes[0].bytes.substr(0, 553);
    EXPECT_EQ(comm.writes[1].bytes.size(), 553u);
    EXPECT_EQ(comm.writes[1].bytes, corvina::ir::modSonyIR::EncodeLine(ir.BuildFrame(16, 5, 18, 7)).substr(0, 553));
    EXPECT_NE(comm.writes[1].bytes, frame);
    EXPECT_NEAR(comm.writes[1].start - comm.writes[0].end, 0.5, 0.001);
    for (std::size_t i = 2; i <= 5; ++i) {
        EXPECT_EQ(comm.writes[i].bytes, comm.writes[1].bytes);
        EXPECT_NEAR(comm.writes[i].start, comm.writes[i - 1].end, kTolerance);
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(comm.writes[6].bytes.size(), 2212u);
    EXPECT_NEAR(comm.writes[6].start - comm.writes[5].end, 0.5, 0.001);
    EXPECT_EQ(comm.closes, 3);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(SendTest, ACancelledSendEndsItsOpenAttemptsWithoutAMessage) {
    comm.portPresent = false;
    bool cancel = false;
    clock.At(1002.0, [&] { cancel = true; });
    ir.SendCode(500015042, [&] { return cancel; });
    EXPECT_NEAR(clock.Now(), 1002.0, 0.1);
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(pointer.busy());
}

// Another program of the user sent a line a moment ago: the first code of
// this one waits out the rest of the half second.
TEST_F(SendTest, ALineOfAnotherProgramIsPacedAgainst) {
    comm.lineEndedAt = clock.Now() - 0.2;
    // Waited with the port free and the events handled.
    std::optional<bool> portFree;
    clock.At(1000.1, [&] { portFree = comm.openHandle == 0; });
    ir.SendCode(500015042);
    ASSERT_EQ(comm.writes.size(), 1u);
    EXPECT_NEAR(comm.writes[0].start, 1000.3, 0.001);
    EXPECT_EQ(portFree, std::optional<bool>(true));
    EXPECT_NEAR(*comm.lineEndedAt, comm.writes[0].end, kTolerance);

    // Its own last line counts when it is the later one.
    comm.lineEndedAt = clock.Now() - 5.0;
    ir.SendCode(500015040);
    ASSERT_EQ(comm.writes.size(), 2u);
    EXPECT_NEAR(comm.writes[1].start - comm.writes[0].end, 0.5, 0.001);
}

// The record shared with the user's other programs never holds a send up,
// and where it cannot be shared, pacing fails safe. Two programs (two IR
// modules on one device) send one code each, the second at once after the
// first: whatever lies at the record's name, the first code waits at most
// the half second, and the second goes out at least half a second after it.
TEST_F(SendTest, NoRecordHoldsASendUpAndPacingNeverFailsOpen) {
    using Entry = FakeLineRecordFile::Entry;
    std::string random(64, '\0');
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 151 + 7) % 256);
    struct Case {
        const char* what;
        Entry entry;
        std::string text;
        bool noFolder;
        std::string unshared;
        const char* notice;  // what the log says, once
        bool replaced;       // a good record is in place after the first look
    };
    const std::string ahead = std::to_string(static_cast<std::uint64_t>((clock.Now() + 3 * kDay) * 1e6)) + "\n";
    const Case cases[] = {
        {"junk", Entry::File, "hello", false, "", "it holds no time; replaced", true},
        {"random bytes", Entry::File, random, false, "", "it holds no time; replaced", true},
        {"the largest count", Entry::File, "18446744073709551615\n", false, "", "from an earlier start", true},
        {"a time three days ahead", Entry::File, ahead, false, "", "from an earlier start", true},
        {"another user's file", Entry::OthersFile, "", false, "", "another user's file; replaced", true},
        {"a link", Entry::Link, "", false, "", "a link; replaced", true},
        {"a FIFO", Entry::Fifo, "", false, "", "no plain file; replaced", true},
        {"a folder", Entry::Folder, "", false, "", "a folder, which is not replaced): every code waits 0.5 s", false},
        {"no folder", Entry::Missing, "", true, "", "no runtime folder of the user's alone): every code waits", false},
        {"a fallback folder", Entry::Missing, "", false, "XDG_RUNTIME_DIR (/nonexistent) is no folder of the user's alone",
         "(XDG_RUNTIME_DIR (/nonexistent) is no folder of the user's alone): every code waits 0.5 s first", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSending first;
        FakeLineRecordFile record(first.clock);
        record.entry = c.entry;
        record.text = c.text;
        record.noFolder = c.noFolder;
        record.unshared = c.unshared;
        first.comm.recordFile = &record;
        std::vector<std::string> notices;
        first.comm.SetNotices([&](const std::string& text) { notices.push_back(text); });
        corvina::ir::modSonyIR second({first.clock, first.clock, first.pointer, first.messages}, first.comm);

        const double begun = first.clock.Now();
        first.ir.SendCode(500015018);
        second.SendCode(500015019);
        first.ir.SendCode(500015018);
        ASSERT_EQ(first.comm.writes.size(), 3u);
        EXPECT_TRUE(first.messages.texts.empty());
        EXPECT_LE(first.comm.writes[0].start - begun, 0.5 + 0.03);
        EXPECT_GE(first.comm.writes[1].start - first.comm.writes[0].end, 0.5 - kTolerance);
        EXPECT_GE(first.comm.writes[2].start - first.comm.writes[1].end, 0.5 - kTolerance);
        // Unshared, the port is held for the gap after a line as well, for
        // the programs that cannot see this one's record.
        const bool shared = c.entry != Entry::Folder && !c.noFolder && c.unshared.empty();
        EXPECT_LE(first.comm.writes[2].start - first.comm.writes[1].end, (shared ? 0.5 : 1.0) + 0.03);
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.size(), 1u) << notices.back();
        EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
        if (c.replaced) {
            EXPECT_EQ(record.entry, Entry::File);
            const auto ended = corvina::serial::ParseLineRecord(record.text);
            ASSERT_TRUE(ended);
            EXPECT_NEAR(*ended / 1e6, first.comm.writes[2].end, 1e-5);
        }

        // The first look alone puts a good record in place, with no code after it.
        FakeLineRecordFile alone(first.clock);
        alone.entry = c.entry;
        alone.text = c.text;
        alone.noFolder = c.noFolder;
        corvina::serial::LineRecord rule(alone, {});
        const auto gap = rule.SinceLineEnd();
        if (c.entry == Entry::Folder || c.noFolder) {
            EXPECT_EQ(gap.kind, corvina::serial::LineGap::Kind::Unshared);
        } else if (c.entry != Entry::Missing) {
            EXPECT_EQ(gap.kind, corvina::serial::LineGap::Kind::Since);
            EXPECT_EQ(gap.seconds, 0.0);
            EXPECT_EQ(alone.replaced, 1);
            EXPECT_EQ(rule.SinceLineEnd().kind, corvina::serial::LineGap::Kind::Since);
            EXPECT_EQ(alone.replaced, 1);
        }
    }
}

// Around midnight the time of day falls back to 0.
class MidnightTest : public SendTest {
protected:
    MidnightTest() : SendTest(kDay - 10.0) {}
};

TEST_F(MidnightTest, TheFirstCodeWaitsOutTheFirstHalfSecondOfTheDay) {
    clock.Advance(10.1);  // 0.1 s into the new day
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
    EXPECT_NEAR(comm.writes[1].start, kDay + 0.5, 0.01);
}

TEST_F(MidnightTest, PacingCountsAcrossMidnight) {
    clock.Advance(9.5);
    ir.SendCode(500015042);  // ends at 23:59:59.69
    ir.SendCode(500015040);
    ASSERT_EQ(comm.writes.size(), 2u);
    EXPECT_NEAR(comm.writes[1].start - comm.writes[0].end, 0.5, 0.01);
}

TEST_F(MidnightTest, OpenAttemptsAndPausesCountAcrossMidnight) {
    comm.portPresent = false;
    clock.Advance(5.0);
    ir.SendCode(500015042);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NEAR(messages.times[0], kDay + 5.0, 0.1);

    clock.Advance(kDay - 2.0 - clock.Now());  // back to 23:59:58
    ir.Pause(7000);
    EXPECT_NEAR(clock.Now(), kDay + 5.0, 0.01);
}

}  // namespace
