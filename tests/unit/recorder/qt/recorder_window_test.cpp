/*
 * Drives the recorder window through its real Qt widgets, with scripted time and a fake line that
 * records the codes sent. A click on Go! runs a whole recording before it returns, so a test
 * queues what happens meanwhile beforehand, with clock.At for a moment or AfterLines for a count
 * of codes, and checks the outcome afterwards. A window closed during a run is hidden first and
 * deleted later, so tests hold it in a QPointer and force the pending deletion with
 * sendPostedEvents. Two tests use the real MediaPlayer1, whose loading takes real time. The last
 * two check how recorder windows are made and replaced.
 */
#include "desktop/qt/QtWindowing.h"
#include "tests/support/ScriptedClock.h"
#include "ir/modSonyIR.h"
#include "recorder/qt/MediaPlayer1.h"
#include "recorder/qt/frmMdRecorder.h"
#include "tests/support/FakePlayer.h"
#include "tests/support/FakeComm.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace corvina;
using corvina::testing::MessageRecorder;
using corvina::testing::PointerRecorder;
using corvina::testing::ScriptedClock;
using recorder::frmMdRecorder;
using corvina::testing::FakePlayer;
using recorder::MediaPlayer1;

// Scripted time that also runs the Qt events waiting, so that a run through
// the window takes no real time and actions scheduled with At can use it.
class ScriptedQtEvents final : public desktop::Events {
public:
    // Keeps a reference only, so the clock must outlive this object; the fixture declares it first
    // for that reason.
    explicit ScriptedQtEvents(ScriptedClock& clock) : clock_(clock) {}
    void ProcessPendingEvents() override {
        // Qt goes first, so that clicks and deletions already queued are handled before the clock
        // runs its own actions. This call returns once nothing is pending and does not wait.
        QCoreApplication::processEvents();
        clock_.ProcessPendingEvents();
    }
    // Only the clock is given maxSeconds; Qt gets one pass that does not block. A QTimer therefore
    // fires during a scripted wait only if enough real time has gone by, which is why the progress
    // test adds a real wait for Timer1.
    void WaitForEvents(double maxSeconds) override {
        QCoreApplication::processEvents();
        clock_.WaitForEvents(maxSeconds);
    }

private:
    ScriptedClock& clock_;
};

// Each test gets a fresh window with a fake player, built but not yet shown. The codes of every
// window made with the fixture's ir and services land in the same comm, so a test that runs
// several windows in turn has to clear comm.writes between them.
class RecorderWindowTest : public ::testing::Test {
protected:
    RecorderWindowTest() {
        auto fake = std::make_unique<FakePlayer>(clock);
        // The raw pointer is taken before the move, since the window owns the player from then on.
        // It lets a test add files and read calls, but only while the window lives.
        player = fake.get();
        window = new frmMdRecorder(ir, services, std::move(fake));
    }
    // The QPointer is null if the window has already deleted itself after a close, and deleting
    // null does nothing. This runs before the members are destroyed, so the window goes while ir
    // and services still exist.
    ~RecorderWindowTest() override { delete window.data(); }

    // Finds a control by its object name, so renaming one in the window breaks the tests here. A
    // missing control is recorded as a failure but does not end the test: null is returned, and a
    // test that wants to stop there needs its own ASSERT.
    template <typename T>
    T* Control(const char* name) {
        T* control = window->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    std::string Write(const std::string& name, const std::string& bytes) { return dir.Write(name, bytes); }
    // A recorder window of its own with the real player, playing silently,
    // the playlist in its box.
    frmMdRecorder* ShowWithRealPlayer(const std::string& playlist) {
        MediaPlayer1::Options silent;
        silent.audioOutput = "null";
        // The window has no parent and does not replace the fixture's: the caller either deletes
        // it or closes it and lets the deferred deletion run. Setting the text also enables Go!,
        // so it can be clicked straight away.
        auto* real = new frmMdRecorder(ir, services, std::make_unique<MediaPlayer1>(silent));
        real->show();
        real->findChild<QLineEdit*>("txtPlayList")->setText(QString::fromStdString(playlist));
        return real;
    }
    static void Screenshot(QWidget* widget, const char* name) {
        // The directory macro must be a string literal, because it is joined with "/" at compile
        // time below. An existing directory is no error here.
        std::filesystem::create_directories(CORVINA_SCREENSHOT_DIR);
        EXPECT_TRUE(widget->grab().save(QString(CORVINA_SCREENSHOT_DIR "/") + name));
    }

    corvina::testing::TempDir dir{"window"};
    // The order of these members matters: each is built from ones above it, and they are destroyed
    // in reverse. Scripted time starts at 1000 and At takes absolute times, so At(1060, ...) acts
    // 60 scripted seconds after the start.
    ScriptedClock clock{1000.0};
    ScriptedQtEvents events{clock};
    PointerRecorder pointer;
    MessageRecorder messages{&clock, &pointer};
    desktop::Services services{clock, events, pointer, messages};
    corvina::testing::FakeComm comm{&clock};
    ir::modSonyIR ir{services, comm};
    FakePlayer* player = nullptr;
    QPointer<frmMdRecorder> window;
};

TEST_F(RecorderWindowTest, OpensAtItsDesignPlacesInTheLoadState) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "MD Recorder");
    EXPECT_EQ(window->minimumSize(), QSize(312, 213));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->maximumSize(), QSize(312, 213));
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->windowIcon().isNull());
    // value(0) gives an invalid size for an icon without sizes, so the check then fails instead of
    // reading past the end of the list.
    EXPECT_EQ(window->windowIcon().availableSizes().value(0), QSize(16, 16));

    // Twips at 15 to the pixel; the status labels inside the frame.
    const std::vector<std::pair<const char*, QRect>> places = {
        {"txtPlayList", {8, 8, 225, 19}},      {"cmdBrowse", {240, 8, 65, 17}},
        {"cmdGo", {200, 40, 105, 25}},         {"lblDiscTitle", {8, 80, 57, 17}},
        {"txtDiscTitle", {64, 80, 233, 19}},   {"frmRecordingStatus", {8, 104, 297, 105}},
        {"lblStatusTrack", {8, 24, 121, 17}},  {"lblStatusName", {8, 48, 121, 17}},
        {"lblStatusPosition", {8, 72, 121, 17}}, {"lblStatus_track", {120, 24, 121, 17}},
        {"lblStatus_name", {120, 48, 121, 17}},  {"lblStatus_pos", {120, 72, 121, 17}},
    };
    for (const auto& [name, place] : places) {
        // geometry() is relative to the parent widget. lblStatusTrack at (8, 24) in a frame at (8,
        // 104) is thus at (16, 128) in the window.
        auto* control = Control<QWidget>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), place) << name;
    }
    EXPECT_EQ(Control<QPushButton>("cmdBrowse")->text(), "B&rowse...");
    EXPECT_EQ(Control<QPushButton>("cmdGo")->text(), "Go!");
    EXPECT_FALSE(Control<QPushButton>("cmdGo")->isEnabled());
    EXPECT_EQ(Control<QGroupBox>("frmRecordingStatus")->title(), "Recording Status");
    EXPECT_EQ(Control<QLabel>("lblStatusPosition")->text(), "Current track position:");
    for (const char* name : {"lblStatus_track", "lblStatus_name", "lblStatus_pos"}) {
        EXPECT_TRUE(Control<QLabel>(name)->text().isEmpty()) << name;
        EXPECT_TRUE(Control<QLabel>(name)->font().bold()) << name;
    }
    EXPECT_FALSE(Control<QLabel>("lblStatusTrack")->font().bold());
    EXPECT_TRUE(Control<QLineEdit>("txtPlayList")->text().isEmpty());
    EXPECT_TRUE(Control<QLineEdit>("txtDiscTitle")->text().isEmpty());
    auto* timer = window->findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_FALSE(timer->isActive());

    // Tab order, starting in the playlist box.
    EXPECT_EQ(window->focusWidget(), Control<QWidget>("txtPlayList"));
    std::vector<QString> order;
    // The focus chain is a ring of all the window's widgets, labels included, so the inner loop
    // skips those that Tab does not stop at. It ends because the playlist box itself is a tab
    // stop. Go! is counted although it is disabled, as the focus policy does not depend on that.
    QWidget* w = Control<QWidget>("txtPlayList");
    for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        order.push_back(w->objectName());
    }
    EXPECT_EQ(order, (std::vector<QString>{"txtPlayList", "cmdBrowse", "cmdGo", "txtDiscTitle"}));
    Screenshot(window, "recorder-idle.png");
}

TEST_F(RecorderWindowTest, StatusCaptionsEndClearOfTheirValues) {
    // The caption labels reach under the values by design; the text must not,
    // and must end further off than words are apart.
    for (const auto& [caption, value] : {std::pair<const char*, const char*>{"lblStatusTrack", "lblStatus_track"},
                                         {"lblStatusName", "lblStatus_name"},
                                         {"lblStatusPosition", "lblStatus_pos"}}) {
        auto* label = Control<QLabel>(caption);
        const QFontMetrics metrics(label->font());
        // The room for the text is the distance between the left edges less the text's width. With
        // the captions at x 8 and the values at 120 that leaves 112 pixels for text and gap,
        // though the caption label itself, 121 wide, reaches to 129.
        const int gap = Control<QLabel>(value)->x() - label->x() - metrics.horizontalAdvance(label->text());
        EXPECT_GE(gap, metrics.horizontalAdvance("  ")) << caption;
    }
}

TEST_F(RecorderWindowTest, GoIsEnabledExactlyWhileThePlaylistBoxHoldsText) {
    auto* box = Control<QLineEdit>("txtPlayList");
    auto* go = Control<QPushButton>("cmdGo");
    window->show();
    QTest::keyClick(box, Qt::Key_Slash);
    EXPECT_TRUE(go->isEnabled());
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_FALSE(go->isEnabled());
    QTest::keyClick(box, Qt::Key_Space);  // one blank is text too
    EXPECT_TRUE(go->isEnabled());
}

TEST_F(RecorderWindowTest, EnterInEitherBoxClicksGoWhenItIsEnabled) {
    window->show();
    auto* playlist = Control<QLineEdit>("txtPlayList");
    auto* title = Control<QLineEdit>("txtDiscTitle");
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_TRUE(messages.texts.empty());  // Go! is disabled

    // A playlist with nothing but a comment line makes Go! answer "No tracks" and start no run.
    // Each Enter that reaches the button thus leaves one message to count, and nothing is sent.
    playlist->setText(QString::fromStdString(Write("comments.m3u", "#EXTM3U\n")));
    QTest::keyClick(title, Qt::Key_Return);
    QTest::keyClick(playlist, Qt::Key_Enter);
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"No tracks", "No tracks"}));
    EXPECT_TRUE(comm.writes.empty());
}

// "&Disc title:": Alt+D takes the focus to the disc title box.
TEST_F(RecorderWindowTest, TheDiscTitlesAccessKeyTakesTheFocusToItsBox) {
    window->show();
    // Access keys work only in the active window, so being shown is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* playlist = Control<QLineEdit>("txtPlayList");
    ASSERT_TRUE(playlist->hasFocus());
    QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(Control<QLineEdit>("txtDiscTitle")->hasFocus());
    EXPECT_EQ(Control<QLabel>("lblDiscTitle")->buddy(), Control<QLineEdit>("txtDiscTitle"));
}

TEST_F(RecorderWindowTest, TheFileDialogFillsThePlaylistBoxUnlessCancelled) {
    window->show();
    auto* box = Control<QLineEdit>("txtPlayList");
    box->setText("/earlier/choice.m3u");
    // The file has to exist: in ExistingFile mode the dialog does not accept a name that it cannot
    // find.
    const std::string chosen = Write("chosen.m3u8", "a.ogg\n");
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // Answers the next file dialog: cancels it, or chooses the file.
    const auto answer = [&](bool choose) {
        // The click on Browse returns only when the modal dialog has closed, so the answer is
        // queued first and runs inside the dialog's own event loop. choose is captured by value
        // because answer() has returned by then; the other captures are locals of the test, which
        // are still alive.
        QTimer::singleShot(0, [&, choose] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            mode = dialog->fileMode();
            if (!choose) return dialog->reject();
            dialog->selectFile(QString::fromStdString(chosen));
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    answer(false);
    Control<QPushButton>("cmdBrowse")->click();
    EXPECT_EQ(title, "Open playlist");
    EXPECT_EQ(filters, QStringList{"Winamp playlist files (*.m3u *.m3u8)"});
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(box->text(), "/earlier/choice.m3u");

    answer(true);
    Control<QPushButton>("cmdBrowse")->click();
    EXPECT_EQ(box->text().toStdString(), chosen);
    EXPECT_TRUE(Control<QPushButton>("cmdGo")->isEnabled());
}

TEST_F(RecorderWindowTest, ARunShowsItsProgressAndClosingHidesTheWindowUntilTheRunEnds) {
    const std::string list = Write("list.m3u", "one.ogg\ntwo.ogg\n");
    FakePlayer::File song;
    song.duration = 120;
    song.title = "First Song";
    // The fake knows files by full path, while the playlist names them relative to its own folder.
    // The keys must match what the window makes of those entries.
    player->files[dir / "one.ogg"] = song;
    player->files[dir / "two.ogg"] = song;
    window->show();
    auto* box = Control<QLineEdit>("txtPlayList");
    auto* go = Control<QPushButton>("cmdGo");
    auto* position = Control<QLabel>("lblStatus_pos");
    auto* timer = window->findChild<QTimer*>("Timer1");
    box->setText(QString::fromStdString(list));
    Control<QLineEdit>("txtDiscTitle")->setText("Disc");

    // The starting values are the opposite of what is expected, so the checks also fail if the
    // action at 1060 does not run at all.
    struct Seen {
        QString caption, track, name, position;
        bool timerOn = false, goEnabledWhenEmptied = true, goEnabledAgain = false;
    } seen;
    clock.At(1060, [&] {
        seen.caption = go->text();
        seen.track = Control<QLabel>("lblStatus_track")->text();
        seen.name = Control<QLabel>("lblStatus_name")->text();
        seen.timerOn = timer->isActive();
        // One real second lets Timer1 tick while scripted time stands.
        QTest::qWait(1100);
        // The 1100 ms waited are longer than Timer1's interval of 1000 ms, so at least one tick
        // has come and filled this label.
        seen.position = position->text();
        box->clear();
        seen.goEnabledWhenEmptied = go->isEnabled();
        box->setText(QString::fromStdString(list));
        seen.goEnabledAgain = go->isEnabled();
        Screenshot(window, "recorder-running.png");
    });
    bool hiddenAtOnce = false, aliveAfterClose = false;
    clock.At(1080, [&] {
        window->close();
        hiddenAtOnce = !window->isVisible();
        // Carries out deletions already asked for with deleteLater. Had close() asked for one, the
        // window would be gone here, in the middle of its own run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveAfterClose = !window.isNull();
    });
    // Returns only when the run has ended, so both actions above have happened by the checks
    // below.
    go->click();

    EXPECT_EQ(seen.caption, "Abort");
    EXPECT_EQ(seen.track, "1 of 2");
    EXPECT_EQ(seen.name, "First Song");
    EXPECT_TRUE(seen.timerOn);
    EXPECT_TRUE(seen.position.endsWith('%')) << seen.position.toStdString();
    EXPECT_FALSE(seen.goEnabledWhenEmptied);
    EXPECT_TRUE(seen.goEnabledAgain);
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_TRUE(aliveAfterClose);

    // The track under way was closed and titled as after an Abort; the run
    // ended there without a message.
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(go->text(), "Go!");
    EXPECT_FALSE(timer->isActive());
    const auto sent = corvina::testing::SentCodes(comm.lines());
    // 500015045 is the first code of a track, so a count of one shows that the second track was
    // not begun. 500015022, which ends the titling of the disc, must be absent because the run
    // stopped before the last track.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 500015045), 1);
    EXPECT_EQ(sent.back(), 500012105);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 500015022), 0);
    EXPECT_TRUE(messages.texts.empty());
    // With the run over the deletion is pending, and this carries it out. The fixture's destructor
    // then finds a null pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(RecorderWindowTest, ClosedWhilePreparingOrTitlingTheDiscTheWindowGoesWhenTheRunHasEnded) {
    const std::string list = Write("list.m3u", "one.ogg\n");
    for (const bool whilePreparing : {true, false}) {
        // The comm is shared by both cases, and the counts below start from zero.
        comm.writes.clear();
        auto fake = std::make_unique<FakePlayer>(clock);
        FakePlayer::File song;
        song.duration = 20;
        fake->files[dir / "one.ogg"] = song;
        QPointer<frmMdRecorder> closed = new frmMdRecorder(ir, services, std::move(fake));
        closed->show();
        closed->findChild<QLineEdit*>("txtPlayList")->setText(QString::fromStdString(list));
        closed->findChild<QLineEdit*>("txtDiscTitle")->setText("D");
        bool hiddenAtOnce = false, aliveMeanwhile = false;
        // In PrepareDeck's 7 s wait, or in the disc's wait after its MD stop.
        const std::size_t codes = whilePreparing ? 1 : 5 + 13 + 4;
        corvina::testing::AfterLines(clock, comm, codes, [&] {
            closed->close();
            hiddenAtOnce = !closed->isVisible();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveMeanwhile = !closed.isNull();
        });
        // The run takes place inside this button's click, so the window may be deleted only after
        // the click has returned.
        closed->findChild<QPushButton*>("cmdGo")->click();
        EXPECT_TRUE(hiddenAtOnce) << whilePreparing;
        EXPECT_TRUE(aliveMeanwhile) << whilePreparing;
        const auto sent = corvina::testing::SentCodes(comm.lines());
        // The stage under way finished; nothing followed it.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), whilePreparing ? 500012105 : 500015022) << whilePreparing;
        // Closed after code 1, the run still sends the preparation's codes 2 to 5. Closed after
        // code 22 (5 for the deck, 13 for the track, 4 of the disc's), it goes on to code 27.
        EXPECT_EQ(sent.size(), whilePreparing ? 5u : 5u + 13 + 8 + 1) << whilePreparing;
        EXPECT_TRUE(messages.texts.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed.isNull()) << whilePreparing;
    }
}

TEST_F(RecorderWindowTest, AbortOrClosingWhileTheRealPlayerLoadsATrackShowsNoMessage) {
    std::string why;
    ASSERT_TRUE(corvina::testing::MakeTone(dir / "one.wav", 1.0, "", &why)) << why;
    // The same track twice: a run that wrongly went on would send a second 500015045.
    const std::string list = Write("list.m3u", "one.wav\none.wav\n");
    for (const bool close : {false, true}) {
        comm.writes.clear();
        QPointer<frmMdRecorder> real = ShowWithRealPlayer(list);
        auto* go = real->findChild<QPushButton*>("cmdGo");
        // Handled right after the track's first code, while mpv loads the file.
        corvina::testing::AfterLines(clock, comm, 6, [&] {
            if (close) real->close();
            else go->click();
        });
        go->click();
        EXPECT_TRUE(messages.texts.empty()) << close;
        // The first track closed and titled by its file name, unplayed (no
        // MD stop right after MD pause), and the run ended there.
        const auto sent = corvina::testing::SentCodes(comm.lines());
        // The iterators below reach to the ninth code, so a shorter list must end the test here.
        ASSERT_GE(sent.size(), 9u) << close;
        EXPECT_EQ(std::vector<std::int64_t>(sent.begin() + 5, sent.begin() + 9),
                  (std::vector<std::int64_t>{500015045, 500015041, 500012105, 500012105}))
            << close;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 500015045), 1) << close;
        EXPECT_EQ(sent.back(), 500012105) << close;
        // A closed window deletes itself, while an aborted one stays open and is the test's to
        // delete.
        if (close) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(real.isNull());
        } else {
            EXPECT_EQ(real->findChild<QLabel*>("lblStatus_name")->text(), "one");
            delete real.data();
        }
    }
}

TEST_F(RecorderWindowTest, AbortDuringTheLookAtStalledEntriesEndsTheLookAtOnce) {
    // Three entries that never load: the window stays alive while the first
    // is waited for, and Abort, clicked then, ends the look with no question
    // and nothing sent.
    const corvina::testing::SilentServer server;
    ASSERT_NE(server.port(), 0);
    std::string lines;
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) lines += server.Address(name) + "\n";
    const std::string list = Write("stalled.m3u", lines);
    QPointer<frmMdRecorder> real = ShowWithRealPlayer(list);
    auto* go = real->findChild<QPushButton*>("cmdGo");
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] {
        // Equality makes this a single click; another one after the run had ended would start a
        // new run.
        if (++ticks == 10) go->click();
    });
    ticking.start(20);
    go->click();
    // The ticks went on during the look, Abort came at the tenth, and the
    // look ended then: not after the next entry's 5 s (250 ticks) of waiting.
    // A tick or two may still come while the run winds up.
    EXPECT_GE(ticks, 10);
    EXPECT_LT(ticks, 10 + 250);
    // The streamed front() is evaluated only when the check fails, that is, when there is a
    // question to show.
    EXPECT_TRUE(messages.questions.empty()) << messages.questions.front();
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_EQ(go->text(), "Go!");
    delete real.data();
}

TEST_F(RecorderWindowTest, EnterInTheDiscTitleBoxDuringARunAbortsIt) {
    FakePlayer::File song;
    song.duration = 120;
    song.title = "Only";
    player->files[dir / "only.ogg"] = song;
    window->show();
    Control<QLineEdit>("txtPlayList")->setText(QString::fromStdString(Write("list.m3u", "only.ogg\n")));
    auto* title = Control<QLineEdit>("txtDiscTitle");
    // Thirty seconds after the start the 120-second song is still playing, and Go! then acts as
    // Abort.
    clock.At(1030, [&] { QTest::keyClick(title, Qt::Key_Return); });
    Control<QPushButton>("cmdGo")->click();
    // Cut short: no MD stop from the end of playback right after MD pause;
    // being the last track, the disc is still titled.
    const auto sent = corvina::testing::SentCodes(comm.lines());
    ASSERT_GE(sent.size(), 8u);
    EXPECT_EQ(std::vector<std::int64_t>(sent.begin() + 5, sent.begin() + 8),
              (std::vector<std::int64_t>{500015045, 500015041, 500012105}));
    EXPECT_EQ(sent.back(), 500015022);
    EXPECT_EQ(player->calls.back(), "stop");
    EXPECT_TRUE(messages.texts.empty());
}

// The line beside Go! while the run prepares the deck and after Abort, when
// Go! ("Abort") is disabled until the run has ended.
TEST_F(RecorderWindowTest, TheStageLineAndAbortDisabledUntilTheRunEnds) {
    FakePlayer::File song;
    song.duration = 120;
    player->files[dir / "only.ogg"] = song;
    window->show();
    Control<QLineEdit>("txtPlayList")->setText(QString::fromStdString(Write("list.m3u", "only.ogg\n")));
    auto* go = Control<QPushButton>("cmdGo");
    auto* stage = Control<QLabel>("lblStage");
    QString preparing, stopping;
    bool enabledAfterAbort = true;
    // Three seconds in, the run is still in PrepareDeck's 7 s wait.
    clock.At(1003, [&] { preparing = stage->text(); });
    clock.At(1030, [&] {
        // This click comes inside the outer one below. It only asks the run to stop and returns at
        // once, so the label and the button are read while the track is still to be titled.
        go->click();
        stopping = stage->text();
        enabledAfterAbort = go->isEnabled();
        Screenshot(window, "recorder-stopping.png");
    });
    go->click();
    EXPECT_EQ(preparing, "Preparing the deck");
    EXPECT_EQ(stopping, "Stopping: titling track 1");
    EXPECT_FALSE(enabledAfterAbort);
    EXPECT_EQ(stage->text(), "Recording stopped after track 1");
    EXPECT_TRUE(go->isEnabled());
    EXPECT_EQ(go->text(), "Go!");
}

TEST_F(RecorderWindowTest, ClosedWhileIdleTheWindowGoesAtOnce) {
    window->show();
    window->close();
    // Without a run, close() asks for the deletion itself, and one pass is enough.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// What the tray menu's opening of the recorder needs: one sender for all.
class MakeRecorder : public ::testing::Test {
protected:
    ScriptedClock clock;
    PointerRecorder pointer;
    MessageRecorder messages;
    corvina::testing::FakeComm comm;
    // The clock also serves as the events here, since these tests start no run that would have to
    // handle Qt events while it waits.
    desktop::Services services{clock, clock, pointer, messages};
    ir::modSonyIR ir{services, comm};
};

TEST_F(MakeRecorder, TheTrayMenuShowsTheOpenWindowOrAFreshOne) {
    // The function is called with its namespace because inside these tests the bare name
    // MakeRecorder means the fixture class.
    desktop::QtWindowSlot slot(
        [&](const std::vector<QWidget*>& finishing) { return recorder::MakeRecorder(ir, services, finishing); });
    const auto open = [] {
        std::vector<frmMdRecorder*> windows;
        // Visible windows only: a closed one remains among the top-level widgets until it is
        // deleted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = dynamic_cast<frmMdRecorder*>(w); r && r->isVisible()) windows.push_back(r);
        return windows;
    };
    slot.Show();
    QPointer<frmMdRecorder> first = dynamic_cast<frmMdRecorder*>(slot.window());
    ASSERT_EQ(open(), std::vector<frmMdRecorder*>{first.data()});
    // The typed text marks this window. An empty box further down shows that the later one is new.
    first->findChild<QLineEdit*>("txtPlayList")->setText("typed.m3u");
    slot.Show();
    EXPECT_EQ(open(), std::vector<frmMdRecorder*>{first.data()});

    first->close();
    slot.Show();  // before the closed one is deleted
    ASSERT_EQ(open().size(), 1u);
    // The first window still exists at this point, so the new one cannot have been given its
    // address and the comparison is sound.
    EXPECT_NE(open()[0], first.data());
    EXPECT_TRUE(open()[0]->findChild<QLineEdit*>("txtPlayList")->text().isEmpty());
    open()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(MakeRecorder, GoWaitsForEveryRecorderThatIsStillFinishingItsRun) {
    auto* one = new frmMdRecorder(ir, services, std::make_unique<FakePlayer>(clock));
    auto* two = new frmMdRecorder(ir, services, std::make_unique<FakePlayer>(clock));
    QPointer<frmMdRecorder> fresh = recorder::MakeRecorder(ir, services, {one, two});
    auto* go = fresh->findChild<QPushButton*>("cmdGo");
    // With text in the box, only the two other recorders can still keep Go! disabled.
    fresh->findChild<QLineEdit*>("txtPlayList")->setText("list.m3u");
    EXPECT_FALSE(go->isEnabled());
    // Neither recorder has run anything: it is their existence that holds Go! back. Deleting the
    // second first shows that the one remaining is enough to keep it disabled.
    delete two;
    EXPECT_FALSE(go->isEnabled());
    delete one;
    EXPECT_TRUE(go->isEnabled());
    delete fresh.data();
}

}  // namespace
