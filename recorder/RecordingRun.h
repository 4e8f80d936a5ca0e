#pragma once

#include "desktop/Desktop.h"
#include "desktop/RunReports.h"
#include "desktop/Windowing.h"
#include "ir/modSonyIR.h"
#include "runtime/RunRecord.h"
#include "recorder/Player.h"
#include "recorder/PreFlight.h"
#include "recorder/Playlist.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvina::recorder {

// The parts of the recorder window that a recording reads and writes.
class RecorderView {
public:
    virtual ~RecorderView() = default;
    // cmdGo: "Go!" while idle, "Abort" while a run is under way.
    virtual std::string GoCaption() = 0;
    virtual void SetGoCaption(const std::string& caption) = 0;
    virtual void SetTrackStatus(const std::string& progress) = 0;  // lblStatus_track
    virtual std::string TrackName() = 0;                           // lblStatus_name
    virtual void SetTrackName(const std::string& name) = 0;
    virtual void SetPositionStatus(const std::string& position) = 0;  // lblStatus_pos
    virtual std::string PlaylistText() = 0;  // txtPlayList
    virtual std::string DiscTitle() = 0;     // txtDiscTitle
    // Timer1: while on, it ticks every second into RecordingRun::Timer1_Tick.
    // Switching on a running timer keeps its count.
    virtual void SetPositionTimer(bool on) = 0;
    // What the run does now, beside Go!: "Preparing the deck", "Titling
    // track 2", with a second line for codes that did not reach the deck;
    // at its end, how it ended.
    virtual void SetStage(const std::string& stage) = 0;
    // Abort was taken: Go! ("Abort") stays disabled until the run has ended.
    virtual void SetAbortTaken(bool taken) = 0;
    // The window shows, not minimized, and is the active one: the user sees
    // the run end there.
    virtual bool InView() = 0;
};

inline constexpr const char* kGoCaption = "Go!";
inline constexpr const char* kAbortCaption = "Abort";

// "--" for an unknown duration, else the share played as a whole percentage
// of at least two digits: "00%", "07%", "50%", "100%".
std::string PositionText(double duration, double position);

// Where a run is, for what the window says of it.
enum class Stage { Idle, Looking, Preparing, Recording, Titling, TitlingDisc };
// "Preparing the deck", "Recording track 2", "Titling track 2", "Titling the
// disc"; once Abort was taken, what is still done: "Stopping: titling track 2".
std::string StageText(Stage stage, std::size_t track, bool stopping);
// The same place as the end of a run names it for missed codes, and the tool
// tip for a closed window: "the deck's preparation", "track 2", "track 2
// (titling)", "the disc title".
std::string StagePlace(Stage stage, std::size_t track);

// What the run does at that stage, as other runs are told it while it
// holds the deck: "is recording track 3", "is titling the disc".
std::string StageDoing(Stage stage, std::size_t track);

// How a run ended, as the notification and the window tell it.
struct RecordingEnd {
    std::size_t tracks = 0;   // entries to record
    std::size_t recorded = 0; // tracks recorded and titled
    bool aborted = false;
    bool failed = false;      // an entry could not be played
    bool discTitled = false;
    std::string discTitle;    // as the deck got it
    int missed = 0;           // codes that did not reach the deck
};
// "Recording finished: 6 tracks, disc titled 'Mix 2026'", "Recording stopped
// after track 2", "...; 14 codes did not reach the deck".
std::string RecordingEndText(const RecordingEnd& end);

// The recording of a playlist to the MiniDisc deck, driven from the recorder
// window's Go!/Abort button. The run stays inside the click handling and keeps
// the user interface alive through the waits that handle events, so Abort,
// the player's notifications, the timer and the closing of the window all
// arrive nested inside it.
class RecordingRun {
public:
    // window: the hook on the recorder's window, which the run keeps until
    // it has returned when the window is closed during it; waitingChanged:
    // Go! is to follow Waiting().
    RecordingRun(ir::modSonyIR& ir, desktop::Services services, Player& player, RecorderView& view,
                 std::unique_ptr<desktop::WindowHook> window = nullptr, std::function<void()> waitingChanged = {});
    ~RecordingRun();
    RecordingRun(const RecordingRun&) = delete;
    RecordingRun& operator=(const RecordingRun&) = delete;

    // A click on cmdGo: starts a run, or, while one is under way, aborts it.
    void cmdGo_Click();
    // The window is being closed. During a run it is hidden and kept until
    // the run has returned, the close acts as Abort and ends the wait for the
    // track under way, which is then finished as after an Abort; true then.
    // False when the close is to go on.
    bool WindowClosing();
    // Keeps Go! waiting until each of these windows, recorders closed during
    // their runs, is gone. Called once the window is made: from then on Go!
    // waits too, and the stage line says why, while another run of the
    // program holds the deck.
    void WaitFor(std::vector<std::unique_ptr<desktop::WindowHook>> finishing);
    bool Waiting() const { return outliving_.Waiting() || !deck_.Busy().empty(); }
    void Timer1_Tick();

    bool Running() { return view_.GoCaption() == kAbortCaption; }
    // Where the run's ends and closed windows are told; none when unset.
    void SetReports(desktop::RunReports* reports) { reports_ = reports; }
    // The run's flags, read by the tests only.
    bool TrackDone() const { return TrackDone_; }
    bool AbortRequested() const { return AbortRequested_; }

private:
    // Before anything is sent: every entry loaded paused and looked at, and
    // the user asked once if one cannot be played or the titles or tracks
    // will not fit the disc. False when the run is not to go on: the answer
    // was No, or the look was aborted.
    // toRecord: the entries to record, without those left out at the
    // user's word.
    // looked: what the look found of each of those.
    bool LookBeforeRecording(const std::vector<PlaylistEntry>& entries, std::vector<PlaylistEntry>& toRecord,
                             std::vector<EntryLook>& looked);
    void SetStage(Stage stage, std::size_t track = 0);
    // The stage line, the codes missed so far, and the closed window's tool
    // tip, as they stand.
    void ShowStage();
    bool PrepareDeck();
    bool RecordTrack(const PlaylistEntry& entry);
    bool TitleDisc();
    void NameTrack();
    // The deck's title of the file set last: its title tag, else its file
    // name without folder and extension, as the deck will get it.
    std::string TitleOfLoadedFile();
    // "Error with track: ", the entry as the playlist names it, and why.
    void ShowTrackError(const PlaylistEntry& entry);
    // The deck's title entry: three FUNCTION, the given MD pause or stop,
    // the name key, the title's characters (the view's text at that moment),
    // the name key again.
    // Returns the title as it was sent.
    std::string EnterTitle(std::int32_t halt, std::string (RecorderView::*title)());
    void EndOfPlayback();
    void PlaybackFailed();
    void DeckChanged();
    // The run is over: the deck is free again, and the window is told.
    void EndRun();

    ir::modSonyIR& ir_;
    desktop::Services services_;
    Player& player_;
    RecorderView& view_;
    bool TrackDone_ = false;
    bool AbortRequested_ = false;
    bool PlaybackFailed_ = false;
    bool Closing_ = false;
    Stage stage_ = Stage::Idle;
    std::size_t stageTrack_ = 0;
    std::string discTitleSent_;
    ir::SendSeries* series_ = nullptr;  // while codes go out
    desktop::RunReports* reports_ = nullptr;
    std::function<void()> waitingChanged_;
    desktop::OutlivingRun outliving_;
    runtime::DeckTurn deck_{[this] { DeckChanged(); }};
};

}  // namespace corvina::recorder
