// The Windows player with real media and sound (under Wine: into the
// private PulseAudio server that tests/wine/with-sound starts, with the media
// that it makes in CORVINA_PLAYER_MEDIA).

#include "recorder/win32/Win32Player.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using corvina::recorder::Player;
using corvina::recorder::Win32Player;
using Clock = std::chrono::steady_clock;

std::string Media(const std::string& name) {
    return std::string(CORVINA_PLAYER_MEDIA) + "/" + name;
}

// Handles this thread's messages until done() or the timeout; false on the
// timeout.
bool RunMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 50)), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}
void RunMessagesFor(int ms) {
    RunMessagesUntil([] { return false; }, ms);
}
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Counts {
    int ends = 0;
    int failures = 0;
    bool onThisThread = true;
};
void Count(Player& player, Counts& counts) {
    const DWORD thread = GetCurrentThreadId();
    player.SetNotifications({[&counts, thread] {
                                 ++counts.ends;
                                 counts.onThisThread = counts.onThisThread && GetCurrentThreadId() == thread;
                             },
                             [&counts] { ++counts.failures; }});
}

TEST(Win32Player, AFileOpensPausedWithItsDurationAndTitle) {
    Win32Player player;
    EXPECT_EQ(player.Duration(), 0.0);  // nothing set yet
    EXPECT_EQ(player.MediaInfoString(Player::kTitleInfo), "");

    struct File {
        const char* name;
        double seconds;
        const char* title;
        double within = 0.01;
    };
    // MP3 adds its encoder's delay and padding.
    for (const File& file : {File{"tagged.ogg", 2.0, "Tagged Song"}, File{"tagged.flac", 1.5, "Flac \xC3\xA9t\xC3\xA9"},
                             File{"plain.wav", 1.0, ""}, File{"tagged.mp3", 1.5, "Mp3 \xC3\xA9t\xC3\xA9", 0.1},
                             File{"Caf\xC3\xA9 \xE2\x99\xAA.ogg", 0.5, "Unicode"}}) {
        player.SetFileName(Media(file.name));
        EXPECT_EQ(player.FileName(), Media(file.name));
        EXPECT_NEAR(player.Duration(), file.seconds, file.within) << file.name;
        EXPECT_EQ(player.MediaInfoString(Player::kTitleInfo), file.title) << file.name;
        EXPECT_EQ(player.ErrorDescription(), "") << file.name;
    }
    EXPECT_EQ(player.MediaInfoString(3), std::nullopt);
    RunMessagesFor(400);
    EXPECT_EQ(player.CurrentPosition(), 0.0) << "started playing without Play";
}

TEST(Win32Player, AnUnplayableFileHasNoDurationAndSaysWhy) {
    Win32Player player;
    player.SetFileName(Media("notaudio.mp3"));
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "unrecognized file format");
    EXPECT_EQ(player.MediaInfoString(Player::kTitleInfo), "");

    // A missing file or a folder: the system's own reason.
    for (const char* name : {"missing.ogg", ""}) {
        player.SetFileName(Media(name));
        EXPECT_EQ(player.Duration(), 0.0) << name;
        EXPECT_NE(player.ErrorDescription(), "") << name;
        EXPECT_NE(player.ErrorDescription(), "unrecognized file format") << name;
    }
    player.SetFileName("");
    EXPECT_EQ(player.ErrorDescription(), "the file name is not valid");
    // A pipe that opens and never gives a byte, as a stalled share or
    // stream would, is refused before MCI, which would wait for it for good.
    const std::wstring pipeName = L"\\\\.\\pipe\\corvina-stalled-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    player.SetFileName(std::string(pipeName.begin(), pipeName.end()));
    CloseHandle(pipe);
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "not a regular file");
    // An address goes to MCI as it stands; nothing answers at this one.
    player.SetFileName("http://127.0.0.1:9/none.ogg");
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "the address could not be opened");

    // A good file after a bad one plays.
    Counts counts;
    Count(player, counts);
    player.SetFileName(Media("short-0.3.wav"));
    EXPECT_GT(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "");
    player.Play();
    EXPECT_TRUE(RunMessagesUntil([&] { return counts.ends > 0; }, 5000));
}

TEST(Win32Player, PlaysOnceToTheEndAndSaysSoOnThisThread) {
    Win32Player player;
    Counts counts;
    Count(player, counts);
    player.SetFileName(Media("plain.wav"));
    const auto start = Clock::now();
    player.Play();
    double early = -1;  // the position some way into the sound
    ASSERT_TRUE(RunMessagesUntil(
        [&] {
            if (counts.ends == 0) {
                const double position = player.CurrentPosition();
                EXPECT_LE(position, SecondsSince(start)) << "ahead of the sound";
                if (early < 0 && SecondsSince(start) > 0.4) early = position;
            }
            return counts.ends > 0;
        },
        8000));
    EXPECT_GE(SecondsSince(start), player.Duration() - 0.005) << "the end came before the sound could have been heard";
    EXPECT_TRUE(counts.onThisThread);
    EXPECT_GT(early, 0.2);
    EXPECT_LT(early, 0.9);
    EXPECT_NEAR(player.CurrentPosition(), 1.0, 0.001);
    EXPECT_NEAR(player.Duration(), 1.0, 0.05);
    RunMessagesFor(1500);
    EXPECT_EQ(counts.ends, 1) << "played more than once";
    EXPECT_EQ(counts.failures, 0);
}

TEST(Win32Player, VeryShortFilesEndToo) {
    for (const char* name : {"short-0.05.ogg", "short-0.1.wav", "short-0.3.ogg", "short-0.1.flac"}) {
        Win32Player player;
        Counts counts;
        Count(player, counts);
        player.SetFileName(Media(name));
        ASSERT_GT(player.Duration(), 0.0) << name << ": " << player.ErrorDescription();
        const auto start = Clock::now();
        player.Play();
        EXPECT_TRUE(RunMessagesUntil([&] { return counts.ends > 0; }, 5000)) << name;
        EXPECT_GE(SecondsSince(start), player.Duration() - 0.005) << name;
        RunMessagesFor(300);
        EXPECT_EQ(counts.ends, 1) << name;
    }
}

TEST(Win32Player, OneFileAfterAnotherInOnePlayer) {
    // As a recording plays its entries.
    Win32Player player;
    Counts counts;
    Count(player, counts);
    for (const char* name : {"short-0.3.ogg", "short-0.1.wav", "short-0.3.ogg"}) {
        const int before = counts.ends;
        player.SetFileName(Media(name));
        player.Play();
        EXPECT_TRUE(RunMessagesUntil([&] { return counts.ends > before; }, 5000)) << name;
    }
    RunMessagesFor(300);
    EXPECT_EQ(counts.ends, 3);
}

TEST(Win32Player, StopEndsPlaybackAtOnceWithoutAnEnd) {
    for (const int stopAfterMs : {300, 950}) {  // 950: in the last moments of the sound
        Win32Player player;
        Counts counts;
        Count(player, counts);
        player.SetFileName(Media("plain.wav"));
        player.Play();
        RunMessagesFor(stopAfterMs);
        const int before = counts.ends;  // 1 only when this machine lags far behind
        player.Stop();
        EXPECT_EQ(player.CurrentPosition(), 0.0);
        player.Play();  // the file is let go of: nothing plays until a file is set
        RunMessagesFor(1500);
        EXPECT_EQ(counts.ends, before) << stopAfterMs;
    }
}

TEST(Win32Player, ANewFileWhilePlayingAllowsNoEndOfTheOldOne) {
    Win32Player player;
    Counts counts;
    Count(player, counts);
    player.SetFileName(Media("short-0.3.ogg"));
    player.Play();
    RunMessagesFor(200);
    player.SetFileName(Media("plain.wav"));  // not played
    RunMessagesFor(1000);
    EXPECT_EQ(counts.ends, 0);
    EXPECT_EQ(player.CurrentPosition(), 0.0);
}

}  // namespace

// Run by with-sound without a sound server (nor any other sound output).
TEST(Win32PlayerWithoutSound, SaysSoForAGoodFile) {
    Win32Player player;
    player.SetFileName(Media("plain.wav"));
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "no sound output device");
}

// Run by with-sound with a media stack that lacks an element that Ogg files
// need (GStreamer without audioconvert): one file's open is refused, a very
// short one's never finishes (the stack waits for a stream that cannot be
// built). Either way the call returns, the file is not playable and the
// player says why; Play then starts nothing.
TEST(Win32PlayerBrokenStack, AFileThatCannotOpenFailsWithTheReason) {
    Win32Player player;
    Counts counts;
    Count(player, counts);
    for (const char* name : {"short-0.05.ogg", "short-0.3.ogg"}) {
        player.SetFileName(Media(name));
        EXPECT_EQ(player.Duration(), 0.0) << name;
        EXPECT_FALSE(player.ErrorDescription().empty()) << name;
        std::printf("%s: %s\n", name, player.ErrorDescription().c_str());
        player.Play();
        RunMessagesFor(300);
        EXPECT_EQ(counts.ends, 0) << name;
    }
}
