#include "recorder/qt/MediaPlayer1.h"

#include "recorder/qt/MpvLibrary.h"
#include "recorder/Paths.h"

#include <mpv/client.h>

#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvina::recorder {

namespace {

// A local file loads in milliseconds; this only bounds a stalled one.
constexpr double kSettleSeconds = 5.0;
// How long a file that loaded without a duration is given to fail instead.
constexpr auto kNoDurationGrace = std::chrono::milliseconds(500);
// mpv's hook run once a file has been opened, before it is decoded.
constexpr const char* kOpenedHook = "on_preloaded";

}  // namespace

MediaPlayer1::MediaPlayer1(const Options& options) : options_(options) {
    heardToTheEnd_.setSingleShot(true);
    heardToTheEnd_.setTimerType(Qt::PreciseTimer);  // a coarse one may fire early
    QObject::connect(&heardToTheEnd_, &QTimer::timeout, &relay_, [this] { Deliver(Notify::EndOfPlayback); });
}

MediaPlayer1::~MediaPlayer1() {
    if (!lib_) return;
    if (mpv_) {
        // Once this returns mpv calls Wakeup no more; wake-ups already
        // posted die with relay_.
        lib_->set_wakeup_callback(mpv_, nullptr, nullptr);
        // A file held at its load is let go before mpv is told to quit.
        for (const mpv_event* event = lib_->wait_event(mpv_, 0); event->event_id != MPV_EVENT_NONE;
             event = lib_->wait_event(mpv_, 0))
            if (event->event_id == MPV_EVENT_HOOK)
                lib_->hook_continue(mpv_, static_cast<const mpv_event_hook*>(event->data)->id);
        lib_->terminate_destroy(mpv_);
    }
    ReleaseMpv();
}

std::string MediaPlayer1::Prepare() {
    if (mpv_) return {};
    std::string why;
    if (!lib_) lib_ = LoadMpv(why);
    if (!lib_) return "The recorder needs libmpv: " + why;
    // mpv refuses to start under a locale whose numbers are not written the C
    // way, and QApplication takes the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = lib_->create();
    if (!mpv) return "The recorder needs libmpv: mpv could not be created";
    const auto set = [&](const char* name, const char* value) { lib_->set_option_string(mpv, name, value); };
    set("config", "no");
    set("terminal", "no");
    set("idle", "yes");
    set("video", "no");
    set("vo", "null");
    set("audio-display", "no");
    set("osc", "no");
    set("load-scripts", "no");
    // Nor mpv's built-in scripts: each runs on a thread that mpv does not
    // join, and one still ending after mpv_terminate_destroy would run in a
    // library that ReleaseMpv has just unloaded.
    set("load-stats-overlay", "no");
    set("load-osd-console", "no");
    set("load-auto-profiles", "no");
    set("ytdl", "no");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("resume-playback", "no");
    set("keep-open", "no");
    set("loop-file", "no");
    set("loop-playlist", "no");
    set("speed", "1");
    set("volume", "100");
    set("pause", "yes");
    if (!options_.audioOutput.empty()) set("ao", options_.audioOutput.c_str());
    if (!options_.audioDevice.empty()) set("audio-device", options_.audioDevice.c_str());
    int status = lib_->initialize(mpv);
    // mpv waits at each file's load until it is told to go on, so that the
    // file's duration and title are read before it can play the file (paused,
    // a very short one to its end) and let go of it.
    if (status >= 0) status = lib_->hook_add(mpv, 0, kOpenedHook, 0);
    if (status < 0) {
        const std::string error = lib_->error_string(status);
        lib_->terminate_destroy(mpv);
        return "The recorder needs libmpv: mpv could not be started: " + error;
    }
    mpv_ = mpv;
    lib_->set_wakeup_callback(mpv_, &MediaPlayer1::Wakeup, this);
    return {};
}

void MediaPlayer1::Wakeup(void* self) {
    // On one of mpv's threads: only post, once until the drain has run.
    auto* player = static_cast<MediaPlayer1*>(self);
    if (player->wakeupPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(&player->relay_, [player] { player->Drain(); }, Qt::QueuedConnection);
}

void MediaPlayer1::Drain() {
    wakeupPosted_ = false;
    if (!mpv_) return;
    for (;;) {
        const mpv_event* event = lib_->wait_event(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        // A notification may handle events and so drain again, nested; the
        // event is done with before it is delivered.
        Deliver(Handle(*event));
    }
}

MediaPlayer1::Notify MediaPlayer1::Handle(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        startedId_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        return Notify::None;
    case MPV_EVENT_FILE_LOADED: {
        // Loaded is the file started last, which may be one set earlier.
        if (startedId_ != entryId_) return Notify::None;
        if (state_ == State::Playing) {
            // The file loaded again to be played (see Play): it is heard from now.
            playStarted_ = std::chrono::steady_clock::now();
            return Notify::None;
        }
        if (state_ == State::Loading) TakeLoaded();
        return Notify::None;
    }
    case MPV_EVENT_HOOK: {
        const auto& hook = *static_cast<const mpv_event_hook*>(event.data);
        if (std::string_view(hook.name) == kOpenedHook && startedId_ == entryId_ && state_ == State::Loading)
            TakeLoaded();
        // Whatever became of the file meanwhile, mpv goes on only when told.
        lib_->hook_continue(mpv_, hook.id);
        return Notify::None;
    }
    case MPV_EVENT_END_FILE: {
        const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
        if (end.playlist_entry_id != entryId_) return Notify::None;
        const State was = state_;
        if (end.reason == MPV_END_FILE_REASON_EOF && was == State::Playing) {
            state_ = State::Ended;
            // The file plays once from its start at normal speed, so it has
            // been heard to its end one duration after Play.
            const auto heard = playStarted_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(duration_));
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(heard - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Notify::EndOfPlayback;
            heardToTheEnd_.start(left);
            return Notify::None;
        }
        if (end.reason == MPV_END_FILE_REASON_EOF && was == State::Ready) {
            // A file shorter than mpv reads ahead is read to its end while it
            // is still paused, and let go of unheard.
            state_ = State::ReadAhead;
            return Notify::None;
        }
        if (end.reason == MPV_END_FILE_REASON_ERROR || was == State::Loading) {
            Fail(end.reason == MPV_END_FILE_REASON_ERROR ? lib_->error_string(end.error) : "loading failed");
            return was == State::Playing ? Notify::PlaybackFailed : Notify::None;
        }
        if (was == State::Ready || was == State::Playing) state_ = State::Stopped;
        return Notify::None;
    }
    default:
        return Notify::None;
    }
}

void MediaPlayer1::TakeLoaded() {
    double duration = 0;
    if (lib_->get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) < 0 || !(duration > 0)) {
        // Either mpv is about to give up on the file, or it has no duration
        // at all; Settle tells the two apart, from the first time it is seen.
        if (!loadedWithoutDuration_) loadedWithoutDuration_ = std::chrono::steady_clock::now();
        return;
    }
    duration_ = duration;
    char* title = lib_->get_property_string(mpv_, "metadata/by-key/title");
    title_ = title ? title : "";
    lib_->free(title);
    state_ = State::Ready;
}

void MediaPlayer1::Deliver(Notify notify) {
    const auto& call = notify == Notify::EndOfPlayback    ? notifications_.endOfPlayback
                       : notify == Notify::PlaybackFailed ? notifications_.playbackFailed
                                                          : nullptr;
    if (call) call();
}

void MediaPlayer1::Fail(std::string why) {
    state_ = State::Failed;
    error_ = std::move(why);
}

void MediaPlayer1::Settle() {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(
                                                    std::chrono::duration<double>(kSettleSeconds));
    while (state_ == State::Loading) {
        auto until = deadline;
        if (loadedWithoutDuration_) until = std::min(until, *loadedWithoutDuration_ + kNoDurationGrace);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now());
        if (left.count() <= 0) {
            Fail(loadedWithoutDuration_ ? "the file has no known duration" : "the file did not load in time");
            break;
        }
        // The user interface stays alive meanwhile: mpv's reports come in
        // through Drain, and an Abort or the closing of the window stops the
        // file, which ends this wait at once.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(left);
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void MediaPlayer1::SetFileName(const std::string& path) {
    heardToTheEnd_.stop();
    fileName_ = path;
    entryId_ = -1;
    state_ = State::Empty;
    loadedWithoutDuration_.reset();
    duration_ = 0;
    title_.clear();
    error_.clear();
    if (!Prepare().empty()) return Fail("the media player could not be started");
    if (path.find('\0') != std::string::npos) return Fail("the file name is not valid");
    if (IsWebAddress(path)) {
        target_ = path;
    } else {
        // Any other name is always taken as a file: mpv would read a relative
        // name such as "fd://3" (a folder "fd:" and the line "/3") as an
        // address.
        std::error_code failed;
        target_ = std::filesystem::absolute(path, failed).string();
        if (failed) target_ = path;
        // A pipe or a device would hold mpv in its open until a writer comes,
        // past any Stop; a missing file is said as such.
        const auto status = std::filesystem::status(target_, failed);
        if (status.type() == std::filesystem::file_type::not_found) return Fail("file not found");
        if (!failed && status.type() != std::filesystem::file_type::regular &&
            status.type() != std::filesystem::file_type::directory)
            return Fail("not a regular file");
    }
    if (Load(true)) state_ = State::Loading;
}

bool MediaPlayer1::Load(bool paused) {
    lib_->set_property_string(mpv_, "pause", paused ? "yes" : "no");
    const char* command[] = {"loadfile", target_.c_str(), "replace", nullptr};
    mpv_node result{};
    const int status = lib_->command_ret(mpv_, command, &result);
    if (status < 0) {
        Fail(lib_->error_string(status));
        return false;
    }
    entryId_ = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i)
            if (std::string_view(result.u.list->keys[i]) == "playlist_entry_id" &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId_ = result.u.list->values[i].u.int64;
    }
    lib_->free_node_contents(&result);
    return true;
}

double MediaPlayer1::Duration() {
    Settle();
    switch (state_) {
    case State::Ready:
    case State::Playing:
    case State::Ended:
    case State::Stopped:
    case State::ReadAhead:
        return duration_;
    default:
        return 0.0;
    }
}

double MediaPlayer1::CurrentPosition() {
    if (state_ == State::Ended) {
        // Until its end is told, the file is where the sound heard is.
        if (!heardToTheEnd_.isActive()) return duration_;
        return std::min(std::chrono::duration<double>(std::chrono::steady_clock::now() - playStarted_).count(),
                        duration_);
    }
    double position = 0;
    if (state_ != State::Playing || lib_->get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position) < 0) return 0.0;
    return position;
}

void MediaPlayer1::Play() {
    Settle();
    Drain();  // what mpv has said since, such as that the sound output failed
    if (state_ == State::Ready) {
        if (lib_->set_property_string(mpv_, "pause", "no") >= 0) {
            state_ = State::Playing;
            playStarted_ = std::chrono::steady_clock::now();
        } else {
            Fail("playback could not be started");
        }
    } else if (state_ == State::ReadAhead) {
        // mpv has let go of the file unheard: it is loaded again and plays
        // as soon as it has loaded.
        if (Load(false)) {
            state_ = State::Playing;
            playStarted_ = std::chrono::steady_clock::now();
        }
    }
    // A file that failed after it had loaded is reported as a failed
    // playback, from the event loop as mpv's own reports come.
    if (state_ == State::Failed && duration_ > 0)
        QMetaObject::invokeMethod(&relay_, [this] { Deliver(Notify::PlaybackFailed); }, Qt::QueuedConnection);
}

void MediaPlayer1::Stop() {
    heardToTheEnd_.stop();
    if (!mpv_) return;
    const char* command[] = {"stop", nullptr};
    lib_->command(mpv_, command);
    // mpv lets go of the file; it plays again only once set again.
    if (state_ == State::Loading) Fail("the file was stopped before it had loaded");
    else if (state_ == State::Ready || state_ == State::Playing || state_ == State::ReadAhead) state_ = State::Stopped;
}

std::optional<std::string> MediaPlayer1::MediaInfoString(int kind) {
    if (kind != kTitleInfo) return std::nullopt;
    Settle();
    return title_;
}

std::string MediaPlayer1::ErrorDescription() {
    Settle();
    return error_;
}

}  // namespace corvina::recorder
