#pragma once

#include "recorder/Player.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct mpv_handle;
struct mpv_event;

namespace corvina::recorder {

struct MpvLibrary;

// The recorder's player over libmpv: audio only, no window, full volume,
// normal speed, each file once. libmpv is loaded and mpv started only when
// the player is first prepared or given a file. mpv runs on threads of its own; what it
// reports is handled on the thread that made this object (the user-interface
// thread) through the Qt event loop, so the notifications come there too.
class MediaPlayer1 final : public Player {
public:
    struct Options {
        // mpv's audio output driver list and device; empty for mpv's own
        // choice, as the program uses. Tests on machines without sound give
        // "null".
        std::string audioOutput;
        std::string audioDevice;
    };

    MediaPlayer1() : MediaPlayer1(Options{}) {}
    explicit MediaPlayer1(const Options& options);
    ~MediaPlayer1() override;
    MediaPlayer1(const MediaPlayer1&) = delete;
    MediaPlayer1& operator=(const MediaPlayer1&) = delete;

    std::string Prepare() override;
    void SetNotifications(Notifications notifications) override { notifications_ = std::move(notifications); }
    void SetFileName(const std::string& path) override;
    std::string FileName() const override { return fileName_; }
    double Duration() override;
    double CurrentPosition() override;
    void Play() override;
    void Stop() override;
    std::optional<std::string> MediaInfoString(int kind) override;
    std::string ErrorDescription() override;

private:
    enum class Notify { None, EndOfPlayback, PlaybackFailed };
    // What became of the file set last.
    // ReadAhead: mpv read a file that had loaded to its end while it was
    // still paused, and let go of it; nothing of it has been heard.
    enum class State { Empty, Loading, Ready, ReadAhead, Playing, Ended, Stopped, Failed };

    static void Wakeup(void* self);
    void Drain();
    Notify Handle(const mpv_event& event);
    void Deliver(Notify notify);
    void Fail(std::string why);
    // Takes the duration and title of the file set last, which mpv has
    // loaded; leaves it Loading when mpv knows no duration.
    void TakeLoaded();
    // Hands target_ to mpv, paused or to play at once; false, having failed
    // the file, when mpv refuses it.
    bool Load(bool paused);
    // Waits, for a bounded time and handling events, until the file set last
    // has loaded or failed.
    void Settle();

    Options options_;
    const MpvLibrary* lib_ = nullptr;
    mpv_handle* mpv_ = nullptr;
    QObject relay_;  // receives mpv's wake-ups on this thread
    // mpv says a file has ended while the sound output still holds its last
    // fraction of a second; the end is told once that has been heard.
    QTimer heardToTheEnd_;
    std::chrono::steady_clock::time_point playStarted_;
    std::atomic<bool> wakeupPosted_{false};
    Notifications notifications_;

    std::string fileName_;
    std::string target_;           // what mpv was given for it
    std::int64_t entryId_ = -1;    // mpv's id of the file set last
    std::int64_t startedId_ = -1;  // and of the file it started last
    State state_ = State::Empty;
    // mpv said the file had loaded, but knew no duration (yet).
    std::optional<std::chrono::steady_clock::time_point> loadedWithoutDuration_;
    double duration_ = 0;  // kept once the file has loaded
    std::string title_;
    std::string error_;
};

}  // namespace corvina::recorder
