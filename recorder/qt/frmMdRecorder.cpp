/*
 * Builds the recorder window from the design's layout and connects it to the recording run. Clicks
 * on Go!, ticks of the position timer and requests to close go to run_, which answers through the
 * RecorderView overrides: these read the text boxes and write the status labels, the stage text
 * and the button's caption. Whether Go! can be pressed is decided in one place, UpdateGo. The
 * window and the run share one player, which the window owns and prepares just before a run
 * starts.
 */
#include "recorder/qt/frmMdRecorder.h"

#include "assets/qt/Pictures.h"
#include "desktop/Twips.h"
#include "recorder/qt/MediaPlayer1.h"
#include "recorder/RecorderLayout.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace corvina::recorder {

namespace {

using desktop::TwipsToPixels;

// Position and size are converted separately, so a right or bottom edge is the sum of two
// converted values, not the conversion of the design's own edge.
QRect Place(const TwipsRect& r) {
    return QRect(TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width), TwipsToPixels(r.height));
}

// The parent owns the control and deletes it, so the returned pointer must not be deleted by its
// holder.
template <typename Control>
Control* Make(QWidget* parent, const char* name, QRect place) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(place);
    return control;
}

// Plain text keeps a track name such as "<b>One" as it is written instead of having Qt take it for
// markup.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QRect place, bool bold = false) {
    auto* label = Make<QLabel>(parent, name, place);
    label->setTextFormat(Qt::PlainText);
    label->setText(caption);
    if (bold) {
        // Only the weight is set here; the rest follows the window's font.
        QFont font;
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The design's 8.25 point type in the desktop's own family, narrowed where
// that family runs wider than the design's, so that the longest caption ends
// clearly before the value beside it: further off than words are apart, or
// caption and value read as one ("position:51%").
QFont DesignFont(QFont font) {
    // The size has to be set before anything is measured. The check below refers to this same font
    // and builds new metrics at each call, so it sees every change of stretch.
    font.setPointSizeF(8.25);
    const auto fits = [&font] {
        const QFontMetrics metrics(font);
        return CaptionClearsValue(metrics.horizontalAdvance(kLongestCaption), metrics.horizontalAdvance("  "),
                                  TwipsToPixels(kCaptionRoomTwips));
    };
    // Widths do not shrink in proportion to the stretch (hinting), so
    // narrower in steps until it fits.
    for (int stretch = 99; stretch >= 75 && !fits(); --stretch) font.setStretch(stretch);
    // If the type first fits at 97, the loop has set 99, 98 and 97 and leaves it there. If it
    // never fits, it stays at 75 and is used all the same.
    return font;
}

}  // namespace

// Members are initialised in the order the header declares them, not in the order written here.
// The group box must stay declared before the labels placed in it, and the player before run_,
// which takes a reference to it.
frmMdRecorder::frmMdRecorder(ir::modSonyIR& ir, desktop::Services services, std::unique_ptr<Player> player)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      txtPlayList(Make<QLineEdit>(this, "txtPlayList", Place(kDesignLayout.playList))),
      cmdBrowse(Make<QPushButton>(this, "cmdBrowse", Place(kDesignLayout.browse))),
      cmdGo(Make<QPushButton>(this, "cmdGo", Place(kDesignLayout.go))),
      lblDiscTitle(MakeLabel(this, "lblDiscTitle", "&Disc title:", Place(kDesignLayout.discTitleCaption))),
      txtDiscTitle(Make<QLineEdit>(this, "txtDiscTitle", Place(kDesignLayout.discTitle))),
      frmRecordingStatus(Make<QGroupBox>(this, "frmRecordingStatus", Place(kDesignLayout.status))),
      lblStatusTrack(MakeLabel(frmRecordingStatus, "lblStatusTrack", kDesignLayout.track.caption,
                               Place(kDesignLayout.track.captionPlace))),
      lblStatusName(MakeLabel(frmRecordingStatus, "lblStatusName", kDesignLayout.trackName.caption,
                              Place(kDesignLayout.trackName.captionPlace))),
      lblStatusPosition(MakeLabel(frmRecordingStatus, "lblStatusPosition", kDesignLayout.trackPosition.caption,
                                  Place(kDesignLayout.trackPosition.captionPlace))),
      lblStatus_track(
          MakeLabel(frmRecordingStatus, "lblStatus_track", "", Place(kDesignLayout.track.valuePlace), true)),
      lblStatus_name(
          MakeLabel(frmRecordingStatus, "lblStatus_name", "", Place(kDesignLayout.trackName.valuePlace), true)),
      lblStatus_pos(
          MakeLabel(frmRecordingStatus, "lblStatus_pos", "", Place(kDesignLayout.trackPosition.valuePlace), true)),
      lblStage(MakeLabel(this, "lblStage", "", Place(kDesignLayout.stage))),
      Timer1(new QTimer(this)),
      services_(services),
      MediaPlayer1_(std::move(player)),
      run_(ir, services, *MediaPlayer1_, *this, std::make_unique<desktop::QtWindowHook>(*this), [this] { UpdateGo(); }) {
    // Qt deletes the window after an accepted close, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("MD Recorder");
    setFont(DesignFont(font()));
    setWindowIcon(assets::MiniDiscIcon());
    setFixedSize(TwipsToPixels(kDesignClientWidth), TwipsToPixels(kDesignClientHeight));

    cmdBrowse->setText("B&rowse...");
    // Alt+D takes the focus to the disc title.
    lblDiscTitle->setBuddy(txtDiscTitle);
    cmdGo->setText(kGoCaption);
    // The playlist box starts empty, and UpdateGo first runs when something changes.
    cmdGo->setEnabled(false);
    frmRecordingStatus->setTitle("Recording Status");
    lblStage->setWordWrap(true);
    lblStage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);

    setTabOrder(txtPlayList, cmdBrowse);
    setTabOrder(cmdBrowse, cmdGo);
    setTabOrder(cmdGo, txtDiscTitle);
    txtPlayList->setFocus();

    // textChanged also fires for setText, so a file chosen with Browse enables Go! just as typing
    // does.
    connect(txtPlayList, &QLineEdit::textChanged, this, [this] { UpdateGo(); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdGo, &QPushButton::clicked, this, [this] { cmdGo_Click(); });
    // Go! is the window's default button.
    for (QLineEdit* box : {txtPlayList, txtDiscTitle})
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (cmdGo->isEnabled()) cmdGo->click();
        });
    connect(Timer1, &QTimer::timeout, this, [this] { run_.Timer1_Tick(); });
}

// Members are destroyed in reverse order, run_ before the player it refers to. The child controls
// go later still, in QWidget's destructor.
frmMdRecorder::~frmMdRecorder() = default;

// A cancelled dialog returns an empty string, and the path already in the box is kept.
void frmMdRecorder::cmdBrowse_Click() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, "Open playlist", QString(), "Winamp playlist files (*.m3u *.m3u8)");
    if (!chosen.isEmpty()) txtPlayList->setText(chosen);
}

void frmMdRecorder::cmdGo_Click() {
    // The player is readied only now that a run needs it; without it the
    // run cannot start, and the rest of the program is not concerned.
    if (!run_.Running()) {
        // An empty string means the player is ready; any other text is the reason it is not, and
        // is shown to the user as it stands.
        if (const std::string why = MediaPlayer1_->Prepare(); !why.empty()) {
            services_.messages.ShowMessage(why);
            return;
        }
    }
    run_.cmdGo_Click();
}

// Has to be called after any of the three conditions changes. A running recording is not among
// them, so Go! can still be pressed during a run.
void frmMdRecorder::UpdateGo() {
    cmdGo->setEnabled(!txtPlayList->text().isEmpty() && !run_.Waiting() && !abortTaken_);
}

// An ignored event also holds back the deletion on close, so the window object outlives the
// request while the run still needs it.
void frmMdRecorder::closeEvent(QCloseEvent* event) {
    if (run_.WindowClosing())
        event->ignore();
    else
        event->accept();
}

// The widgets themselves hold these texts: what the run reads back is what was last set. Strings
// cross to and from Qt as UTF-8.
std::string frmMdRecorder::GoCaption() { return cmdGo->text().toStdString(); }
void frmMdRecorder::SetGoCaption(const std::string& caption) { cmdGo->setText(QString::fromStdString(caption)); }
void frmMdRecorder::SetTrackStatus(const std::string& progress) {
    lblStatus_track->setText(QString::fromStdString(progress));
}
std::string frmMdRecorder::TrackName() { return lblStatus_name->text().toStdString(); }
void frmMdRecorder::SetTrackName(const std::string& name) { lblStatus_name->setText(QString::fromStdString(name)); }
void frmMdRecorder::SetPositionStatus(const std::string& position) {
    lblStatus_pos->setText(QString::fromStdString(position));
}
std::string frmMdRecorder::PlaylistText() { return txtPlayList->text().toStdString(); }
std::string frmMdRecorder::DiscTitle() { return txtDiscTitle->text().toStdString(); }

// Starting an active QTimer would begin its interval again. Switched on at 0 ms and again at 600
// ms, it still ticks at 1000 ms, not 1600 ms.
void frmMdRecorder::SetPositionTimer(bool on) {
    if (!on) Timer1->stop();
    else if (!Timer1->isActive()) Timer1->start();
}

void frmMdRecorder::SetStage(const std::string& stage) { lblStage->setText(QString::fromStdString(stage)); }

// The flag is stored first because UpdateGo reads it; Go! stays disabled until the run passes
// false.
void frmMdRecorder::SetAbortTaken(bool taken) {
    abortTaken_ = taken;
    UpdateGo();
}

// The namespace must be named: plain InView would find this member, which takes no argument.
bool frmMdRecorder::InView() { return desktop::InView(*this); }

// Returns the window not yet shown, without a parent and with its player still unprepared. Waiting
// is set up before the caller gets the window, so Go! cannot be pressed ahead of it.
frmMdRecorder* MakeRecorder(ir::modSonyIR& ir, desktop::Services services, const std::vector<QWidget*>& finishing,
                            desktop::RunReports* reports) {
    auto* fresh = new frmMdRecorder(ir, services, std::make_unique<MediaPlayer1>());
    fresh->SetReports(reports);
    fresh->WaitFor(finishing);
    return fresh;
}

}  // namespace corvina::recorder
