/*
 * Tests the titling run without a real window. TitleCheckedTracks walks a list of titles and sends
 * the codes of the checked tracks; TitlingRun wraps it with captions, the state of Go!, closing,
 * notices and the claim on the deck. Fakes record what the run shows and sends, and the scripted
 * clock lets a test change the list, close the window or lose the port at a chosen moment of the
 * run. The calls that start a run return when it is over.
 */
#include "tests/support/FakeNotices.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/ScriptedSending.h"
#include "tests/unit/titler/titling_support.h"
#include "runtime/RunRecord.h"
#include "runtime/RunRecordPlatform.h"
#include "titler/TitlingRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using corvina::testing::Joined;
using corvina::testing::ScriptedSending;
using corvina::testing::SentCodes;
using corvina::testing::TrackCodes;
using corvina::titler::DigitCode;
using corvina::titler::TitleCheckedTracks;

// The list as the run sees it: 30 items, as many as the window has.
struct Titles final : corvina::titler::TitleList {
    Titles() {
        for (int n = 1; n <= 30; ++n) items.push_back({false, "Track #" + std::to_string(n)});
    }
    // The run asks for items by index from 0 to Count() - 1; at() throws on any other index, so a
    // run that overshoots fails the test.
    int Count() const override { return static_cast<int>(items.size()); }
    bool Checked(int index) const override { return items.at(index).first; }
    std::string Text(int index) const override { return items.at(index).second; }
    // Takes a track number from 1, unlike the methods above: track 30 is item 29. Checks the item
    // as well as titling it.
    void Check(int track, std::string title) { items.at(track - 1) = {true, std::move(title)}; }

    // Whether the item is checked, and its title.
    std::vector<std::pair<bool, std::string>> items;
};

class TitlingRunTest : public ::testing::Test, protected ScriptedSending {
protected:
    void Run() { TitleCheckedTracks(ir, titles); }

    Titles titles;
};

// The codes follow the order 1 to 9 and then 0, so 0 has the highest code and not the lowest.
// Computing 500015000 + digit - 1 would give 0 the code 500014999, and 0 stands for no key at all.
TEST(DigitCode, MapsEachDigitToItsKeyAndAnythingElseToZero) {
    const std::vector<std::pair<std::int16_t, std::int32_t>> cases{
        {1, 500015000}, {2, 500015001}, {3, 500015002}, {4, 500015003}, {5, 500015004},
        {6, 500015005}, {7, 500015006}, {8, 500015007}, {9, 500015008}, {0, 500015009},
        {-1, 0},        {10, 0},        {32767, 0},     {-32768, 0}};
    for (const auto& [digit, code] : cases) EXPECT_EQ(DigitCode(digit), code) << "digit " << digit;
}

TEST(PastedTitles, OneTitleALineTrimmedWithEmptyLinesLeftOut) {
    using corvina::titler::PastedTitles;
    using Titles = std::vector<std::string>;
    const struct {
        const char* text;
        Titles titles;
    } cases[] = {
        {"Ab\n\nCd\r\nEf\rGh\n", {"Ab", "Cd", "Ef", "Gh"}},
        {"  Side A \t\r\n\r\n \n", {"Side A"}},
        {"C\xc3\xb4t\xc3\xa9", {"C\xc3\xb4t\xc3\xa9"}},
        {"\r\r\n\n", {}},
        {"", {}},
    };
    // Line ends may be LF, CR or CR LF, even mixed in one text. A line of nothing but blanks
    // counts as empty, and bytes above 127 pass through unchanged.
    for (const auto& c : cases) EXPECT_EQ(PastedTitles(c.text), c.titles) << c.text;
}

TEST_F(TitlingRunTest, EachCheckedTrackGetsItsNumberAndTitleInOrder) {
    // Checked in the order 30, 7, 10 but expected as 7, 10, 30: the list's order decides.
    titles.Check(30, "Z");
    titles.Check(7, "Seven");
    titles.Check(10, "");  // an emptied title still runs every step
    Run();
    // Track 7 goes out with a leading zero, as the keys 0 and 7.
    EXPECT_EQ(SentCodes(comm.lines()), Joined({TrackCodes(500015009, 500015006, "Seven"),
                                       TrackCodes(500015000, 500015009, ""),
                                       TrackCodes(500015002, 500015009, "Z")}));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(TitlingRunTest, WaitsBetweenTheStepsOfATrack) {
    titles.Check(1, "A");
    titles.Check(2, "");
    Run();
    // Nine codes for the title "A" and eight for the empty one make 17 writes, and so 16 gaps
    // between them.
    ASSERT_EQ(comm.writes.size(), 9u + 8u);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < comm.writes.size(); ++i)
        gaps.push_back(comm.writes[i].start - comm.writes[i - 1].end);
    // Codes follow each other at the pacing of 0.5 s except where the run
    // pauses; the next track follows at once.
    const std::vector<double> expected{0.5, 0.5, 0.5, 0.5, 1.5, 2.0, 0.5, 1.5,
                                       0.5,
                                       0.5, 0.5, 0.5, 0.5, 1.5, 2.0, 1.5};
    ASSERT_EQ(gaps.size(), expected.size());
    // Compared with a small tolerance, as the times are sums of fractions.
    for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i], 0.002) << "gap " << i;
}

TEST_F(TitlingRunTest, NothingCheckedSendsNothing) {
    Run();
    EXPECT_TRUE(comm.writes.empty());
    // The port is not even tried, so an absent one causes no message here.
    EXPECT_EQ(comm.openAttempts, 0);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(TitlingRunTest, ItemsAreReadWhenTheRunReachesThem) {
    titles.Check(1, "Old");
    titles.Check(2, "Two");
    // Inside track 1's wait before its title (steps 7 to 9 run from about
    // 1004.8 s to 1007 s), the user edits track 1, unchecks track 2 and
    // checks track 3.
    clock.At(1005.5, [&] {
        // Changes the title alone, since Check would set the mark too. The number of track 1 has
        // gone out by now, but its title has not, so "New" is what the deck gets.
        titles.items[0].second = "New";
        titles.items[1].first = false;
        titles.Check(3, "C");
    });
    Run();
    EXPECT_EQ(SentCodes(comm.lines()), Joined({TrackCodes(500015009, 500015000, "New"),
                                       TrackCodes(500015009, 500015002, "C")}));
}

TEST_F(TitlingRunTest, StopsBeforeTheNextItemWhenAsked) {
    for (int n = 1; n <= 3; ++n) titles.Check(n, "");
    bool stop = false;
    clock.At(1002.0, [&] { stop = true; });  // during track 1
    // The last argument is asked between items and not between codes, so track 1 still gets all
    // its steps after the flag is set at 1002.
    TitleCheckedTracks(ir, titles, [&] { return stop; });
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, ""));
}

// The titler's window as its run sees it: every caption and selected item,
// Go!, and what was on the screen when it was brought there at once.
struct Progress final : corvina::titler::TitlingView {
    void ShowProgress(int index, const std::string& caption) override {
        selected = index;
        captions.push_back(caption);
    }
    bool InView() override { return inView; }
    void EnableGo(bool enabled) override { goEnabled = enabled; }
    void ShowNow() override {
        // Calling an empty std::function throws, so tests that don't watch this moment may leave
        // it unset.
        if (shownNow) shownNow();
    }

    // Starts at a value that is neither an index nor the -1 the run leaves at its end, so a run
    // that never selected anything would be noticed.
    int selected = -2;
    std::vector<std::string> captions;
    bool inView = true;
    bool goEnabled = true;
    std::function<void()> shownNow;
};

class TitlingRunWindowTest : public TitlingRunTest {
protected:
    Progress view;
    corvina::testing::FakeNotices notices;
    corvina::desktop::RunReports reports{notices};
    corvina::testing::FakeWindow window;
    // Declared last, so it is destroyed before the view and the window it was given.
    corvina::titler::TitlingRun run{ir, titles, view, window.MakeHook()};
};

TEST_F(TitlingRunWindowTest, TheCaptionNamesTheTrackUnderWayAndHowManyAreLeft) {
    titles.Check(3, "C");
    titles.Check(9, "I");
    std::vector<int> selectedAt;
    // Track 12 is checked while track 3 is titled: it counts from then on.
    clock.At(1002, [&] {
        // Read during track 3, whose index is 2.
        selectedAt.push_back(view.selected);
        titles.Check(12, "L");
    });
    run.Go();
    EXPECT_EQ(selectedAt, std::vector<int>{2});
    // The check of track 12 raises the total from 2 to 3 while track 3 keeps its place as the
    // first. The caption of the same track is therefore set twice.
    EXPECT_EQ(view.captions,
              (std::vector<std::string>{"MD Titler: track 3 (1 of 2)", "MD Titler: track 3 (1 of 3)",
                                        "MD Titler: track 9 (2 of 3)", "MD Titler: track 12 (3 of 3)", "MD Titler"}));
    // No item stays selected once the run is over.
    EXPECT_EQ(view.selected, -1);
    EXPECT_FALSE(run.Running());
}

TEST_F(TitlingRunWindowTest, TheEndIsToldUnlessWatchedAndAClosedWindowLeavesATooltip) {
    run.SetReports(&reports);
    struct Case {
        const char* ending;
        bool inView, close, loseThePort;
        std::string notification;
    };
    // Lost in track 1's wait before its title: its "A", name key and MD stop,
    // then tracks 2 and 3 whole.
    const int lostCodes = static_cast<int>(3 + TrackCodes(0, 0, "B").size() + TrackCodes(0, 0, "").size());
    const std::vector<Case> cases = {
        {"watched", true, false, false, ""},
        {"behind others", false, false, false, "Corvina: Titling finished: 3 tracks"},
        {"closed", true, true, false, "Corvina: Titling stopped after track 1"},
        {"port lost", false, false, true,
         "Corvina: Titling finished: 3 tracks; " + std::to_string(lostCodes) + " codes did not reach the deck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        // The cases share one fixture, so what an earlier one recorded, and the port it took away,
        // must be put back first.
        notices.notifications.clear();
        notices.toolTips.clear();
        messages.texts.clear();
        comm.portPresent = true;
        view.inView = c.inView;
        for (int n = 1; n <= 3; ++n) titles.Check(n, n == 1 ? "A" : n == 2 ? "B" : "");
        const double now = clock.Now();
        // Both times are relative to the clock as this case finds it, since the runs before have
        // moved it on.
        if (c.close) clock.At(now + 2, [this] { run.WindowClosing(); });        // during track 1
        if (c.loseThePort) clock.At(now + 6, [this] { comm.portPresent = false; });  // before track 1's last key
        run.Go();
        EXPECT_EQ(notices.notifications, c.notification.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{c.notification});
        using Texts = std::vector<std::string>;
        // The tooltip names the track being finished; the empty text that follows takes it away
        // when the run ends.
        EXPECT_EQ(notices.toolTips, (c.close ? Texts{"Corvina: finishing the titling, track 1", ""} : Texts{}));
        if (c.loseThePort) {
            ASSERT_EQ(messages.texts.size(), 2u);
            // The second message sums up the loss: how many codes, and at which step of which
            // track it began.
            EXPECT_EQ(messages.texts[1], std::to_string(lostCodes) + " codes did not reach the deck, from track 1 (title) on.");
        }
    }
}

TEST_F(TitlingRunWindowTest, GoShowsDisabledBeforeTheFirstCodeAndAWindowClosedMeanwhileGoesOnlyAfterTheRun) {
    window.showing = true;
    // False means that the window may close in the usual way, as no run needs it. During a run the
    // answer is true, and the run takes over hiding the window and asking for its deletion.
    EXPECT_FALSE(run.WindowClosing()) << "kept while idle";
    EXPECT_TRUE(window.showing);
    titles.Check(1, "A");
    titles.Check(2, "B");
    struct Seen {
        bool goEnabled, showing;
        int deletesAsked;
        std::size_t codes;
    };
    std::vector<Seen> seen;
    // Records the state of button, window and port together at one moment, since their order is
    // what matters.
    const auto look = [&] { seen.push_back({view.goEnabled, window.showing, window.deletesAsked, comm.writes.size()}); };
    // Called when the run asks for the window to be painted at once, which must come after Go! is
    // disabled and before any code.
    view.shownNow = look;
    clock.At(1002, [&] {
        EXPECT_TRUE(run.WindowClosing());
        look();
    });
    run.Go();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].goEnabled) << "shown pressable";
    EXPECT_EQ(seen[0].codes, 0u) << "shown after the first code";
    EXPECT_TRUE(seen[1].codes > 0 && !seen[1].goEnabled);
    EXPECT_FALSE(seen[1].showing) << "hidden at once";
    EXPECT_EQ(seen[1].deletesAsked, 0) << "deleted during its run";
    // Asked once, after the run; the look during the run above still found 0.
    EXPECT_EQ(window.deletesAsked, 1);
    EXPECT_TRUE(view.goEnabled);
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, "A")) << "stopped before track 2";
}

TEST_F(TitlingRunWindowTest, GoWaitsUntilEveryTitlerStillFinishingHasGone) {
    corvina::testing::FakeWindow first, second;
    std::vector<std::unique_ptr<corvina::desktop::WindowHook>> finishing;
    finishing.push_back(first.MakeHook());
    finishing.push_back(second.MakeHook());
    // The run takes over the hooks and keeps Go! disabled until the last of those windows has
    // gone.
    run.WaitFor(std::move(finishing));
    titles.Check(1, "A");
    EXPECT_FALSE(view.goEnabled);
    // The run must refuse by itself, as a call like this one doesn't pass through the disabled
    // button.
    run.Go();
    EXPECT_TRUE(comm.writes.empty()) << "two runs at once";
    first.Go();
    EXPECT_FALSE(view.goEnabled);
    second.Go();
    EXPECT_TRUE(view.goEnabled);
    run.Go();
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, "A"));
}

// One run at a time: while another run of the program holds the deck, Go!
// is disabled and the caption says what holds it; the titling run holds it
// in turn. Another program's run is told in a message, and nothing is sent.
TEST_F(TitlingRunWindowTest, GoWaitsWhileAnotherRunHoldsTheDeck) {
    using corvina::runtime::ClaimDeck;
    using corvina::runtime::RunName;
    run.WaitFor({});
    titles.Check(1, "A");
    {
        // The claim lasts as long as this object, so the end of the block gives the deck back and
        // Go! is enabled again.
        auto recording = ClaimDeck(RunName::Part("recorder"), "is recording track 2");
        ASSERT_TRUE(recording);
        EXPECT_FALSE(view.goEnabled);
        // A change of wording must reach the caption while the claim is held, without a new claim.
        recording.Describe("is recording track 3");
        EXPECT_EQ(view.captions.back(), "MD Titler - The recorder is recording track 3");
        run.Go();
        EXPECT_TRUE(comm.writes.empty()) << "two runs at once";
    }
    EXPECT_TRUE(view.goEnabled);
    EXPECT_EQ(view.captions.back(), "MD Titler");

    std::string heldBy;
    clock.At(1002, [&] {
        const auto other = ClaimDeck(RunName::Part("recorder"), "is recording track 1");
        // The claim must fail here, and then it tells who holds the deck. If it succeeded,
        // "nobody" would make the comparison below fail.
        heldBy = other ? "nobody" : other.holder().Words();
    });
    run.Go();
    EXPECT_EQ(heldBy, "The titler is titling track 1");
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, "A"));
    EXPECT_FALSE(corvina::runtime::DeckHolderNow()) << "released at the end";

    // Another program holds the record (as its lock conflicts with ours).
    comm.writes.clear();
    std::unique_ptr<corvina::runtime::RecordHold> hold;
    std::string text;
    // Takes the record itself and not a claim, so within this program the deck looks free and Go!
    // stays enabled. The run finds out only when it tries to take the record.
    ASSERT_EQ(corvina::runtime::TakeRunRecord(hold, text), corvina::runtime::RecordTake::Taken);
    // The name and words written here are the ones the busy message must repeat.
    hold->Write(corvina::runtime::RunRecordText({RunName::Program("corvina-send"), "is sending 4 codes", 1, false}));
    run.Go();
    EXPECT_TRUE(comm.writes.empty());
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts.back(), "The deck is busy: corvina-send is sending 4 codes. Nothing was sent.");
    // Being refused must not leave the button disabled, or the user could not try again.
    EXPECT_TRUE(view.goEnabled);
}

}  // namespace
