#pragma once

#include "desktop/Desktop.h"
#include "ir/modSonyIR.h"
#include "recorder/Player.h"
#include "recorder/RecordingRun.h"

#include <QWidget>

#include <memory>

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void cmdBrowse_Click();
    void cmdGo_Click();

    std::string GoCaption() override;
    void SetGoCaption(const std::string& caption) override;
    void SetTrackStatus(const std::string& progress) override;
    std::string TrackName() override;
    void SetTrackName(const std::string& name) override;
    void SetPositionStatus(const std::string& position) override;
    std::string PlaylistText() override;
    std::string DiscTitle() override;
    void SetPositionTimer(bool on) override;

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
    QTimer* Timer1;

    std::unique_ptr<Player> MediaPlayer1_;
    RecordingRun run_;
    bool closePending_ = false;
};

// Opens the recorder window for the tray menu, modeless and without owner:
// brings an open one forward, or else makes a fresh one with its own player.
// Returns the window shown.
frmMdRecorder* ShowRecorder(ir::modSonyIR& ir, desktop::Services services);

}  // namespace corvina::recorder
