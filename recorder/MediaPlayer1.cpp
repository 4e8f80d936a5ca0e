/*
 * Plays one audio file at a time through libmpv and turns mpv's asynchronous events into direct
 * answers. SetFileName only starts a load; Duration, Play, MediaInfoString and ErrorDescription
 * first wait in Settle until it has finished or the time is up. Otherwise Drain fetches the
 * events, posted through relay_ by mpv's wake-ups. Both ways lead through Handle, which updates
 * the state, and then Deliver, which calls the listener. Playlist entry ids tell files apart:
 * entryId_ is the file set last, startedId_ the one mpv began last.
 */
#include "recorder/MediaPlayer1.h"

#include <mpv/client.h>

#include <QMetaObject>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <system_error>

namespace corvina::recorder {

namespace {

// A local file loads in milliseconds; this only bounds a stalled one.
constexpr double kSettleSeconds = 5.0;

void SetOption(mpv_handle* mpv, const char* name, const char* value) {
    mpv_set_option_string(mpv, name, value);
}

}  // namespace

// When mpv cannot be created or initialized, mpv_ stays null; SetFileName then reports the error,
// and Settle and Stop do nothing.
MediaPlayer1::MediaPlayer1(const Options& options) {
    // mpv refuses to start under a locale whose numbers are not written the C
    // way, and QApplication takes the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    mpv_ = mpv_create();
    if (!mpv_) return;
    SetOption(mpv_, "config", "no");
    SetOption(mpv_, "terminal", "no");
    // Without idle, mpv would shut down whenever it has no file, as before the first load and
    // after each end.
    SetOption(mpv_, "idle", "yes");
    SetOption(mpv_, "video", "no");
    SetOption(mpv_, "vo", "null");
    SetOption(mpv_, "audio-display", "no");
    SetOption(mpv_, "osc", "no");
    SetOption(mpv_, "load-scripts", "no");
    SetOption(mpv_, "ytdl", "no");
    SetOption(mpv_, "input-default-bindings", "no");
    SetOption(mpv_, "input-vo-keyboard", "no");
    SetOption(mpv_, "resume-playback", "no");
    // With keep-open off, the end of a file arrives as END_FILE, on which endOfPlayback depends.
    SetOption(mpv_, "keep-open", "no");
    SetOption(mpv_, "loop-file", "no");
    SetOption(mpv_, "loop-playlist", "no");
    SetOption(mpv_, "speed", "1");
    SetOption(mpv_, "volume", "100");
    SetOption(mpv_, "pause", "yes");
    if (!options.audioOutput.empty()) SetOption(mpv_, "ao", options.audioOutput.c_str());
    if (!options.audioDevice.empty()) SetOption(mpv_, "audio-device", options.audioDevice.c_str());
    if (mpv_initialize(mpv_) < 0) {
        mpv_terminate_destroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    mpv_set_wakeup_callback(mpv_, &MediaPlayer1::Wakeup, this);
}

MediaPlayer1::~MediaPlayer1() {
    if (!mpv_) return;
    // Once this returns mpv calls Wakeup no more; wake-ups already posted
    // die with relay_.
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    mpv_terminate_destroy(mpv_);
}

void MediaPlayer1::Wakeup(void* self) {
    // On one of mpv's threads: only post, once until the drain has run.
    auto* player = static_cast<MediaPlayer1*>(self);
    // Ten wake-ups before the next drain post a single call, since that drain empties the whole
    // queue.
    if (player->wakeupPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(&player->relay_, [player] { player->Drain(); }, Qt::QueuedConnection);
}

void MediaPlayer1::Drain() {
    // Cleared before the queue is read: an event that arrives during the loop can then post
    // another drain. Cleared afterwards, its wake-up could be lost and the event left waiting.
    wakeupPosted_ = false;
    for (;;) {
        const mpv_event* event = mpv_wait_event(mpv_, 0);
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
        // The load of a file that has since been replaced must not mark the new one as loaded.
        if (startedId_ != entryId_) return Notify::None;
        loading_ = false;
        double duration = 0;
        if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &duration) < 0) duration = 0;
        // Kept until the next file is set, also once mpv has let go of this one.
        duration_ = duration > 0 ? duration : 0;
        // A file without a positive duration counts as not playable, so Play ignores it and
        // Duration gives 0.
        loaded_ = duration_ > 0;
        if (!loaded_) error_ = "the file has no known duration";
        char* title = mpv_get_property_string(mpv_, "metadata/by-key/title");
        title_ = title ? title : "";
        mpv_free(title);
        return Notify::None;
    }
    case MPV_EVENT_END_FILE: {
        const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
        // Replacing a file ends the old entry too; its id no longer matches, so the new file's
        // state is untouched.
        if (end.playlist_entry_id != entryId_) return Notify::None;
        // Remembered before playing_ is cleared, because only a file that was really playing is
        // reported to the listener.
        const bool wasPlaying = playing_;
        playing_ = false;
        if (loading_) {
            loading_ = false;
            error_ = end.reason == MPV_END_FILE_REASON_ERROR ? mpv_error_string(end.error)
                                                             : "the file was stopped before it had loaded";
            return Notify::None;
        }
        if (end.reason == MPV_END_FILE_REASON_EOF) {
            ended_ = true;
            return wasPlaying ? Notify::EndOfPlayback : Notify::None;
        }
        if (end.reason == MPV_END_FILE_REASON_ERROR) {
            error_ = mpv_error_string(end.error);
            return wasPlaying ? Notify::PlaybackFailed : Notify::None;
        }
        return Notify::None;
    }
    default:
        return Notify::None;
    }
}

void MediaPlayer1::Deliver(Notify notify) {
    // The nullptr branch makes this expression a temporary copy of the function, which the
    // reference keeps alive. A handler may therefore replace the notifications while it runs.
    const auto& call = notify == Notify::EndOfPlayback    ? notifications_.endOfPlayback
                       : notify == Notify::PlaybackFailed ? notifications_.playbackFailed
                                                          : nullptr;
    if (call) call();
}

void MediaPlayer1::Settle() {
    // Fixed once, so that a run of unrelated events cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSettleSeconds);
    while (loading_ && mpv_) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        const mpv_event* event = mpv_wait_event(mpv_, left);
        // No event means a timeout or an early wake-up; the loop works out the time left and
        // decides again.
        if (event->event_id == MPV_EVENT_NONE) continue;
        Deliver(Handle(*event));
    }
}

void MediaPlayer1::SetFileName(const std::string& path) {
    fileName_ = path;
    // Until the new id is known, no real entry matches, so late events of the former file are
    // ignored.
    entryId_ = -1;
    loading_ = loaded_ = playing_ = ended_ = false;
    duration_ = 0;
    title_.clear();
    error_.clear();
    if (!mpv_) {
        error_ = "the media player could not be started";
        return;
    }
    // The command takes C strings: a name with an embedded NUL would be cut there and could open a
    // different file.
    if (path.find('\0') != std::string::npos) {
        error_ = "the file name is not valid";
        return;
    }
    // An absolute path is always taken as a file: mpv would read a relative
    // name such as "fd://3" (a folder "fd:" and the line "/3") as an address.
    std::error_code failed;
    std::string absolute = std::filesystem::absolute(path, failed).string();
    if (failed) absolute = path;

    // An earlier Play has left pause off; without this the new file would start by itself.
    mpv_set_property_string(mpv_, "pause", "yes");
    const char* command[] = {"loadfile", absolute.c_str(), "replace", nullptr};
    mpv_node result{};
    const int status = mpv_command_ret(mpv_, command, &result);
    if (status < 0) {
        error_ = mpv_error_string(status);
        return;
    }
    // The reply to loadfile carries the new entry's id. Its START_FILE may already be queued, but
    // it is compared only when events are next handled, after entryId_ is set.
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i)
            if (std::string_view(result.u.list->keys[i]) == "playlist_entry_id" &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                entryId_ = result.u.list->values[i].u.int64;
    }
    mpv_free_node_contents(&result);
    loading_ = true;
}

double MediaPlayer1::Duration() {
    Settle();
    return loaded_ ? duration_ : 0.0;
}

double MediaPlayer1::CurrentPosition() {
    if (!loaded_) return 0.0;
    // mpv has no position once the file has ended, so the full length is given.
    if (ended_) return duration_;
    double position = 0;
    if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position) < 0) return 0.0;
    return position;
}

void MediaPlayer1::Play() {
    Settle();
    // After Stop startedId_ is -1 and differs from entryId_, so Play does nothing until a file is
    // set again.
    if (!loaded_ || playing_ || ended_ || startedId_ != entryId_) return;
    if (mpv_set_property_string(mpv_, "pause", "no") >= 0) playing_ = true;
}

void MediaPlayer1::Stop() {
    if (!mpv_) return;
    const char* command[] = {"stop", nullptr};
    mpv_command(mpv_, command);
    // Cleared before the END_FILE of this stop is handled, so a deliberate stop notifies nobody.
    playing_ = false;
    // mpv has let go of the file; it is played again only once set again.
    startedId_ = -1;
    if (loading_) {
        loading_ = false;
        error_ = "the file was stopped before it had loaded";
    }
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
