#include "recorder/qt/MediaPlayer1.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMedia.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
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

    // Plays the file set last and handles events until its end is told;
    // false on the timeout. Meanwhile the furthest position seen and how far
    // it ran ahead of the time since Play.
    struct PositionsSeen {
        double furthest = 0;
        double ahead = 0;
    };
    static bool PlayToTheEnd(MediaPlayer1& player, const int& ends, PositionsSeen& seen) {
        QElapsedTimer sincePlay;
        sincePlay.start();
        player.Play();
        return RunEventsUntil(
            [&] {
                if (ends > 0) return true;
                const double position = player.CurrentPosition();
                seen.furthest = std::max(seen.furthest, position);
                seen.ahead = std::max(seen.ahead, position - sincePlay.elapsed() / 1000.0);
                return false;
            },
            8000);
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
    // A pipe with no writer would hold mpv in its open for good.
    ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0600), 0);
    MediaPlayer1 player(Silent());
    for (const auto& [name, why] : {std::pair<std::string, std::string>{"notaudio.mp3", "unrecognized file format"},
                                    {"missing.ogg", "file not found"},
                                    {"pipe.wav", "not a regular file"}}) {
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
    PositionsSeen seen;
    ASSERT_TRUE(PlayToTheEnd(player, ends, seen));
    EXPECT_TRUE(onUiThread);
    EXPECT_GT(seen.furthest, 0.2);
    // On a loaded machine the whole second may have been heard before the
    // end is told, and the position may show it; never earlier.
    EXPECT_LE(seen.ahead, 0.05);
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

// A WAV file cut short: its header promises `promised` seconds, its data
// hold `real` seconds, so mpv reports the one and plays the other.
std::string CutShort(const std::string& path, double promised, double real) {
    std::string why;
    EXPECT_TRUE(corvina::testing::MakeTone(path, promised, "", &why)) << why;
    // 44 bytes of header, then 44100 frames of 4 bytes a second.
    std::filesystem::resize_file(path, 44 + 4 * static_cast<std::uintmax_t>(44100 * real));
    return path;
}

TEST_F(MediaPlayerTest, EvenAVeryShortFileEndsOnce) {
    struct Case {
        std::string name;
        double seconds;  // the real length
    };
    std::vector<Case> cases;
    for (const double seconds : {0.05, 0.1, 0.3}) {
        cases.push_back({Path("short-" + std::to_string(seconds) + ".ogg"), seconds});
        std::string why;
        ASSERT_TRUE(corvina::testing::MakeTone(cases.back().name, seconds, "", &why)) << why;
    }
    // Shorter than the duration that mpv reports, as a file cut short is.
    cases.push_back({CutShort(Path("cut-0.1-of-1.wav"), 1.0, 0.1), 0.1});
    for (const auto& [path, seconds] : cases) {
        MediaPlayer1 player(Silent());
        int ends = 0, failures = 0;
        player.SetNotifications({[&] { ++ends; }, [&] { ++failures; }});
        player.SetFileName(path);
        ASSERT_GT(player.Duration(), 0.0) << path;
        RunEventsFor(300);  // as the run's load pause: mpv has long loaded the file
        QElapsedTimer sincePlay;
        sincePlay.start();
        player.Play();
        EXPECT_TRUE(RunEventsUntil([&] { return ends > 0; }, 5000)) << path << " never ended";
        EXPECT_GE(sincePlay.elapsed(), 1000 * seconds - 5) << path;
        RunEventsFor(300);
        EXPECT_EQ(ends, 1) << path;
        EXPECT_EQ(failures, 0) << path;
    }
}

TEST_F(MediaPlayerTest, ThePositionReachesTheEndOnlyWithTheEnd) {
    // mpv is done with this file after half a second, but its reported
    // duration is a second: the end is told, and the position reaches the
    // duration, only a second after Play, with the sound as the run counts it.
    MediaPlayer1 player(Silent());
    int ends = 0;
    player.SetNotifications({[&] { ++ends; }, nullptr});
    player.SetFileName(CutShort(Path("cut-0.5-of-1.wav"), 1.0, 0.5));
    ASSERT_NEAR(player.Duration(), 1.0, 0.05);
    RunEventsFor(100);
    PositionsSeen seen;
    ASSERT_TRUE(PlayToTheEnd(player, ends, seen));
    EXPECT_GT(seen.furthest, 0.6);  // it went on after mpv was done with the file
    EXPECT_LE(seen.ahead, 0.01);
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

// Serves one file over HTTP on a loopback port to every request, until it goes.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::string body) : body_(std::move(body)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept(listener_, nullptr, nullptr);
                if (client < 0 || stopping_) {
                    if (client >= 0) close(client);
                    return;
                }
                char request[4096];
                [[maybe_unused]] const auto got = read(client, request, sizeof request);  // any request: the file
                const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: audio/x-wav\r\nContent-Length: " +
                                          std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
                for (std::size_t sent = 0; sent < reply.size();) {
                    const auto n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
                close(client);
            }
        });
    }
    ~LoopbackHttpServer() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

TEST_F(MediaPlayerTest, AWebAddressIsPlayedAsItStands) {
    std::ifstream file(Path("plain.wav"), std::ios::binary);
    LoopbackHttpServer server(std::string(std::istreambuf_iterator<char>(file), {}));
    ASSERT_NE(server.port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/plain.wav";
    MediaPlayer1 player(Silent());
    player.SetFileName(address);
    EXPECT_NEAR(player.Duration(), 1.0, 0.05) << player.ErrorDescription();
    EXPECT_EQ(player.FileName(), address);
}

TEST_F(MediaPlayerTest, WaitingForAStalledAddressHandlesEventsAndEndsAtOnceOnStop) {
    // The server takes the connection and never answers: the file stays
    // loading. The wait for it keeps handling events, and a Stop from one
    // of them (the recorder's Abort, or its window closing) ends it.
    const corvina::testing::SilentServer server;
    ASSERT_NE(server.port(), 0);
    MediaPlayer1 player(Silent());
    player.SetFileName(server.Address("never.wav"));
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] {
        if (++ticks == 5) player.Stop();
    });
    ticking.start(20);
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(player.ErrorDescription(), "the file was stopped before it had loaded");

    // Left alone, the wait ends at its bound, events handled all along.
    ticking.disconnect();
    ticks = 0;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    player.SetFileName(server.Address("again.wav"));
    EXPECT_EQ(player.Duration(), 0.0);
    EXPECT_EQ(player.ErrorDescription(), "the file did not load in time");
    EXPECT_GT(ticks, 20);

    // mpv lets go of it for the next file.
    player.SetFileName(Path("plain.wav"));
    EXPECT_NEAR(player.Duration(), 1.0, 0.05) << player.ErrorDescription();
}

// The names of this process's threads, sorted.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MediaPlayerTest, EveryThreadOfMpvHasEndedWhenThePlayerIsGone) {
    // libmpv is unloaded with the last player: a thread of mpv's still
    // running then would crash the program. Players with a file played, and
    // with an address still being opened, each destroyed in turn.
    const corvina::testing::SilentServer server;
    ASSERT_NE(server.port(), 0);
    const std::vector<std::string> before = ThreadNames();
    for (int cycle = 0; cycle < 3; ++cycle) {
        for (const bool stalled : {false, true}) {
            {
                MediaPlayer1 player(Silent());
                if (stalled) {
                    player.SetFileName(server.Address("never.wav"));
                    RunEventsFor(100);
                } else {
                    int ends = 0;
                    player.SetNotifications({[&] { ++ends; }, nullptr});
                    player.SetFileName(Path("plain.wav"));
                    PositionsSeen seen;
                    ASSERT_TRUE(PlayToTheEnd(player, ends, seen));
                }
                // mpv's scripts each run on a thread that mpv does not join.
                for (const std::string& name : ThreadNames())
                    EXPECT_EQ(name.find("script"), std::string::npos) << name;
            }
            ASSERT_EQ(ThreadNames(), before) << "cycle " << cycle << (stalled ? ", an address" : ", a file");
        }
    }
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
