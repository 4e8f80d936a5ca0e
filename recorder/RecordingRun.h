#pragma once

#include "desktop/Desktop.h"
#include "ir/modSonyIR.h"
#include "recorder/Player.h"
#include "recorder/Playlist.h"

#include <cstdint>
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
};

inline constexpr const char* kGoCaption = "Go!";
inline constexpr const char* kAbortCaption = "Abort";

// "--" for an unknown duration, else the share played as a whole percentage
// of at least two digits: "00%", "07%", "50%", "100%".
std::string PositionText(double duration, double position);

// The recording of a playlist to the MiniDisc deck, driven from the recorder
// window's Go!/Abort button. The run stays inside the click handling and keeps
// the user interface alive through the waits that handle events, so Abort,
// the player's notifications, the timer and the closing of the window all
// arrive nested inside it.
class RecordingRun {
public:
    RecordingRun(ir::modSonyIR& ir, desktop::Services services, Player& player, RecorderView& view);
    ~RecordingRun();
    RecordingRun(const RecordingRun&) = delete;
    RecordingRun& operator=(const RecordingRun&) = delete;

    // A click on cmdGo: starts a run, or, while one is under way, aborts it.
    void cmdGo_Click();
    // The window is being closed: acts as Abort and ends the wait for the
    // track under way, which is then finished as after an Abort.
    void WindowClosing();
    void Timer1_Tick();

    bool Running() { return view_.GoCaption() == kAbortCaption; }
    bool TrackDone() const { return TrackDone_; }
    bool AbortRequested() const { return AbortRequested_; }

private:
    // Before anything is sent: every entry loaded paused and looked at, and
    // the user asked once if one cannot be played or the titles or tracks
    // will not fit the disc. False when the run is not to go on: the answer
    // was No, or the look was aborted.
    bool LookBeforeRecording(const std::vector<PlaylistEntry>& entries);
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
    void EnterTitle(std::int32_t halt, std::string (RecorderView::*title)());
    void EndOfPlayback();
    void PlaybackFailed();

    ir::modSonyIR& ir_;
    desktop::Services services_;
    Player& player_;
    RecorderView& view_;
    bool TrackDone_ = false;
    bool AbortRequested_ = false;
    bool PlaybackFailed_ = false;
};

}  // namespace corvina::recorder
