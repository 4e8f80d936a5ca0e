/*
 * Times the recorder without its window: once through a whole recording of three tones, and
 * repeatedly through the look at a long playlist that ends in a question. BenchView stands in for
 * the window and holds the captions and the position timer, while TimedPlayer wraps the real
 * player and adds up CPU and wall time between Play and the notification that ends it. Both
 * benches drive RecordingRun through cmdGo_Click, then compare what reached the pseudo-terminal
 * and the message recorder with what the run should have produced, and report figures only if that
 * matches.
 */
#include "bench/bench_recording.h"

#include "bench/Cpu.h"
#include "bench/Median.h"
#include "tests/support/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "recorder/qt/MediaPlayer1.h"
#include "recorder/RecordingRun.h"
#include "serial/CommLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMedia.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace corvina::bench {

namespace {

using Clock = std::chrono::steady_clock;

// The window's parts, without the window; Timer1 ticks as the window's does.
class BenchView final : public recorder::RecorderView {
public:
    explicit BenchView(std::string playlist) : playlist_(std::move(playlist)) { timer_.setInterval(1000); }
    // Separate from the constructor because the run takes the view when it is made, so the view
    // has to exist first. The run is held by reference and must be alive whenever the timer ticks.
    void Connect(recorder::RecordingRun& run) {
        QObject::connect(&timer_, &QTimer::timeout, [&run] { run.Timer1_Tick(); });
    }
    std::string GoCaption() override { return caption_; }
    void SetGoCaption(const std::string& caption) override { caption_ = caption; }
    void SetTrackStatus(const std::string&) override {}
    std::string TrackName() override { return name_; }
    void SetTrackName(const std::string& name) override { name_ = name; }
    void SetPositionStatus(const std::string& position) override { position_ = position; }
    std::string PlaylistText() override { return playlist_; }
    std::string DiscTitle() override { return "Bench"; }
    void SetPositionTimer(bool on) override {
        // Starting a QTimer that is already active begins its interval anew, so repeated calls
        // with true would put off the next tick.
        if (!on) timer_.stop();
        else if (!timer_.isActive()) timer_.start();
    }
    void SetStage(const std::string&) override {}
    void SetAbortTaken(bool) override {}
    bool InView() override { return true; }
    int ticks = 0;

private:
    std::string caption_ = recorder::kGoCaption, name_, position_, playlist_;
    QTimer timer_;
};

// The real player, with the CPU spent from each Play to that file's end
// added up on the side.
class TimedPlayer final : public recorder::Player {
public:
    explicit TimedPlayer(recorder::Player& inner) : inner_(inner) {}

    // Keeps the caller's callbacks and gives the inner player its own, so that both kinds of
    // ending pass through Ended before the caller hears of them.
    void SetNotifications(Notifications n) override {
        outer_ = std::move(n);
        inner_.SetNotifications({[this] { Ended(outer_.endOfPlayback); }, [this] { Ended(outer_.playbackFailed); }});
    }
    void SetFileName(const std::string& path) override { inner_.SetFileName(path); }
    std::string FileName() const override { return inner_.FileName(); }
    double Duration() override { return inner_.Duration(); }
    double CurrentPosition() override { return inner_.CurrentPosition(); }
    void Play() override {
        inner_.Play();
        // Marked once the inner Play has returned, so the cost of that call itself falls to the
        // rest of the run.
        start_ = {CpuSeconds(RUSAGE_THREAD), CpuSeconds(RUSAGE_SELF), Clock::now()};
    }
    void Stop() override { inner_.Stop(); }
    std::optional<std::string> MediaInfoString(int kind) override { return inner_.MediaInfoString(kind); }
    std::string ErrorDescription() override { return inner_.ErrorDescription(); }

    double threadCpu = 0, processCpu = 0, wall = 0;
    int tracks = 0;

private:
    // The figures are added up before `next` is called, since that callback may lead to another
    // Play, which overwrites start_.
    void Ended(const std::function<void()>& next) {
        threadCpu += CpuSeconds(RUSAGE_THREAD) - start_.thread;
        processCpu += CpuSeconds(RUSAGE_SELF) - start_.process;
        wall += std::chrono::duration<double>(Clock::now() - start_.wall).count();
        ++tracks;
        if (next) next();
    }

    struct Mark {
        double thread = 0, process = 0;
        Clock::time_point wall;
    };
    recorder::Player& inner_;
    Notifications outer_;
    Mark start_;
};

}  // namespace

// services.messages must be a testing::MessageRecorder, because the cast below is not checked.
bool BenchRecording(desktop::Services services, testing::PtyPort& pty, const ReportFigure& report) {
    constexpr double kTrackSeconds = 3.0;
    const testing::TempDir dir("bench");
    std::string why;
    // The chain stops at the first tone that cannot be made, so `why` tells of that one. The
    // second tone has an empty title; the sum of codes below reckons three for its name, as many
    // as the letters of "two".
    if (!testing::MakeTone(dir / "one.ogg", kTrackSeconds, "One", &why) ||
        !testing::MakeTone(dir / "two.ogg", kTrackSeconds, "", &why) ||
        !testing::MakeTone(dir / "three.flac", kTrackSeconds, "Three", &why)) {
        std::printf("  FAILED: sox made no test media: %s\n", why.c_str());
        return false;
    }
    const std::string playlist = dir.Write("list.m3u", "#EXTM3U\none.ogg\ntwo.ogg\nthree.flac\n");

    // A sound server if there is one, else mpv's clock-driven null output.
    recorder::MediaPlayer1::Options options;
    options.audioOutput = "pulse,null";
    recorder::MediaPlayer1 mpv(options);
    TimedPlayer player(mpv);
    BenchView view(playlist);
    ir::modSonyIR ir(services, serial::PlatformCommLayer());
    recorder::RecordingRun run(ir, services, player, view);
    view.Connect(run);

    // Lines from earlier sends would spoil the count of codes.
    pty.Clear();
    const double thread0 = CpuSeconds(RUSAGE_THREAD), process0 = CpuSeconds(RUSAGE_SELF);
    const auto wall0 = Clock::now();
    // The whole recording happens inside this call, with the timer and the player's notifications
    // served meanwhile, so the clocks read around it span the run.
    run.cmdGo_Click();
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double threadCpu = CpuSeconds(RUSAGE_THREAD) - thread0, processCpu = CpuSeconds(RUSAGE_SELF) - process0;

    // PrepareDeck 5, each track 11 and its name, TitleDisc 7 and the title.
    const std::size_t codes = 5 + 3 * 11 + 3 + 3 + 5 + 7 + 5;
    // The sum is 61: 5 to prepare, 33 for the three tracks, 11 for their names, 7 to title the
    // disc and 5 for "Bench".
    const auto lines = pty.WaitForLines(codes, std::chrono::seconds(10));
    auto& messages = static_cast<corvina::testing::MessageRecorder&>(services.messages);
    if (player.tracks != 3 || lines.size() != codes || !messages.texts.empty()) {
        std::printf("  FAILED: %d tracks played to their end, %zu of %zu codes arrived, %zu messages%s%s\n",
                    player.tracks, lines.size(), codes, messages.texts.size(), messages.texts.empty() ? "" : ": ",
                    messages.texts.empty() ? "" : messages.texts[0].c_str());
        return false;
    }
    std::printf("  recording of 3 x %.0f s tones: %.1f s, of which %.1f s playing\n", kTrackSeconds, wall, player.wall);
    // Percent of one core: 0.09 CPU seconds over 9 s of playing gives 1%.
    report("CPU while tracks play (main thread)", 100.0 * player.threadCpu / player.wall, "%", 0, 2);
    report("CPU while tracks play (process)", 100.0 * player.processCpu / player.wall, "%", 0, 2);
    // What the player's share leaves over: a run of 50 s with 9 s of playing has 41 s of rest, and
    // the CPU seconds are split the same way.
    const double restWall = wall - player.wall;
    report("CPU in the rest of the run (main thread)", 100.0 * (threadCpu - player.threadCpu) / restWall, "%", 0, 2);
    report("CPU in the rest of the run (process)", 100.0 * (processCpu - player.processCpu) / restWall, "%", 0, 2);
    return true;
}

// Needs a testing::MessageRecorder in services.messages too, which counts the questions and
// answers them.
bool BenchLook(desktop::Services services, testing::PtyPort& pty, const ReportFigure& report) {
    constexpr int kEntries = 200;
    constexpr int kRuns = 5;
    const testing::TempDir dir("bench-look");
    std::string why;
    // Copies of one tagged tone: the look loads each of them afresh.
    if (!testing::MakeTone(dir / "tone.ogg", 3.0, "Tone", &why)) {
        std::printf("  FAILED: sox made no test media: %s\n", why.c_str());
        return false;
    }
    std::string lines = "#EXTM3U\n";
    for (int i = 1; i <= kEntries; ++i) {
        const std::string name = "track " + std::to_string(i) + ".ogg";
        std::filesystem::copy_file(dir / "tone.ogg", dir / name);
        lines += name + "\n";
    }
    // This entry cannot be played and gives the run something to ask about; the question is where
    // each timed run ends.
    dir.Write("notes.txt", "not a sound\n");
    const std::string playlist = dir.Write("list.m3u", lines + "notes.txt\n");

    recorder::MediaPlayer1::Options options;
    options.audioOutput = "pulse,null";
    recorder::MediaPlayer1 player(options);
    BenchView view(playlist);
    ir::modSonyIR ir(services, serial::PlatformCommLayer());
    // The view's timer stays unconnected, as no run gets as far as playing a track.
    recorder::RecordingRun run(ir, services, player, view);

    auto& messages = static_cast<corvina::testing::MessageRecorder&>(services.messages);
    pty.Clear();
    std::vector<double> seconds;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run.cmdGo_Click();  // answered No: the recorder answers for itself
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // Five runs must have asked five questions, shown no message and sent not one byte; otherwise
    // the times would not be those of the look alone.
    if (messages.questions.size() != kRuns || !messages.texts.empty() || pty.bytesReceived() != 0) {
        std::printf("  FAILED: %zu questions in %d runs, %zu messages, %zu bytes sent\n", messages.questions.size(),
                    kRuns, messages.texts.size(), pty.bytesReceived());
        return false;
    }
    // With five runs the median is the third smallest time, so a single slow run, such as a first
    // one with cold caches, does not move it.
    report("look at 200 local entries before a run, median", Median(seconds), "s", 0, 5);
    return true;
}

}  // namespace corvina::bench
