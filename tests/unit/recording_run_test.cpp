/*
 * Runs whole recordings against a fake player, fake serial port and fake window, then compares the
 * codes that went out with sequences built by the helpers. The fixture's parts share one scripted
 * clock, so a single cmdGo_Click() call carries a run from start to end, and whatever was
 * scheduled with clock.At() happens inside that call. For that reason aborts, edits and timer
 * ticks have to be scheduled before the click. Logs of codes, captions, messages and player calls
 * are then checked for order as well as content.
 */
#include "desktop/testing/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "recorder/RecordingRun.h"
#include "recorder/testing/FakePlayer.h"
#include "tests/support/FakeComm.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace corvina;
using desktop::testing::MessageRecorder;
using desktop::testing::PointerRecorder;
using desktop::testing::ScriptedClock;
using recorder::PositionText;
using recorder::RecordingRun;
using recorder::testing::FakePlayer;
using Codes = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

// The window's parts as the run sees them, with what it did to them.
class FakeView final : public recorder::RecorderView {
public:
    // Gives back whatever SetGoCaption() stored last, so a second click during a run finds the
    // caption which that run has set.
    std::string GoCaption() override { return goCaption; }
    void SetGoCaption(const std::string& caption) override {
        goCaption = caption;
        // The history shows a caption that was set twice or out of turn, which the latest value
        // alone would hide.
        goCaptions.push_back(caption);
    }
    void SetTrackStatus(const std::string& progress) override { trackStatus.push_back(progress); }
    std::string TrackName() override { return trackName; }
    void SetTrackName(const std::string& name) override { trackName = name; }
    void SetPositionStatus(const std::string& position) override { positionStatus = position; }
    std::string PlaylistText() override { return playlist; }
    std::string DiscTitle() override { return discTitle; }
    void SetPositionTimer(bool on) override { timer.push_back(on); }

    std::string goCaption = recorder::kGoCaption;
    Texts goCaptions;
    Texts trackStatus;
    std::string trackName;
    std::string positionStatus;
    std::string playlist;
    // Tests that leave the title alone expect Disc("Mix"), so changing this default changes their
    // expected codes.
    std::string discTitle = "Mix";
    std::vector<bool> timer;
};

// What the deck should receive, built from the tables of the run.
Codes Chars(const std::string& text) {
    // One code per byte, in order: "Mix" (77, 105, 120) becomes 1303130077, 1303130105,
    // 1303130120. The mask drops the top bit, so a byte such as 0xC3 would count as 0x43.
    Codes codes;
    for (const unsigned char c : text) codes.push_back(1303130000 + (c & 0x7F));
    return codes;
}
// The left side is taken by value, so appending to it leaves constants such as kPrepare unchanged.
Codes operator+(Codes a, const Codes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Codes kPrepare = {500016047, 500016021, 500013015, 500012105, 500012105};
// The codes for one track, with its name between two 500015060 codes. The third code, 500015040,
// is expected only when the file plays to its end; a track cut short by an abort or a failure goes
// on without it. Track("One") is thus 14 codes and Track("One", false) 13.
Codes Track(const std::string& name, bool playedToEnd = true) {
    Codes start = {500015045, 500015041};
    if (playedToEnd) start.push_back(500015040);
    return start + Codes{500012105, 500012105, 500012105, 500015041, 500015060} + Chars(name) +
           Codes{500015060, 500015040, 500012105};
}
// An empty title leaves the two 500015060 codes side by side, which is what an emptied title box
// must produce.
Codes Disc(const std::string& title) {
    return Codes{500012105, 500012105, 500012105, 500015040, 500015060} + Chars(title) + Codes{500015060, 500015022};
}

class RunTest : public ::testing::Test {
protected:
    // A playlist of the given lines; each line names a file of the fake
    // player, whose settings are given beside it.
    void Playlist(const std::vector<std::pair<std::string, FakePlayer::File>>& files) {
        std::string bytes = "#EXTM3U\r\n";
        for (const auto& [line, file] : files) {
            bytes += line + "\r\n";
            // The key is the full path, in the same form as the "load ..." entries in
            // player.calls. Files from earlier calls stay in the map, while list.m3u is written
            // anew.
            player.files[Entry(line)] = file;
        }
        view.playlist = dir.Write("list.m3u", bytes);
    }
    std::string Entry(const std::string& line) const { return dir / line; }

    // Covers everything since comm.writes was last cleared, not just the latest run. Tests that
    // run several times in one fixture therefore clear it first.
    Codes Sent() const { return corvina::testing::SentCodes(comm); }
    // The scripted time at which the n-th code (from 0) went out.
    double SentAt(std::size_t n) const { return comm.writes.at(n).start; }

    // Clicks cmdGo at a scripted time, nested in the run under way.
    void ClickAt(double when) {
        clock.At(when, [this] { run.cmdGo_Click(); });
    }

    // Members are built in this order, and later ones are handed references or pointers to earlier
    // ones: the clock comes before its users, and the run comes last because it needs ir, player
    // and view.
    corvina::testing::TempDir dir{"run"};
    ScriptedClock clock{1000.0};
    PointerRecorder pointer;
    MessageRecorder messages{&clock, &pointer};
    corvina::testing::FakeComm comm{&clock};
    ir::modSonyIR ir{{clock, clock, pointer, messages}, comm};
    FakePlayer player{clock};
    FakeView view;
    RecordingRun run{ir, {clock, clock, pointer, messages}, player, view};
};

// An empty title, the default, stands for a file without a title tag; nullopt stands for a request
// for the tag that fails. Both make the run fall back to the file name.
FakePlayer::File Song(double seconds, std::optional<std::string> title = std::string()) {
    FakePlayer::File file;
    file.duration = seconds;
    file.title = std::move(title);
    return file;
}

FakePlayer::File Unplayable(const std::string& why) {
    FakePlayer::File file;
    file.error = why;
    return file;
}

TEST_F(RunTest, RecordsEveryEntryThenTitlesTheDisc) {
    Playlist({{"one.ogg", Song(30, "First Song")}, {"Two Tunes.mp3", Song(40)}, {"three.flac", Song(20, "3rd")}});
    run.cmdGo_Click();

    EXPECT_EQ(Sent(), kPrepare + Track("First Song") + Track("Two Tunes") + Track("3rd") + Disc("Mix"));
    EXPECT_EQ(view.trackStatus, (Texts{"1 of 3", "2 of 3", "3 of 3"}));
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
    EXPECT_TRUE(messages.texts.empty());
    // One on/off pair for each of the three tracks: the timer does not stay on from one track to
    // the next.
    EXPECT_EQ(view.timer, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(player.calls, (Texts{"load " + Entry("one.ogg"), "play", "load " + Entry("Two Tunes.mp3"), "play",
                                   "load " + Entry("three.flac"), "play"}));
    EXPECT_EQ(view.trackName, "3rd");

    // The fixed waits: 7 s after the first code, the 2 s load before each
    // track; the end of playback sends MD stop as the file ends.
    EXPECT_GE(SentAt(1) - SentAt(0), 7.0);
    // kPrepare takes indices 0 to 4, so 5, 6 and 7 are the first three codes of the first track.
    // The load wait lies between 5 and 6, and 7 is the code sent when playback ends.
    EXPECT_GE(SentAt(6) - SentAt(5), 2.0);
    ASSERT_EQ(player.playTimes.size(), 3u);
    EXPECT_NEAR(SentAt(7), player.playTimes[0] + 30.0, 0.6);
    EXPECT_FALSE(pointer.busy());
}

TEST_F(RunTest, NamesATrackByItsTitleTagElseByItsFileName) {
    struct Case {
        const char* line;
        std::optional<std::string> tag;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"a/Song One.mp3", std::string("Tagged Title"), "Tagged Title"},
        {"Song One.mp3", std::string(), "Song One"},
        {"b.c.ogg", std::nullopt, "b.c"},  // the request for the tag fails
    };
    for (const auto& c : cases) {
        comm.writes.clear();
        Playlist({{c.line, Song(5, c.tag)}});
        run.cmdGo_Click();
        EXPECT_EQ(view.trackName, c.name) << c.line;
        EXPECT_EQ(Sent(), kPrepare + Track(c.name) + Disc("Mix")) << c.line;
    }
}

TEST_F(RunTest, AnUnplayableEntryEndsTheRunWithTwoMessages) {
    Playlist({{"one.ogg", Song(10, "One")}, {"bad.mp3", Unplayable("unrecognized file format")}, {"three.ogg", Song(10)}});
    run.cmdGo_Click();

    // The track's first code goes out before the file proves unplayable, hence the single
    // 500015045. Neither the third entry nor the disc title follows.
    EXPECT_EQ(Sent(), kPrepare + Track("One") + Codes{500015045});
    EXPECT_EQ(messages.texts, (Texts{"Error with track: unrecognized file format", "Error encountered! aborting record."}));
    EXPECT_EQ(player.calls, (Texts{"load " + Entry("one.ogg"), "play", "load " + Entry("bad.mp3")}));
    EXPECT_EQ(view.goCaption, "Go!");
    EXPECT_EQ(view.trackStatus, (Texts{"1 of 3", "2 of 3"}));
}

TEST_F(RunTest, PlaybackThatBreaksOffClosesTheTrackThenEndsTheRun) {
    FakePlayer::File breaking = Song(60, "Broken");
    breaking.failAfter = 1;
    breaking.error = "audio output initialization failed";
    Playlist({{"one.ogg", breaking}, {"two.ogg", Song(10)}});
    run.cmdGo_Click();

    // A failure one second into playback still gets the track closed and named, but the second
    // track and the disc title are skipped.
    EXPECT_EQ(Sent(), kPrepare + Track("Broken", false));
    EXPECT_EQ(messages.texts,
              (Texts{"Error with track: audio output initialization failed", "Error encountered! aborting record."}));
    EXPECT_EQ(view.goCaption, "Go!");
}

TEST_F(RunTest, NothingIsSentWithoutEntries) {
    Playlist({});
    run.cmdGo_Click();
    EXPECT_EQ(messages.texts, Texts{"No tracks"});

    view.playlist = dir / "nowhere.m3u";
    run.cmdGo_Click();
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_NE(messages.texts[1].find("nowhere.m3u"), std::string::npos);

    EXPECT_TRUE(comm.writes.empty());
    EXPECT_TRUE(view.goCaptions.empty());
    EXPECT_TRUE(player.calls.empty());
}

TEST_F(RunTest, AbortDuringPrepareDeckLetsItFinishThenRecordsNothing) {
    Playlist({{"one.ogg", Song(10)}});
    // 1003 falls in the 7 s wait after the first code, so four of the five prepare codes are still
    // to come and must go out all the same.
    ClickAt(1003);
    run.cmdGo_Click();
    EXPECT_EQ(Sent(), kPrepare);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(player.calls, Texts{"stop"});
    EXPECT_TRUE(view.trackStatus.empty());
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
}

TEST_F(RunTest, AbortWhileATrackPlaysClosesAndTitlesThatTrack) {
    // Aborted in the middle of the n-th of two tracks.
    for (const int n : {1, 2}) {
        // The second pass reuses the same run, whose AbortRequested() is still true from the
        // first. A new click must start afresh, and times are counted from clock.Now() because the
        // clock has moved on.
        comm.writes.clear();
        Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(100, "Two")}});
        // Each track starts playing some 12 to 40 s after the one before.
        clock.At(clock.Now() + (n == 1 ? 30 : 200), [this] {
            ASSERT_TRUE(player.playing());
            run.cmdGo_Click();
        });
        run.cmdGo_Click();
        // Aborting the first of two tracks leaves the disc untitled. Aborting the last one still
        // titles it, since no entry remains to be recorded.
        const Codes expected = n == 1 ? kPrepare + Track("One", false)
                                      : kPrepare + Track("One") + Track("Two", false) + Disc("Mix");
        EXPECT_EQ(Sent(), expected) << n;
        EXPECT_TRUE(messages.texts.empty()) << n;
        EXPECT_EQ(view.goCaption, "Go!");
        EXPECT_TRUE(run.AbortRequested());
    }
}

TEST_F(RunTest, TwoAbortsInARowEndTheRunOnce) {
    Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(100)}});
    ClickAt(1030);
    ClickAt(1031);  // in the closing steps of the cut-short track
    run.cmdGo_Click();
    EXPECT_EQ(Sent(), kPrepare + Track("One", false));
    // Each nested click reaches the player as a "stop", yet the closing codes and the caption
    // change back to "Go!" occur only once.
    EXPECT_EQ(player.calls, (Texts{"load " + Entry("one.ogg"), "play", "stop", "stop"}));
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RunTest, TheDiscTitleIsReadWhenTheDiscIsTitled) {
    struct Case {
        std::string before, edited;
    };
    for (const Case& c : {Case{"Old", "New Title"}, Case{"Kept", ""}}) {
        comm.writes.clear();
        view.discTitle = c.before;
        Playlist({{"one.ogg", Song(50, "One")}});
        // Playback begins about 16 s after the click and lasts 50 s, so the edit at 20 s comes
        // mid-track. A title read at the start of the run would give "Old" instead of "New Title".
        clock.At(clock.Now() + 20, [&] { view.discTitle = c.edited; });
        run.cmdGo_Click();
        EXPECT_EQ(Sent(), kPrepare + Track("One") + Disc(c.edited)) << c.before;
    }
}

TEST_F(RunTest, ClosingTheWindowDuringATrackActsAsAbort) {
    Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(100)}});
    clock.At(1030, [this] { run.WindowClosing(); });
    run.cmdGo_Click();
    EXPECT_EQ(Sent(), kPrepare + Track("One", false));
    EXPECT_TRUE(run.TrackDone());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(player.calls, (Texts{"load " + Entry("one.ogg"), "play", "stop"}));
    EXPECT_EQ(view.goCaption, "Go!");
}

TEST_F(RunTest, TheTimerShowsTheShareOfTheTrackPlayed) {
    // Duration, position and expected text. A zero duration gives "--" rather than a division;
    // shares are rounded (2 of 3 is 66.7, shown as "67%") and padded to two digits (14 of 200 is
    // "07%"). A slightly negative position shows "00%" without a minus sign.
    const std::vector<std::tuple<double, double, std::string>> cases = {
        {0, 12, "--"},      {200, 0, "00%"},    {200, 14, "07%"}, {200, 100, "50%"},
        {200, 200, "100%"}, {3, 1.0, "33%"},    {3, 2.0, "67%"},  {200, -0.4, "00%"},
    };
    for (const auto& [duration, position, text] : cases)
        EXPECT_EQ(PositionText(duration, position), text) << duration << " " << position;

    Playlist({{"one.ogg", Song(100, "One")}});
    run.Timer1_Tick();  // no file set yet: a duration of 0
    EXPECT_EQ(view.positionStatus, "--");
    std::string halfway;
    // The track starts playing a little before 1016 s (7 s, six codes, 2 s).
    clock.At(1016, [&] {
        ASSERT_EQ(player.playTimes.size(), 1u);
        // Scheduled from inside the first callback because the start of playback is known only by
        // then. 50 s into a 100 s song must read "50%".
        clock.At(player.playTimes[0] + 50, [&] {
            run.Timer1_Tick();
            halfway = view.positionStatus;
        });
    });
    run.cmdGo_Click();
    EXPECT_EQ(halfway, "50%");
}

}  // namespace
