#include "recorder/RecordingRun.h"

#include "desktop/Waiting.h"
#include "ir/DeviceCodes.h"
#include "ir/TextCodes.h"
#include "recorder/Playlist.h"
#include "recorder/PreFlight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvina::recorder {

using namespace corvina::ir;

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
    // A port that cannot be opened is reported once and nothing starts;
    // Abort or closing the window while it is tried starts nothing either.
    // Then the look at the entries, which may ask the user.
    if (ir_.CanOpenPort([this] { return AbortRequested_; }) != true || AbortRequested_ ||
        !LookBeforeRecording(*entries)) {
        view_.SetGoCaption(kGoCaption);
        return;
    }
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

bool RecordingRun::LookBeforeRecording(const std::vector<PlaylistEntry>& entries) {
    services_.pointer.BeginBusy();
    std::vector<EntryLook> looks;
    looks.reserve(entries.size());
    for (const PlaylistEntry& entry : entries) {
        // Abort, or the closing of the window, arrives here.
        services_.events.ProcessPendingEvents();
        if (AbortRequested_) break;
        player_.SetFileName(entry.path);
        EntryLook look{entry.path, player_.Duration(), {}, {}};
        if (look.duration == 0) look.error = player_.ErrorDescription();
        look.title = TitleOfLoadedFile();
        looks.push_back(std::move(look));
    }
    services_.events.ProcessPendingEvents();
    services_.pointer.EndBusy();
    if (AbortRequested_) return false;
    const std::string question = PreFlightQuestion(looks, ir::DeckText(view_.DiscTitle()));
    return question.empty() || services_.messages.AskYesNo(question);
}

bool RecordingRun::PrepareDeck() {
    ir_.SendCode(kSystemOff);
    ir_.Pause(7000);
    ir_.SendCode(kPower);
    ir_.SendCode(kTunerBand);
    ir_.SendCode(kFunction);
    ir_.SendCode(kFunction);
    return true;
}

std::string RecordingRun::TitleOfLoadedFile() {
    const auto tag = player_.MediaInfoString(Player::kTitleInfo);
    std::string title = tag ? ir::DeckText(*tag) : std::string();
    if (title.empty()) title = ir::DeckText(GetBaseName(player_.FileName()));
    return title;
}

void RecordingRun::NameTrack() {
    view_.SetTrackName(TitleOfLoadedFile());
}

bool RecordingRun::RecordTrack(const PlaylistEntry& entry) {
    ir_.SendCode(kMdRecord);
    player_.SetFileName(entry.path);
    ir_.Pause(2000);
    NameTrack();
    // Aborted while the file loaded, which may have stopped it from loading:
    // no fault of the file. The track is closed and titled as after an abort
    // while it plays, without playing.
    if (!AbortRequested_ && player_.Duration() == 0) {
        ShowTrackError(entry);
        return false;
    }

    TrackDone_ = false;
    PlaybackFailed_ = false;
    ir_.SendCode(kMdPause);
    view_.SetPositionTimer(true);
    if (!AbortRequested_) player_.Play();
    // Every flag is set by a handler that runs inside this wait.
    desktop::HandleEventsUntil(
        services_.clock, services_.events, [this] { return TrackDone_ || AbortRequested_ || PlaybackFailed_; },
        desktop::kNoEnd, kTrackWaitSeconds);
    view_.SetPositionTimer(false);

    // The deck's recording of the track is closed and titled even when
    // playback broke off, so that it is not left recording.
    EnterTitle(kMdPause, &RecorderView::TrackName);
    ir_.SendCode(kMdStop);
    ir_.Pause(1500);
    ir_.SendCode(kFunction);
    ir_.Pause(3000);

    if (PlaybackFailed_) {
        ShowTrackError(entry);
        return false;
    }
    return true;
}

void RecordingRun::ShowTrackError(const PlaylistEntry& entry) {
    services_.messages.ShowMessage("Error with track: " + entry.line + ": " + player_.ErrorDescription());
}

void RecordingRun::EnterTitle(std::int32_t halt, std::string (RecorderView::*title)()) {
    for (int i = 0; i < 3; ++i) ir_.SendCode(kFunction);
    ir_.SendCode(halt);
    ir_.Pause(1000);
    ir_.SendCode(kTitleEntry);
    ir_.Pause(2000);
    // Read only now: the user may edit it until this moment.
    ir_.SendText((view_.*title)());
    ir_.SendCode(kTitleEntry);
}

bool RecordingRun::TitleDisc() {
    EnterTitle(kMdStop, &RecorderView::DiscTitle);
    ir_.Pause(1500);
    ir_.SendCode(kMdEject);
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
