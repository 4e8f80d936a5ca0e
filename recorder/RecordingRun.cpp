#include "recorder/RecordingRun.h"

#include "recorder/Playlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvina::recorder {

namespace {
// The wait for a track's end wakes at every event; this only bounds one
// blocking call.
constexpr double kTrackWaitSeconds = 1.0;
}  // namespace

std::string PositionText(double duration, double position) {
    if (duration == 0 || !std::isfinite(duration) || !std::isfinite(position)) return "--";
    const double percent = std::clamp(position / duration * 100.0, -1e9, 1e9);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld%%", std::lround(percent));
    return text;
}

RecordingRun::RecordingRun(ir::modSonyIR& ir, desktop::Services services, Player& player, RecorderView& view)
    : ir_(ir), services_(services), player_(player), view_(view) {
    player_.SetNotifications({[this] { EndOfPlayback(); }, [this] { PlaybackFailed(); }});
}

RecordingRun::~RecordingRun() {
    player_.SetNotifications({});
}

void RecordingRun::cmdGo_Click() {
    AbortRequested_ = false;
    if (view_.GoCaption() == kAbortCaption) {
        // The run under way sees the flag at its next test.
        AbortRequested_ = true;
        player_.Stop();
        return;
    }

    const auto entries = ReadPlaylist(view_.PlaylistText(), services_.messages);
    if (!entries) return;  // already reported, naming the file
    if (entries->empty()) {
        services_.messages.ShowMessage("No tracks");
        return;
    }
    const std::size_t count = entries->size();

    view_.SetGoCaption(kAbortCaption);
    bool ok = PrepareDeck();
    bool aborted = false;
    for (std::size_t i = 0; ok && i < count; ++i) {
        if (AbortRequested_) {
            aborted = true;
            break;
        }
        view_.SetTrackStatus(std::to_string(i + 1) + " of " + std::to_string(count));
        ok = RecordTrack((*entries)[i]);
    }
    if (ok && !aborted) ok = TitleDisc();
    if (!ok) services_.messages.ShowMessage("Error encountered! aborting record.");
    view_.SetGoCaption(kGoCaption);
}

bool RecordingRun::PrepareDeck() {
    ir_.SendCode(kPrepare);
    ir_.Pause(7000);
    ir_.SendCode(kPower);
    ir_.SendCode(kTunerBand);
    ir_.SendCode(kFunction);
    ir_.SendCode(kFunction);
    return true;
}

void RecordingRun::NameTrack() {
    const auto title = player_.MediaInfoString(Player::kTitleInfo);
    if (title) view_.SetTrackName(*title);
    if (!title || view_.TrackName().empty()) view_.SetTrackName(GetBaseName(player_.FileName()));
}

bool RecordingRun::RecordTrack(const std::string& entry) {
    ir_.SendCode(kRecordTrack);
    player_.SetFileName(entry);
    ir_.Pause(2000);
    NameTrack();
    if (player_.Duration() == 0) {
        services_.messages.ShowMessage("Error with track: " + player_.ErrorDescription());
        return false;
    }

    TrackDone_ = false;
    PlaybackFailed_ = false;
    ir_.SendCode(kMdPause);
    view_.SetPositionTimer(true);
    player_.Play();
    // Every flag is set by a handler that runs inside this wait.
    while (!TrackDone_ && !AbortRequested_ && !PlaybackFailed_)
        services_.events.WaitForEvents(kTrackWaitSeconds);
    view_.SetPositionTimer(false);

    // The deck's recording of the track is closed and titled even when
    // playback broke off, so that it is not left recording.
    EnterTitle(kMdPause, view_.TrackName());
    ir_.SendCode(kMdStop);
    ir_.Pause(1500);
    ir_.SendCode(kFunction);
    ir_.Pause(3000);

    if (PlaybackFailed_) {
        services_.messages.ShowMessage("Error with track: " + player_.ErrorDescription());
        return false;
    }
    return true;
}

void RecordingRun::EnterTitle(std::int32_t halt, const std::string& title) {
    for (int i = 0; i < 3; ++i) ir_.SendCode(kFunction);
    ir_.SendCode(halt);
    ir_.Pause(1000);
    ir_.SendCode(kName);
    ir_.Pause(2000);
    ir_.SendText(title);
    ir_.SendCode(kName);
}

bool RecordingRun::TitleDisc() {
    EnterTitle(kMdStop, view_.DiscTitle());
    ir_.Pause(1500);
    ir_.SendCode(kDiscDone);
    return true;
}

void RecordingRun::EndOfPlayback() {
    ir_.SendCode(kMdStop);
    TrackDone_ = true;
}

void RecordingRun::PlaybackFailed() {
    PlaybackFailed_ = true;
}

void RecordingRun::WindowClosing() {
    AbortRequested_ = true;
    player_.Stop();
    TrackDone_ = true;
}

void RecordingRun::Timer1_Tick() {
    view_.SetPositionStatus(PositionText(player_.Duration(), player_.CurrentPosition()));
}

}  // namespace corvina::recorder
