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

    // Keeps Go! disabled until `other`, a recorder closed during its run, is
    // gone: two runs at once would interleave their codes at the deck.
    void WaitForRunOf(frmMdRecorder* other);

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
    bool waitingForOther_ = false;
};

// A fresh recorder window with its own player, for the tray menu's window
// slot, which shows it modeless and without an owner. closing is a recorder
// closed during its run and still finishing its track, or nullptr.
frmMdRecorder* MakeRecorder(ir::modSonyIR& ir, desktop::Services services, QWidget* closing);

}  // namespace corvina::recorder
