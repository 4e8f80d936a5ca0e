#pragma once

#include "desktop/Desktop.h"
#include "desktop/qt/QtWindowing.h"
#include "ir/modSonyIR.h"
#include "recorder/Player.h"
#include "recorder/RecordingRun.h"

#include <QWidget>

#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace corvina::recorder {

// The recorder window: choose a playlist, type a disc title, start or abort a
// recording and follow it. Fixed size, controls at their design places. It
// deletes itself when closed; closed during a run, it hides at once, aborts
// the run and goes only once the run has returned.
class frmMdRecorder final : public QWidget, private RecorderView {
public:
    frmMdRecorder(ir::modSonyIR& ir, desktop::Services services, std::unique_ptr<Player> player);
    ~frmMdRecorder() override;

    RecordingRun& run() { return run_; }
    // Where the run's end is told when the window is not in view.
    void SetReports(desktop::RunReports* reports) { run_.SetReports(reports); }

    // Keeps Go! disabled until each of these windows, recorders closed during
    // their runs, is gone.
    void WaitFor(const std::vector<QWidget*>& finishing) { run_.WaitFor(desktop::QtWindowHooks(finishing, this)); }

protected:
    void closeEvent(QCloseEvent* event) override;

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

    QLineEdit* txtPlayList;
    QPushButton* cmdBrowse;
    QPushButton* cmdGo;
    QLabel* lblDiscTitle;
    QLineEdit* txtDiscTitle;
    QGroupBox* frmRecordingStatus;
    QLabel* lblStatusTrack;
    QLabel* lblStatusName;
    QLabel* lblStatusPosition;
    QLabel* lblStatus_track;
    QLabel* lblStatus_name;
    QLabel* lblStatus_pos;
    QLabel* lblStage;
    QTimer* Timer1;
    bool abortTaken_ = false;

    desktop::Services services_;
    std::unique_ptr<Player> MediaPlayer1_;
    RecordingRun run_;
};

// A fresh recorder window with its own player, for the tray menu's window
// slot, which shows it modeless and without an owner. Its Go! waits until
// every recorder closed before it (finishing) has gone.
frmMdRecorder* MakeRecorder(ir::modSonyIR& ir, desktop::Services services, const std::vector<QWidget*>& finishing,
                            desktop::RunReports* reports = nullptr);

}  // namespace corvina::recorder
