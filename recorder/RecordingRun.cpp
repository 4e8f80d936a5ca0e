#include "recorder/RecordingRun.h"

#include "desktop/Waiting.h"
#include "ir/DeviceCodes.h"
#include "ir/TextCodes.h"
#include "recorder/Paths.h"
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

std::string StageText(Stage stage, std::size_t track, bool stopping) {
    const std::string n = std::to_string(track);
    switch (stage) {
    case Stage::Idle:
        return {};
    case Stage::Looking:
        return stopping ? "Stopping" : "Looking at the entries";
    case Stage::Preparing:
        return stopping ? "Stopping: preparing the deck" : "Preparing the deck";
    case Stage::Recording:
        // Cut short, the track is still closed and titled.
        return stopping ? "Stopping: titling track " + n : "Recording track " + n;
    case Stage::Titling:
        return (stopping ? "Stopping: titling track " : "Titling track ") + n;
    case Stage::TitlingDisc:
        return stopping ? "Stopping: titling the disc" : "Titling the disc";
    }
    return {};
}

std::string StagePlace(Stage stage, std::size_t track) {
    switch (stage) {
    case Stage::Idle:
    case Stage::Looking:
        return {};
    case Stage::Preparing:
        return "the deck's preparation";
    case Stage::Recording:
        return "track " + std::to_string(track);
    case Stage::Titling:
        return "track " + std::to_string(track) + " (titling)";
    case Stage::TitlingDisc:
        return "the disc title";
    }
    return {};
}

std::string StageDoing(Stage stage, std::size_t track) {
    switch (stage) {
    case Stage::Idle:
        return {};
    case Stage::Looking:
        return "is looking at the playlist";
    case Stage::Preparing:
        return "is preparing the deck";
    case Stage::Recording:
        return "is recording track " + std::to_string(track);
    case Stage::Titling:
        return "is titling track " + std::to_string(track);
    case Stage::TitlingDisc:
        return "is titling the disc";
    }
    return {};
}

std::string RecordingEndText(const RecordingEnd& end) {
    std::string text;
    if (!end.aborted && !end.failed && end.recorded == end.tracks) {
        text = "Recording finished: " + std::to_string(end.tracks) + (end.tracks == 1 ? " track" : " tracks");
    } else {
        text = end.failed ? "Recording stopped by an error " : "Recording stopped ";
        text += end.recorded == 0 ? "before the first track" : "after track " + std::to_string(end.recorded);
    }
    if (end.discTitled && !end.discTitle.empty()) text += ", disc titled '" + end.discTitle + "'";
    if (end.missed > 0) text += "; " + ir::MissedCodesText(end.missed);
    return text;
}

RecordingRun::RecordingRun(ir::modSonyIR& ir, desktop::Services services, Player& player, RecorderView& view,
                           std::unique_ptr<desktop::WindowHook> window, std::function<void()> waitingChanged)
    : ir_(ir), services_(services), player_(player), view_(view), waitingChanged_(waitingChanged),
      outliving_(std::move(window), std::move(waitingChanged)) {
    player_.SetNotifications({[this] { EndOfPlayback(); }, [this] { PlaybackFailed(); }});
}

RecordingRun::~RecordingRun() {
    player_.SetNotifications({});
}

void RecordingRun::WaitFor(std::vector<std::unique_ptr<desktop::WindowHook>> finishing) {
    deck_.Watch();
    outliving_.WaitFor(std::move(finishing));
}

void RecordingRun::DeckChanged() {
    // The line beside Go! says what holds the deck, and is cleared after.
    if (!Running()) view_.SetStage(deck_.Busy());
    if (waitingChanged_) waitingChanged_();
}

void RecordingRun::EndRun() {
    deck_.claim().Release();
    outliving_.RunEnded();
}

void RecordingRun::cmdGo_Click() {
    AbortRequested_ = false;
    if (view_.GoCaption() == kAbortCaption) {
        // The run under way sees the flag at its next test.
        AbortRequested_ = true;
        player_.Stop();
        view_.SetAbortTaken(true);
        ShowStage();
        return;
    }

    const auto entries = ReadPlaylist(view_.PlaylistText(), services_.messages);
    if (!entries) return;  // already reported, naming the file
    if (entries->empty()) {
        services_.messages.ShowMessage("No tracks");
        return;
    }

    if (!deck_.Busy().empty()) return;  // Go! waits meanwhile
    if (const auto& claim = deck_.Claim(runtime::RunName::Part("recorder"), "is looking at the playlist"); !claim) {
        // Another program's run: this program's own make Go! wait beforehand.
        services_.messages.ShowMessage(claim.RefusalMessage(), desktop::MessageKind::Information);
        return;
    }

    Closing_ = false;
    view_.SetGoCaption(kAbortCaption);
    // A port that cannot be opened is reported once and nothing starts;
    // Abort or closing the window while it is tried starts nothing either.
    // Then the look at the entries, which may ask the user.
    std::vector<PlaylistEntry> toRecord;
    std::vector<EntryLook> looked;
    if (ir_.CanOpenPort([this] { return AbortRequested_; }) != true || AbortRequested_ ||
        !LookBeforeRecording(*entries, toRecord, looked)) {
        SetStage(Stage::Idle);
        view_.SetAbortTaken(false);
        view_.SetGoCaption(kGoCaption);
        if (reports_) reports_->Ended(this, {}, true);
        EndRun();
        return;
    }
    const std::size_t count = toRecord.size();
    RecordingEnd end;
    end.tracks = count;
    {
        // A port lost on the way is shown once; the codes lost after it
        // are counted on the stage line and told at the end.
        ir::SendSeries series(ir_);
        series.OnMissed = [this] { ShowStage(); };
        series_ = &series;
        SetStage(Stage::Preparing);
        bool ok = PrepareDeck();
        for (std::size_t i = 0; ok && i < count; ++i) {
            if (AbortRequested_) break;
            // The fields name the track the stage line names, from its start.
            view_.SetTrackStatus(std::to_string(i + 1) + " of " + std::to_string(count));
            view_.SetTrackName(looked[i].title);
            view_.SetPositionStatus(PositionText(looked[i].duration, 0));
            SetStage(Stage::Recording, i + 1);
            ok = RecordTrack(toRecord[i]);
            if (ok) end.recorded = i + 1;
        }
        // An Abort while the disc is titled comes too late to cut anything.
        end.aborted = AbortRequested_;
        if (ok && end.recorded == count) {
            SetStage(Stage::TitlingDisc);
            ok = TitleDisc();
            end.discTitled = ok;
            end.discTitle = discTitleSent_;
        }
        end.failed = !ok;
        if (!ok) services_.messages.ShowMessage("Error encountered! aborting record.");
        series_ = nullptr;
        end.missed = series.Missed();
        const std::string missed = ir::MissedCodesMessage(series);
        if (!missed.empty()) services_.messages.ShowMessage(missed, desktop::MessageKind::Warning);
    }
    const std::string outcome = RecordingEndText(end);
    stage_ = Stage::Idle;
    view_.SetStage(outcome);
    view_.SetAbortTaken(false);
    view_.SetGoCaption(kGoCaption);
    // Told beyond the window unless the user saw it end there.
    if (reports_) reports_->Ended(this, outcome, !Closing_ && view_.InView());
    // A window closed during the run goes now.
    EndRun();
}

void RecordingRun::SetStage(Stage stage, std::size_t track) {
    stage_ = stage;
    stageTrack_ = track;
    if (const std::string doing = StageDoing(stage, track); !doing.empty()) deck_.claim().Describe(doing);
    ShowStage();
}

void RecordingRun::ShowStage() {
    if (series_) series_->SetPlace(StagePlace(stage_, stageTrack_));
    std::string text = StageText(stage_, stageTrack_, AbortRequested_);
    if (series_ && series_->Missed() > 0) text += "\n" + ir::MissedCodesText(series_->Missed());
    view_.SetStage(text);
    if (Closing_ && reports_) {
        const std::string place = StagePlace(stage_, stageTrack_);
        reports_->Finishing(this, "finishing the recording" + (place.empty() ? "" : ", " + place));
    }
}

bool RecordingRun::LookBeforeRecording(const std::vector<PlaylistEntry>& entries,
                                       std::vector<PlaylistEntry>& toRecord, std::vector<EntryLook>& looked) {
    SetStage(Stage::Looking);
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
    const PreFlight found = LookAtEntries(looks, ir::DeckText(view_.DiscTitle()));
    if (found.nothingToRecord) {
        services_.messages.ShowMessage(found.question);
        return false;
    }
    if (!found.question.empty() && !services_.messages.AskYesNo(found.question)) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!found.leavesOut || (looks[i].duration > 0 && std::isfinite(looks[i].duration))) {
            toRecord.push_back(entries[i]);
            looked.push_back(looks[i]);
        }
    return true;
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
    SetStage(Stage::Titling, stageTrack_);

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

std::string RecordingRun::EnterTitle(std::int32_t halt, std::string (RecorderView::*title)()) {
    for (int i = 0; i < 3; ++i) ir_.SendCode(kFunction);
    ir_.SendCode(halt);
    ir_.Pause(1000);
    ir_.SendCode(kTitleEntry);
    ir_.Pause(2000);
    // Read only now: the user may edit it until this moment.
    const std::string text = (view_.*title)();
    ir_.SendText(text);
    ir_.SendCode(kTitleEntry);
    return ir::DeckText(text);
}

bool RecordingRun::TitleDisc() {
    discTitleSent_ = EnterTitle(kMdStop, &RecorderView::DiscTitle);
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

bool RecordingRun::WindowClosing() {
    if (!outliving_.KeepUntilRunEnds(Running())) return false;
    AbortRequested_ = true;
    player_.Stop();
    TrackDone_ = true;
    Closing_ = true;
    ShowStage();
    return true;
}

void RecordingRun::Timer1_Tick() {
    view_.SetPositionStatus(PositionText(player_.Duration(), player_.CurrentPosition()));
}

}  // namespace corvina::recorder
