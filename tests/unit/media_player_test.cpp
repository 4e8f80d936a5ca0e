#include "recorder/MediaPlayer1.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using corvina::recorder::MediaPlayer1;
using corvina::recorder::Player;

// Test machines may have no sound device: these players play by the clock.
MediaPlayer1::Options Silent() {
    MediaPlayer1::Options options;
    options.audioOutput = "null";
    return options;
}

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new corvina::testing::TempDir("media");
        std::string why;
        ASSERT_TRUE(corvina::testing::MakeTone(Path("tagged.ogg"), 2.0, "Tagged Song", &why)) << why;
        ASSERT_TRUE(corvina::testing::MakeTone(Path("plain.wav"), 1.0, "", &why)) << why;
        dir->Write("notaudio.mp3", "This is a text, not a sound.\n");
    }
    static void TearDownTestSuite() {
        delete dir;
    }
    static std::string Path(const std::string& name) { return *dir / name; }

    // Handles Qt events until done() or the timeout; false on the timeout.
    static bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }
    static void RunEventsFor(int ms) {
        RunEventsUntil([] { return false; }, ms);
    }

    static corvina::testing::TempDir* dir;
};
corvina::testing::TempDir* MediaPlayerTest::dir = nullptr;

TEST_F(MediaPlayerTest, AFileLoadsPausedWithItsDurationAndTitle) {
    MediaPlayer1 player(Silent());
    EXPECT_EQ(player.Duration(), 0.0);  // nothing set yet

    player.SetFileName(Path("tagged.ogg"));
    EXPECT_EQ(player.FileName(), Path("tagged.ogg"));
    EXPECT_NEAR(player.Duration(), 2.0, 0.05);
    EXPECT_EQ(player.MediaInfoString(Player::kTitleInfo), "Tagged Song");
    EXPECT_EQ(player.MediaInfoString(3), std::nullopt);
    EXPECT_EQ(player.ErrorDescription(), "");
    RunEventsFor(400);
    EXPECT_NEAR(player.CurrentPosition(), 0.0, 0.01) << "started playing without Play";

    // The next file replaces it; without a title tag the title is empty.
    player.SetFileName(Path("plain.wav"));
    EXPECT_NEAR(player.Duration(), 1.0, 0.05);
    EXPECT_EQ(player.MediaInfoString(Player::kTitleInfo), "");
}

TEST_F(MediaPlayerTest, AnUnplayableFileHasNoDurationAndSaysWhy) {
    MediaPlayer1 player(Silent());
    for (const auto& [name, why] : {std::pair<std::string, std::string>{"notaudio.mp3", "unrecognized file format"},
                                    {"missing.ogg", "loading failed"}}) {
        player.SetFileName(Path(name));
        EXPECT_EQ(player.Duration(), 0.0) << name;
        EXPECT_EQ(player.ErrorDescription(), why) << name;
        EXPECT_EQ(player.FileName(), Path(name));
    }
    // A good file after a bad one plays again.
    player.SetFileName(Path("plain.wav"));
    EXPECT_GT(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "");
}

TEST_F(MediaPlayerTest, PlaysOnceToTheEndAndSaysSoOnTheUserInterfaceThread) {
    MediaPlayer1 player(Silent());
    int ends = 0, failures = 0;
    bool onUiThread = false;
    player.SetNotifications({[&] {
                                 ++ends;
                                 onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
                             },
                             [&] { ++failures; }});
    player.SetFileName(Path("plain.wav"));
    RunEventsFor(100);
    player.Play();
    double midway = 0;  // the furthest position seen before the end
    ASSERT_TRUE(RunEventsUntil(
        [&] {
            if (ends == 0) midway = std::max(midway, player.CurrentPosition());
            return ends > 0;
        },
        8000));
    EXPECT_TRUE(onUiThread);
    EXPECT_GT(midway, 0.2);
    EXPECT_LT(midway, 1.0);
    EXPECT_NEAR(player.CurrentPosition(), 1.0, 0.05);
    EXPECT_NEAR(player.Duration(), 1.0, 0.05);  // still that of the file set last
    RunEventsFor(1500);
    EXPECT_EQ(ends, 1) << "played more than once";
    EXPECT_EQ(failures, 0);
}

TEST_F(MediaPlayerTest, TheEndComesOnlyOnceTheWholeSoundCanHaveBeenHeard) {
    // mpv says that a file has ended while its sound output still holds the
    // last few tenths of a second; the deck must not be stopped before they
    // have played.
    MediaPlayer1 player(Silent());
    int ends = 0;
    player.SetNotifications({[&] { ++ends; }, nullptr});
    player.SetFileName(Path("tagged.ogg"));
    RunEventsFor(300);
    QElapsedTimer sincePlay;
    sincePlay.start();
    player.Play();
    ASSERT_TRUE(RunEventsUntil([&] { return ends > 0; }, 8000));
    EXPECT_GE(sincePlay.elapsed(), 1000 * player.Duration() - 5);
    EXPECT_NEAR(player.CurrentPosition(), player.Duration(), 0.01);
}

TEST_F(MediaPlayerTest, StopEndsPlaybackWithoutAnEnd) {
    MediaPlayer1 player(Silent());
    int ends = 0;
    player.SetNotifications({[&] { ++ends; }, nullptr});
    player.SetFileName(Path("plain.wav"));
    player.Play();
    RunEventsFor(300);
    player.Stop();
    player.Play();  // the file is let go of: nothing plays until a file is set
    RunEventsFor(1500);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(player.CurrentPosition(), 0.0);
}

TEST_F(MediaPlayerTest, StopOrANewFileInTheLastMomentsOfASoundAllowsNoEnd) {
    // Stopped, or given the next file, while mpv has said that the file ended
    // but its last fraction of a second is still to be heard.
    for (const bool stop : {true, false}) {
        MediaPlayer1 player(Silent());
        int ends = 0;
        player.SetNotifications({[&] { ++ends; }, nullptr});
        player.SetFileName(Path("plain.wav"));
        player.Play();
        RunEventsFor(900);
        const int endsBefore = ends;  // 1 only when this machine lags far behind
        if (stop) player.Stop();
        else player.SetFileName(Path("tagged.ogg"));
        RunEventsFor(1000);
        EXPECT_EQ(ends, endsBefore) << (stop ? "Stop" : "SetFileName");
    }
}

TEST_F(MediaPlayerTest, NoSoundOutputIsReportedAtLoadOrAsAFailedPlayback) {
    MediaPlayer1::Options options;
    options.audioOutput = "alsa";
    options.audioDevice = "alsa/corvina-no-such-device";
    MediaPlayer1 player(options);
    int ends = 0, failures = 0;
    player.SetNotifications({[&] { ++ends; }, [&] { ++failures; }});
    player.SetFileName(Path("plain.wav"));
    // mpv opens the sound output while it loads the file or once it plays,
    // as its threads happen to run.
    if (player.Duration() > 0) {
        player.Play();
        ASSERT_TRUE(RunEventsUntil([&] { return ends + failures > 0; }, 8000));
        EXPECT_EQ(failures, 1);
    }
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(player.ErrorDescription(), "audio output initialization failed");
}

TEST_F(MediaPlayerTest, NamesAreAlwaysTakenAsFiles) {
    // A relative name that mpv would otherwise read as an address: a folder
    // "fd:" joined with the line "/3.wav".
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir->path());
    std::filesystem::create_directories("fd:");
    std::filesystem::copy_file("plain.wav", "fd:/3.wav", std::filesystem::copy_options::overwrite_existing);
    MediaPlayer1 player(Silent());
    for (const std::string name : {"plain.wav", "fd://3.wav"}) {
        player.SetFileName(name);
        EXPECT_NEAR(player.Duration(), 1.0, 0.05) << name;
        EXPECT_EQ(player.FileName(), name);
    }
    player.SetFileName(std::string("plain.wav\0.ogg", 14));
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_FALSE(player.ErrorDescription().empty());
    std::filesystem::current_path(previous);
}

}  // namespace
