#pragma once

#include "desktop/Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "ir/modSonyIR.h"
#include "recorder/Player.h"
#include "recorder/RecordingRun.h"

#include <memory>
#include <vector>

namespace corvina::recorder {

// The recorder window on Win32: choose a playlist, type a disc title, start
// or abort a recording and follow it. Fixed size, controls at their design
// places in twips. It owns itself and goes when closed; closed during a run,
// it hides at once, aborts the run and goes only once the run has returned.
class Win32Recorder final : public desktop::Win32Window, private RecorderView {
public:
    Win32Recorder(ir::modSonyIR& ir, desktop::Services services, std::unique_ptr<Player> player);

    // Keeps Go! disabled until each of these windows, recorders closed during
    // their runs, is gone.
    void WaitFor(const std::vector<desktop::Win32Window*>& finishing) {
        run_.WaitFor(desktop::Win32WindowHooks(finishing, this));
    }
    // Where the run's end is told when the window is not in view.
    void SetReports(desktop::RunReports* reports) { run_.SetReports(reports); }

    HWND txtPlayList = nullptr;
    HWND cmdBrowse = nullptr;
    HWND cmdGo = nullptr;
    HWND txtDiscTitle = nullptr;
    HWND lblStatus_track = nullptr;
    HWND lblStatus_name = nullptr;
    HWND lblStatus_pos = nullptr;
    HWND lblStage = nullptr;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void cmdBrowse_Click();
    void cmdGo_Click();
    void UpdateGo();

    std::string GoCaption() override;
    void SetGoCaption(const std::string& caption) override;
    void SetTrackStatus(const std::string& progress) override;
    std::string TrackName() override;
    void SetTrackName(const std::string& name) override;
    void SetPositionStatus(const std::string& position) override;
    std::string PlaylistText() override;
    std::string DiscTitle() override;
    void SetPositionTimer(bool on) override;
    void SetStage(const std::string& stage) override;
    void SetAbortTaken(bool taken) override;
    bool InView() override;

    bool abortTaken_ = false;
    // In this order: the run listens to the player, the timer drives the run.
    std::unique_ptr<Player> MediaPlayer1_;
    RecordingRun run_;
    desktop::Win32Timer Timer1_{1000, [this] { run_.Timer1_Tick(); }};
};

// A fresh recorder window with its own player, for the tray menu's window
// slot. Its Go! waits until every recorder closed before it (finishing) has
// gone.
Win32Recorder* MakeWin32Recorder(ir::modSonyIR& ir, desktop::Services services, std::unique_ptr<Player> player,
                                 const std::vector<desktop::Win32Window*>& finishing,
                                 desktop::RunReports* reports = nullptr);

}  // namespace corvina::recorder
