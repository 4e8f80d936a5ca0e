#include "ir/TextCodes.h"
#include "recorder/PreFlight.h"
#include "recorder/RecordingRun.h"
#include "runtime/RunRecord.h"
#include "runtime/RunRecordPlatform.h"
#include "tests/support/FakeNotices.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/ScriptedSending.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace corvina;
using recorder::PositionText;
using recorder::RecordingRun;
using corvina::testing::FakePlayer;
using corvina::testing::ScriptedSending;
using corvina::testing::SentCodes;
using Codes = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

// The window's parts as the run sees them, with what it did to them.
class FakeView final : public recorder::RecorderView {
public:
    std::string GoCaption() override { return goCaption; }
    void SetGoCaption(const std::string& caption) override {
        goCaption = caption;
        goCaptions.push_back(caption);
    }
    void SetTrackStatus(const std::string& progress) override { trackStatus.push_back(progress); }
    std::string TrackName() override { return trackName; }
    void SetTrackName(const std::string& name) override { trackName = name; }
    void SetPositionStatus(const std::string& position) override { positionStatus = position; }
    std::string PlaylistText() override { return playlist; }
    std::string DiscTitle() override { return discTitle; }
    void SetPositionTimer(bool on) override { timer.push_back(on); }
    void SetStage(const std::string& text) override {
        stage = text;
        if (stages.empty() || stages.back() != text) stages.push_back(text);
        if (onStage) onStage(text);
    }
    void SetAbortTaken(bool taken) override { abortTaken = taken; }
    bool InView() override { return inView; }

    std::string goCaption = recorder::kGoCaption;
    Texts goCaptions;
    Texts trackStatus;
    std::string trackName;
    std::string positionStatus;
    std::string playlist;
    std::string discTitle = "Mix";
    std::vector<bool> timer;
    std::string stage;
    Texts stages;  // each new text of the stage line
    bool abortTaken = false;
    bool inView = true;
    std::function<void(const std::string&)> onStage;
};

// What the deck should receive, built from the tables of the run.
Codes Chars(const std::string& text) {
    Codes codes;
    for (const unsigned char c : text) codes.push_back(1303130000 + (c & 0x7F));
    return codes;
}
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Codes kPrepare = {500016047, 500016021, 500013015, 500012105, 500012105};
Codes Track(const std::string& name, bool playedToEnd = true) {
    Codes start = {500015045, 500015041};
    if (playedToEnd) start.push_back(500015040);
    return start + Codes{500012105, 500012105, 500012105, 500015041, 500015060} + Chars(name) +
           Codes{500015060, 500015040, 500012105};
}
Codes Disc(const std::string& title) {
    return Codes{500012105, 500012105, 500012105, 500015040, 500015060} + Chars(title) + Codes{500015060, 500015022};
}

class RunTest : public ::testing::Test, protected ScriptedSending {
protected:
    // A playlist of the given lines; each line names a file of the fake
    // player, whose settings are given beside it.
    void Playlist(const std::vector<std::pair<std::string, FakePlayer::File>>& files) {
        std::string bytes = "#EXTM3U\r\n";
        for (const auto& [line, file] : files) {
            bytes += line + "\r\n";
            player.files[Entry(line)] = file;
        }
        view.playlist = dir.Write("list.m3u", bytes);
    }
    std::string Entry(const std::string& line) const { return dir / line; }
    // The player's calls of the look at the entries before the run.
    Texts Looked(const std::vector<std::string>& lines) const {
        Texts calls;
        for (const auto& line : lines) calls.push_back("load " + Entry(line));
        return calls;
    }

    // The scripted time at which the n-th code (from 0) went out.
    double SentAt(std::size_t n) const { return comm.writes.at(n).start; }

    // Clicks cmdGo at a scripted time, nested in the run under way.
    void ClickAt(double when) {
        clock.At(when, [this] { run.cmdGo_Click(); });
    }
    // Runs action in the first wait after so many codes have gone out.
    void AfterCodes(std::size_t codes, std::function<void()> action) {
        corvina::testing::AfterLines(clock, comm, codes, std::move(action));
    }

    corvina::testing::TempDir dir{"run"};
    FakePlayer player{clock};
    FakeView view;
    RecordingRun run{ir, {clock, clock, pointer, messages}, player, view};
};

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

    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("First Song") + Track("Two Tunes") + Track("3rd") + Disc("Mix"));
    EXPECT_EQ(view.trackStatus, (Texts{"1 of 3", "2 of 3", "3 of 3"}));
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(view.timer, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(player.calls, Looked({"one.ogg", "Two Tunes.mp3", "three.flac"}) +
                                (Texts{"load " + Entry("one.ogg"), "play", "load " + Entry("Two Tunes.mp3"), "play",
                                       "load " + Entry("three.flac"), "play"}));
    // Everything could be played and fits the disc: nothing was asked.
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_EQ(pointer.depth, 0);
    EXPECT_EQ(view.trackName, "3rd");

    // The fixed waits: 7 s after the first code, the 2 s load before each
    // track; the end of playback sends MD stop as the file ends.
    EXPECT_GE(SentAt(1) - SentAt(0), 7.0);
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
    std::vector<Case> cases = {
        {"a/Song One.mp3", std::string("Tagged Title"), "Tagged Title"},
        {"Song One.mp3", std::string(), "Song One"},
        {"b.c.ogg", std::nullopt, "b.c"},  // the request for the tag fails
        // The label shows the title as the deck gets it.
        {"c.ogg", std::string("Caf\u00E9 \u2013 Live\n"), "Cafe - Live "},
    };
#ifndef _WIN32
    // (The test's own paths go through the ANSI code page on Windows.)
    cases.push_back({"Tr\u00E5.ogg", std::string(), "Tra"});
#endif
    for (const auto& c : cases) {
        comm.writes.clear();
        Playlist({{c.line, Song(5, c.tag)}});
        run.cmdGo_Click();
        EXPECT_EQ(view.trackName, c.name) << c.line;
        EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track(c.name) + Disc("Mix")) << c.line;
    }
}

// When "Recording track 2" shows, number, name and position are track 2's,
// not what track 1 left there.
TEST_F(RunTest, TheFieldsNameTheTrackTheStageLineNamesFromItsStart) {
    Playlist({{"one.ogg", Song(20, "One")}, {"two.ogg", Song(30, "Two")}});
    struct Seen {
        std::string stage, number, name, position;
    };
    std::vector<Seen> seen;
    view.onStage = [&](const std::string& stage) {
        if (stage.rfind("Recording track", 0) == 0)
            seen.push_back({stage, view.trackStatus.empty() ? "" : view.trackStatus.back(), view.trackName,
                            view.positionStatus});
        // The last tick of track 1 leaves its share in the field.
        if (stage == "Titling track 1") view.SetPositionStatus("76%");
    };
    run.cmdGo_Click();
    ASSERT_EQ(seen.size(), 2u);
    const std::vector<std::vector<std::string>> expected = {{"Recording track 1", "1 of 2", "One", "00%"},
                                                            {"Recording track 2", "2 of 2", "Two", "00%"}};
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ((std::vector<std::string>{seen[i].stage, seen[i].number, seen[i].name, seen[i].position}),
                  expected[i]);
}

// Yes to "Record the other N entries?" records the playable ones in their
// order and leaves the others out, with no error.
TEST_F(RunTest, YesRecordsThePlayableEntriesOnlyLeavingTheOthersOut) {
    Playlist({{"one.ogg", Song(10, "One")}, {"bad.mp3", Unplayable("unrecognized file format")},
              {"three.ogg", Song(10)}, {"gone.ogg", Unplayable("file not found")}});
    messages.answers = {true};
    run.cmdGo_Click();

    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_NE(messages.questions[0].find("\n\nRecord the other 2 entries?"), std::string::npos) << messages.questions[0];
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("One") + Track("three") + Disc("Mix"));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(player.calls, (Looked({"one.ogg", "bad.mp3", "three.ogg", "gone.ogg"}) +
                             Texts{"load " + Entry("one.ogg"), "play", "load " + Entry("three.ogg"), "play"}));
    EXPECT_EQ(view.trackStatus, (Texts{"1 of 2", "2 of 2"}));
    EXPECT_EQ(view.stage, "Recording finished: 2 tracks, disc titled 'Mix'");
}

// An entry that could be played when it was looked at, but not when its turn
// comes: the tracks before it stay, the run ends with the two messages.
TEST_F(RunTest, AnEntryThatCannotBePlayedWhenItsTurnComesEndsTheRunWithTwoMessages) {
    Playlist({{"one.ogg", Song(10, "One")}, {"bad.mp3", Song(10)}, {"three.ogg", Song(10)}});
    AfterCodes(1, [this] { player.files[Entry("bad.mp3")] = Unplayable("unrecognized file format"); });
    run.cmdGo_Click();

    EXPECT_TRUE(messages.questions.empty());
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("One") + Codes{500015045});
    // The entry as the playlist names it.
    EXPECT_EQ(messages.texts,
              (Texts{"Error with track: bad.mp3: unrecognized file format", "Error encountered! aborting record."}));
    EXPECT_EQ(view.goCaption, "Go!");
    EXPECT_EQ(view.trackStatus, (Texts{"1 of 3", "2 of 3"}));
    EXPECT_EQ(view.stage, "Recording stopped by an error after track 1");
}

TEST_F(RunTest, NoToTheQuestionOrNothingPlayableRecordsNothing) {
    struct Case {
        bool anyPlayable;
        std::string ending;  // of the question, or of the message
    };
    for (const Case& c : {Case{true, "Record the other entry?"}, Case{false, "Nothing can be recorded."}}) {
        SCOPED_TRACE(c.ending);
        messages.questions.clear();
        messages.texts.clear();
        Playlist({{"one.ogg", c.anyPlayable ? Song(10) : Unplayable("loading failed")},
                  {"bad.mp3", Unplayable("unrecognized file format")}});
        run.cmdGo_Click();  // a question is answered No
        const Texts& asked = c.anyPlayable ? messages.questions : messages.texts;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].ends_with("\n\n" + c.ending)) << asked[0];
        EXPECT_EQ((c.anyPlayable ? messages.texts : messages.questions).size(), 0u);
        EXPECT_TRUE(comm.writes.empty());
        EXPECT_EQ(view.goCaption, "Go!");
        EXPECT_EQ(view.stage, "");
    }
}

TEST_F(RunTest, AnUnplayableEntryIsAskedAboutBeforeAnythingIsSent) {
    Playlist({{"one.ogg", Song(10, "One")}, {"notes.txt", Unplayable("unrecognized file format")},
              {"three.ogg", Song(65.4)}});
    run.cmdGo_Click();  // answered No

    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0],
              "Entry 2 \"notes.txt\" cannot be played: unrecognized file format.\n\n"
              "Total playing time: 1 min 15 s\n\nRecord the other 2 entries?");
    EXPECT_TRUE(SentCodes(comm.lines()).empty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(player.calls, Looked({"one.ogg", "notes.txt", "three.ogg"}));
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
    EXPECT_TRUE(view.trackStatus.empty());
    EXPECT_EQ(pointer.begun, 2);  // busy while the port was tried, and while it looked
    EXPECT_EQ(pointer.depth, 0);
}

TEST(PreFlightQuestion, ListsTenUnplayableEntriesAndCountsTheRest) {
    std::vector<recorder::EntryLook> looks;
    for (int i = 1; i <= 13; ++i)
        looks.push_back({"/m/" + std::to_string(i) + ".txt", i == 1 ? 90.0 : 0.0, i == 1 ? "" : "loading failed", "x"});
    const std::string question = recorder::PreFlightQuestion(looks, "Mix");
    EXPECT_NE(question.find("Entry 11 \"11.txt\" cannot be played: loading failed.\n"), std::string::npos);
    EXPECT_EQ(question.find("Entry 12"), std::string::npos);
    EXPECT_NE(question.find("\n... and 2 more entries cannot be played.\n\nTotal playing time: 1 min 30 s\n"),
              std::string::npos);
    EXPECT_EQ(recorder::PreFlightQuestion({looks[0]}, "Mix"), "");
}

TEST(PreFlightQuestion, WithoutSoundOutputSaysSoOnceAndRecordsNothing) {
    const std::string noSound(recorder::kNoSoundOutput);
    const std::vector<recorder::EntryLook> looks = {
        {"/m/a.wav", 0, noSound, "a"}, {"/m/gone.wav", 0, "file not found", "gone"}, {"/m/b.wav", 0, noSound, "b"}};
    const recorder::PreFlight all = recorder::LookAtEntries(looks, "Mix");
    EXPECT_TRUE(all.nothingToRecord);
    EXPECT_EQ(all.question,
              "No entry can be played: there is no sound output device.\n"
              "Entry 2 \"gone.wav\" cannot be played: file not found.\n\nNothing can be recorded.");
    EXPECT_EQ(recorder::PreFlightQuestion({looks[0]}, "Mix"),
              "No entry can be played: there is no sound output device.\n\nNothing can be recorded.");
}

TEST_F(RunTest, TitlesThatWillNotFitTheDiscAreAskedAbout) {
    // The cells count the titles as the deck gets them: "\u00DF" is "ss",
    // two characters of the deck in two bytes of UTF-8; "\u00E9" is "e".
    const auto times = [](const std::string& s, int n) {
        std::string out;
        while (n-- > 0) out += s;
        return out;
    };
    struct Case {
        std::string first, second, disc;
        int cells;  // 0: they fit, nothing is asked
    };
    const Case cases[] = {
        {times("a", 1750), times("b", 28), "Mix", 0},              // 250 + 4 + 1, all cells
        {times("a", 1750), times("b", 28), "Mixtapes", 256},       // the disc title's second cell
        {times("\u00DF", 875), times("\u00E9", 28), "Mix", 0},     // 250 + 4 + 1
        {times("\u00DF", 876), times("\u00E9", 28), "Mix", 256},   // 251 + 4 + 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        comm.writes.clear();
        messages.questions.clear();
        view.discTitle = c.disc;
        Playlist({{"one.ogg", Song(60, c.first)}, {"two.ogg", Song(60, c.second)}});
        run.cmdGo_Click();
        if (c.cells == 0) {
            EXPECT_TRUE(messages.questions.empty());
            EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track(corvina::ir::DeckText(c.first)) +
                                  Track(corvina::ir::DeckText(c.second)) + Disc(c.disc));
        } else {
            ASSERT_EQ(messages.questions.size(), 1u);
            EXPECT_EQ(messages.questions[0], "The titles need " + std::to_string(c.cells) +
                                                 " of the disc's 255 title cells: the last titles will not fit.\n\n"
                                                 "Total playing time: 2 min 0 s\n\nRecord anyway?");
            EXPECT_TRUE(SentCodes(comm.lines()).empty());
        }
    }
}

TEST_F(RunTest, MoreEntriesThanADiscHasTracksAreAskedAbout) {
    view.discTitle = "";  // 255 one-cell titles fill the title cells
    for (const int count : {254, 255}) {
        std::vector<std::pair<std::string, FakePlayer::File>> files;
        for (int i = 1; i <= count; ++i) files.push_back({"t" + std::to_string(i) + ".ogg", Song(1, "x")});
        Playlist(files);
        messages.questions.clear();
        run.cmdGo_Click();
        if (count == 254) {
            EXPECT_TRUE(messages.questions.empty());
            EXPECT_EQ(view.trackStatus.back(), "254 of 254");
        } else {
            ASSERT_EQ(messages.questions.size(), 1u);
            EXPECT_EQ(messages.questions[0],
                      "255 entries: a disc holds at most 254 tracks.\n\nTotal playing time: 4 min 15 s\n\n"
                      "Record anyway?");
        }
    }
}

TEST_F(RunTest, AbortOrClosingTheWindowStopsTheLookWithNothingSent) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing);
        player.calls.clear();
        player.loadSeconds = 0.1;
        std::vector<std::pair<std::string, FakePlayer::File>> files;
        for (int i = 1; i <= 20; ++i) files.push_back({"t" + std::to_string(i) + ".ogg", Song(1)});
        files[15].second = Unplayable("unrecognized file format");  // never reached
        Playlist(files);
        clock.At(clock.Now() + 0.35, [this, closing] { closing ? void(run.WindowClosing()) : run.cmdGo_Click(); });
        run.cmdGo_Click();

        EXPECT_EQ(player.calls, (Looked({"t1.ogg", "t2.ogg", "t3.ogg", "t4.ogg"}) + Texts{"stop"}));
        EXPECT_TRUE(messages.questions.empty());
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_TRUE(comm.writes.empty());
        EXPECT_EQ(view.goCaption, "Go!");
        EXPECT_EQ(pointer.depth, 0);
    }
}

TEST_F(RunTest, PlaybackThatBreaksOffClosesTheTrackThenEndsTheRun) {
    FakePlayer::File breaking = Song(60, "Broken");
    breaking.failAfter = 1;
    breaking.error = "audio output initialization failed";
    Playlist({{"one.ogg", breaking}, {"two.ogg", Song(10)}});
    run.cmdGo_Click();

    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("Broken", false));
    EXPECT_EQ(messages.texts,
              (Texts{"Error with track: one.ogg: audio output initialization failed",
                     "Error encountered! aborting record."}));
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

// Once, not at every code of the run.
TEST_F(RunTest, APortThatCannotBeOpenedIsReportedOnceAndNothingStarts) {
    Playlist({{"one.ogg", Song(10)}});
    comm.portPresent = false;
    run.cmdGo_Click();
    EXPECT_EQ(messages.texts, Texts{"Cannot open port\n/dev/ttyFAKE: No such file or directory"});
    EXPECT_NEAR(clock.Now(), 1010.0, 0.1);
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
}

// The port comes free after 4 s of attempts, but the user pressed Abort.
TEST_F(RunTest, AbortWhileThePortIsTriedStartsNothing) {
    Playlist({{"one.ogg", Song(10)}});
    comm.failOpens = 200;
    ClickAt(1002);
    run.cmdGo_Click();
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
}

// A port that is not there: Abort or closing the window ends the 10 s of
// attempts at once, and nothing is said of the port.
TEST_F(RunTest, AbortOrClosingWhileAMissingPortIsTriedEndsTheTriesAtOnce) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing);
        Playlist({{"one.ogg", Song(10)}});
        comm.portPresent = false;
        const double started = clock.Now();
        clock.At(started + 2, [this, closing] { closing ? void(run.WindowClosing()) : run.cmdGo_Click(); });
        run.cmdGo_Click();
        EXPECT_LT(clock.Now() - started, 2.5) << "the attempts went on";
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_TRUE(comm.writes.empty());
        EXPECT_EQ(view.goCaption, "Go!");
        EXPECT_EQ(pointer.depth, 0);
    }
}

// A port that goes away once the run is under way: its first failure shows,
// the rest are counted beside Go! and told once at the end; the run goes on.
TEST_F(RunTest, APortLostDuringTheRunIsShownOnceAndItsMissedCodesToldAtTheEnd) {
    Playlist({{"one.ogg", Song(20, "One")}});
    clock.At(1001, [this] { comm.portPresent = false; });  // in the pause after the first code
    run.cmdGo_Click();
    const std::size_t codes = (kPrepare + Track("One") + Disc("Mix")).size();
    EXPECT_EQ(SentCodes(comm.lines()), Codes{500016047});
    const std::string missed = std::to_string(codes - 1) + " codes did not reach the deck";
    EXPECT_EQ(messages.texts, (Texts{"Cannot open port\n/dev/ttyFAKE: No such file or directory",
                                     missed + ", from the deck's preparation on."}));
    EXPECT_EQ(player.calls, (Looked({"one.ogg"}) + Texts{"load " + Entry("one.ogg"), "play"}));
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
    // Counted as they were lost.
    EXPECT_NE(std::find(view.stages.begin(), view.stages.end(), "Preparing the deck\n1 code did not reach the deck"),
              view.stages.end());
    EXPECT_NE(std::find(view.stages.begin(), view.stages.end(), "Titling the disc\n" + missed), view.stages.end());
    EXPECT_EQ(view.stage, "Recording finished: 1 track, disc titled 'Mix'; " + missed);
}

// Pulled out while track 1 is titled, put back as track 2 begins: the codes
// after its return go out, and a loss after a send that worked is news again.
TEST_F(RunTest, APortPutBackTakesTheCodesAgainAndALaterLossShowsAgain) {
    Playlist({{"one.ogg", Song(20, "One")}, {"two.ogg", Song(30, "Two")}});
    const std::size_t beforeTitleKey = kPrepare.size() + 7;  // up to the MD pause before the name key
    AfterCodes(beforeTitleKey, [this] { comm.portPresent = false; });
    view.onStage = [this](const std::string& stage) {
        // (Its second line counts the codes missed.)
        if (stage.starts_with("Recording track 2")) comm.portPresent = true;
        if (stage.starts_with("Titling the disc")) comm.portPresent = false;
    };
    run.cmdGo_Click();

    const Codes track1 = Track("One");
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Codes(track1.begin(), track1.begin() + 7) + Track("Two"));
    const std::size_t lost = track1.size() - 7 + Disc("Mix").size();
    const std::string cannotOpen = "Cannot open port\n/dev/ttyFAKE: No such file or directory";
    EXPECT_EQ(messages.texts, (Texts{cannotOpen, cannotOpen,
                                     std::to_string(lost) + " codes did not reach the deck, from track 1 (titling) on."}));
    EXPECT_EQ(view.goCaption, "Go!");
}

// What the line beside Go! says at each stage of a run, and after it.
// One run at a time: the recording run holds the deck from its look at the
// entries to its end, and says what it does as it goes; meanwhile another
// recorder's Go! waits and its stage line says why. While another run holds
// the deck, nothing starts.
TEST_F(RunTest, ARecordingHoldsTheDeckAndNothingStartsWhileAnotherRunHoldsIt) {
    using corvina::runtime::ClaimDeck;
    using corvina::runtime::RunName;
    FakePlayer otherPlayer{clock};
    FakeView otherView;
    int told = 0;
    RecordingRun other{ir, {clock, clock, pointer, messages}, otherPlayer, otherView, nullptr, [&] { ++told; }};
    other.WaitFor({});
    EXPECT_FALSE(other.Waiting());

    Playlist({{"one.ogg", Song(20, "One")}, {"two.ogg", Song(20, "Two")}});
    std::vector<std::string> seen;
    bool waiting = false;
    view.onStage = [&](const std::string& stage) {
        if (stage != "Recording track 2") return;
        waiting = other.Waiting();
        seen.push_back(otherView.stage);
        const auto refused = ClaimDeck(RunName::Part("titler"), "is titling track 1");
        seen.push_back(refused ? "nobody" : refused.holder().BusyMessage());
    };
    run.cmdGo_Click();
    EXPECT_TRUE(waiting);
    EXPECT_EQ(seen, (Texts{"The recorder is recording track 2",
                           "The deck is busy: the recorder is recording track 2. Nothing was sent."}));
    EXPECT_FALSE(other.Waiting());
    EXPECT_EQ(otherView.stage, "");
    EXPECT_GT(told, 0);
    EXPECT_FALSE(corvina::runtime::DeckHolderNow()) << "released at the end";

    // Another program's run holds the deck: told in a message, nothing sent.
    const std::size_t sent = comm.writes.size();
    std::unique_ptr<corvina::runtime::RecordHold> hold;
    std::string text;
    ASSERT_EQ(corvina::runtime::TakeRunRecord(hold, text), corvina::runtime::RecordTake::Taken);
    hold->Write(corvina::runtime::RunRecordText({RunName::Program("corvina-lircd"), "is repeating vol+", 1, false}));
    EXPECT_FALSE(other.Waiting()) << "only this program's runs are watched";
    otherView.playlist = view.playlist;
    other.cmdGo_Click();
    EXPECT_EQ(comm.writes.size(), sent);
    EXPECT_EQ(messages.texts, (Texts{"The deck is busy: corvina-lircd is repeating vol+. Nothing was sent."}));
    EXPECT_EQ(otherView.goCaption, recorder::kGoCaption);
}

TEST_F(RunTest, TheStageLineSaysWhatTheRunDoes) {
    Playlist({{"one.ogg", Song(20, "One")}, {"two.ogg", Song(20, "Two")}});
    view.discTitle = "Mix 2026";
    run.cmdGo_Click();
    EXPECT_EQ(view.stages, (Texts{"Looking at the entries", "Preparing the deck", "Recording track 1",
                                  "Titling track 1", "Recording track 2", "Titling track 2", "Titling the disc",
                                  "Recording finished: 2 tracks, disc titled 'Mix 2026'"}));
}

// After Abort the line says what is still done, with Go! ("Abort") disabled
// until the run has ended; the track and position lines are untouched.
TEST_F(RunTest, AfterAbortTheStageLineSaysWhatIsStillDoneAndGoIsDisabled) {
    struct Case {
        const char* when;
        std::function<void(std::function<void()>)> at;  // runs the abort at that moment
        std::string stopping, ended;
    };
    const std::size_t closingTrack1 = kPrepare.size() + 4;
    const std::size_t discTitle = kPrepare.size() + Track("One").size() + Track("Two").size() + 2;
    const std::vector<Case> cases = {
        {"preparing", [this](auto abort) { clock.At(1003, abort); }, "Stopping: preparing the deck",
         "Recording stopped before the first track"},
        {"playing track 1", [this](auto abort) { clock.At(1030, abort); }, "Stopping: titling track 1",
         "Recording stopped after track 1"},
        {"titling track 1", [this, closingTrack1](auto abort) { AfterCodes(closingTrack1, abort); }, "Stopping: titling track 1",
         "Recording stopped after track 1"},
        {"titling the disc", [this, discTitle](auto abort) { AfterCodes(discTitle, abort); }, "Stopping: titling the disc",
         "Recording finished: 2 tracks, disc titled 'Mix'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        comm.writes.clear();
        view.stages.clear();
        Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(20, "Two")}});
        std::string stageAfterAbort, goAfterAbort;
        bool disabledAfterAbort = false;
        c.at([&] {
            run.cmdGo_Click();
            stageAfterAbort = view.stage;
            goAfterAbort = view.goCaption;
            disabledAfterAbort = view.abortTaken;
        });
        run.cmdGo_Click();
        EXPECT_EQ(stageAfterAbort, c.stopping);
        EXPECT_EQ(goAfterAbort, "Abort");
        EXPECT_TRUE(disabledAfterAbort);
        EXPECT_EQ(view.stage, c.ended);
        EXPECT_FALSE(view.abortTaken);
        EXPECT_EQ(view.goCaption, "Go!");
    }
}

// The end of a run told beyond the window: a notification unless the user
// watched it end there, and the closed window's tool tip meanwhile.
TEST_F(RunTest, TheEndOfARunIsToldUnlessItWasWatched) {
    corvina::testing::FakeNotices notices;
    corvina::desktop::RunReports reports(notices);
    run.SetReports(&reports);
    struct Case {
        const char* ending;
        bool inView;
        std::function<void()> arrange;
        std::string notification;  // empty: none
    };
    const std::vector<Case> cases = {
        {"finished, watched", true, [] {}, ""},
        {"finished, window behind others", false, [] {},
         "Corvina: Recording finished: 2 tracks, disc titled 'Mix 2026'"},
        {"aborted", false, [this] { clock.At(clock.Now() + 25, [this] { run.cmdGo_Click(); }); },  // track 1
         "Corvina: Recording stopped after track 1"},
        {"port lost", false, [this] { AfterCodes(kPrepare.size(), [this] { comm.portPresent = false; }); },
         "Corvina: Recording finished: 2 tracks, disc titled 'Mix 2026'; " +
             // Every code after the preparation: the wait before track 1's
             // MD record already handles events.
             std::to_string((Track("One") + Track("Two") + Disc("Mix 2026")).size()) +
             " codes did not reach the deck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        notices.notifications.clear();
        comm.writes.clear();
        comm.portPresent = true;
        view.inView = c.inView;
        view.discTitle = "Mix 2026";
        Playlist({{"one.ogg", Song(20, "One")}, {"two.ogg", Song(20, "Two")}});
        c.arrange();
        run.cmdGo_Click();
        EXPECT_EQ(notices.notifications, c.notification.empty() ? Texts{} : Texts{c.notification});
    }
    EXPECT_TRUE(notices.toolTips.empty());
}

TEST_F(RunTest, AWindowClosedDuringTheRunLeavesATooltipUntilTheRunEnds) {
    corvina::testing::FakeNotices notices;
    corvina::desktop::RunReports reports(notices);
    run.SetReports(&reports);
    Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(20, "Two")}});
    clock.At(1030, [this] { run.WindowClosing(); });  // track 1 plays
    run.cmdGo_Click();
    EXPECT_EQ(notices.toolTips, (Texts{"Corvina: finishing the recording, track 1",
                                       "Corvina: finishing the recording, track 1 (titling)", ""}));
    EXPECT_EQ(notices.notifications, Texts{"Corvina: Recording stopped after track 1"});
}

TEST_F(RunTest, AbortDuringPrepareDeckLetsItFinishThenRecordsNothing) {
    Playlist({{"one.ogg", Song(10)}});
    ClickAt(1003);
    run.cmdGo_Click();
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(player.calls, (Looked({"one.ogg"}) + Texts{"stop"}));
    EXPECT_TRUE(view.trackStatus.empty());
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
}

TEST_F(RunTest, AbortWhileATrackPlaysClosesAndTitlesThatTrack) {
    // Aborted in the middle of the n-th of two tracks.
    for (const int n : {1, 2}) {
        comm.writes.clear();
        Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(100, "Two")}});
        // Each track starts playing some 12 to 40 s after the one before.
        clock.At(clock.Now() + (n == 1 ? 30 : 200), [this] {
            ASSERT_TRUE(player.playing());
            run.cmdGo_Click();
        });
        run.cmdGo_Click();
        const Codes expected = n == 1 ? kPrepare + Track("One", false)
                                      : kPrepare + Track("One") + Track("Two", false) + Disc("Mix");
        EXPECT_EQ(SentCodes(comm.lines()), expected) << n;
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
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("One", false));
    EXPECT_EQ(player.calls, (Looked({"one.ogg", "two.ogg"}) + Texts{"load " + Entry("one.ogg"), "play", "stop", "stop"}));
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!"}));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(RunTest, TheDiscTitleIsReadWhenTheDiscIsTitled) {
    struct Case {
        std::string before, edited;
        bool whileTitlingTheDisc;  // else during the track
    };
    // Edited after the disc's MD stop, in the wait before its name key.
    const std::size_t discStarted = kPrepare.size() + Track("One").size() + 4;
    for (const Case& c : {Case{"Old", "New Title", false}, Case{"Kept", "", false}, Case{"Old", "New", true}}) {
        comm.writes.clear();
        view.discTitle = c.before;
        Playlist({{"one.ogg", Song(50, "One")}});
        const auto edit = [&] { view.discTitle = c.edited; };
        if (c.whileTitlingTheDisc) AfterCodes(discStarted, edit);
        else clock.At(clock.Now() + 20, edit);
        run.cmdGo_Click();
        EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("One") + Disc(c.edited)) << c.before << " " << c.whileTitlingTheDisc;
    }
}

TEST_F(RunTest, AbortOrClosingWhileATrackLoadsClosesAndTitlesItUnplayed) {
    // The click comes before the player has loaded the file, which stopping
    // keeps from loading.
    player.loadSeconds = 0.5;
    for (const bool close : {false, true}) {
        comm.writes.clear();
        player.calls.clear();
        Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(100, "Two")}});
        AfterCodes(kPrepare.size() + 1, [&] { close ? void(run.WindowClosing()) : run.cmdGo_Click(); });
        run.cmdGo_Click();
        // Named by its file, as the player had no tag to give yet.
        EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("one", false)) << close;
        EXPECT_TRUE(messages.texts.empty()) << close;
        EXPECT_EQ(player.calls, (Looked({"one.ogg", "two.ogg"}) + Texts{"load " + Entry("one.ogg"), "stop"})) << close;
        EXPECT_EQ(view.goCaption, "Go!");
    }
}

TEST_F(RunTest, ClosingTheWindowDuringATrackActsAsAbort) {
    Playlist({{"one.ogg", Song(100, "One")}, {"two.ogg", Song(100)}});
    clock.At(1030, [this] { run.WindowClosing(); });
    run.cmdGo_Click();
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("One", false));
    EXPECT_TRUE(run.TrackDone());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(player.calls, (Looked({"one.ogg", "two.ogg"}) + Texts{"load " + Entry("one.ogg"), "play", "stop"}));
    EXPECT_EQ(view.goCaption, "Go!");
}

TEST_F(RunTest, ClosingTheWindowWhilePreparingOrTitlingTheDiscLetsThatStageFinish) {
    // While preparing: no track and no disc title follow.
    Playlist({{"one.ogg", Song(100, "One")}});
    clock.At(1003, [this] { run.WindowClosing(); });
    run.cmdGo_Click();
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare);
    EXPECT_EQ(player.calls, Looked({"one.ogg"}) + Texts{"stop"});

    // While titling the disc: it is titled all the same.
    comm.writes.clear();
    Playlist({{"one.ogg", Song(20, "One")}});
    AfterCodes(kPrepare.size() + Track("One").size() + 1, [this] { run.WindowClosing(); });
    run.cmdGo_Click();
    EXPECT_EQ(SentCodes(comm.lines()), kPrepare + Track("One") + Disc("Mix"));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(view.goCaptions, (Texts{"Abort", "Go!", "Abort", "Go!"}));
}

TEST_F(RunTest, TheTimerShowsTheShareOfTheTrackPlayed) {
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
        clock.At(player.playTimes[0] + 50, [&] {
            run.Timer1_Tick();
            halfway = view.positionStatus;
        });
    });
    run.cmdGo_Click();
    EXPECT_EQ(halfway, "50%");
}

}  // namespace
