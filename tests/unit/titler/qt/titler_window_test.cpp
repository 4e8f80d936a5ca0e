/*
 * Drives the real titler window with simulated keys, clicks, pastes and resizes, while scripted
 * sending stands in for the port, the clock and the message boxes. A press of Go! returns only
 * when the whole run is over, so whatever a user does during a run is scheduled beforehand with
 * clock.At and happens inside that call. Afterwards the tests compare the codes written to the
 * port with those expected for each track. Closed windows linger until their deferred deletion is
 * delivered, which the tests do by hand.
 */
#include "tests/support/ScriptedSending.h"
#include "tests/unit/titler/titling_support.h"
#include "desktop/qt/QtWindowing.h"
#include "titler/qt/frmTitler.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using corvina::testing::Joined;
using corvina::testing::ScriptedSending;
using corvina::testing::SentCodes;
using corvina::testing::TrackCodes;
using corvina::titler::frmTitler;

// Delivers the pending deferred deletions of all objects. They would otherwise wait for an event
// loop that the tests don't run, so calling this fixes the moment at which a closed window may go.
void DeleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The sending side (ir, comm, clock, messages) comes from ScriptedSending, a base class, so it is
// built before the window and outlives it.
class TitlerWindowTest : public ::testing::Test, protected ScriptedSending {
protected:
    void SetUp() override {
        w = new frmTitler(ir);
        w->show();
        // Clicks and focus need a window that is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void TearDown() override {
        // The pointer is null if the test has already closed the window and let it go, and
        // deleting null does nothing.
        delete w.data();
        DeleteClosedWindows();
    }

    // Tracks count from 1 and rows from 0: track 5 is row 4.
    QListWidgetItem* Item(int track) { return w->lstTracks->item(track - 1); }

    void ClickItem(int track) {
        // Item rectangles are relative to the viewport. An item in a column out of view lies
        // outside it, and a click there would miss, so it is scrolled in first.
        w->lstTracks->scrollToItem(Item(track));
        QTest::mouseClick(w->lstTracks->viewport(), Qt::LeftButton, {},
                          w->lstTracks->visualItemRect(Item(track)).center());
    }

    // Clicks the check box inside the item and not its text. The place of the box depends on the
    // style, so the style is asked for it with an option describing the item.
    void ClickCheckBox(int track) {
        QListWidget* list = w->lstTracks;
        list->scrollToItem(Item(track));
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(Item(track));
        // The style makes room for the box only if the option says that the item has one.
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }

    // Keys go where the focus is, as a user's do.
    void Key(Qt::Key key) { QTest::keyClick(w->focusWidget(), key); }
    void Type(const char* text) { QTest::keyClicks(w->focusWidget(), text); }

    void PressGo() { QTest::mouseClick(w->cmdGo, Qt::LeftButton); }

    // Becomes null when the window is destroyed, which lets the tests see whether a closed window
    // still exists.
    QPointer<frmTitler> w;
};

TEST_F(TitlerWindowTest, OpensWithThirtyUncheckedDefaultTitles) {
    EXPECT_EQ(w->windowTitle(), "MD Titler");
    EXPECT_EQ(w->windowIcon().pixmap(16, 16).size(), QSize(16, 16));
    ASSERT_EQ(w->lstTracks->count(), 30);
    for (int n = 1; n <= 30; ++n) {
        EXPECT_EQ(Item(n)->text(), QString("Track #%1").arg(n));
        EXPECT_EQ(Item(n)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(Item(n)->flags() & Qt::ItemIsUserCheckable);
    }
    // With no current item there is no title to edit, hence the disabled box.
    EXPECT_EQ(w->lstTracks->currentItem(), nullptr);
    EXPECT_FALSE(w->txtTitle->isEnabled());
    EXPECT_EQ(w->cmdGo->text(), "Go!");
    // Qt lets Enter press a default button of a dialog. Both flags must be off, since here Enter
    // moves between the list and the title box.
    EXPECT_FALSE(w->cmdGo->isDefault());
    EXPECT_FALSE(w->cmdGo->autoDefault());
    EXPECT_EQ(w->focusWidget(), w->lstTracks);
    // Tab order: list, title box (once an item is chosen), Go!.
    Key(Qt::Key_Down);
    Key(Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->txtTitle);
    Key(Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->cmdGo);
    Key(Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->lstTracks);
    EXPECT_EQ(w->Margin, 90);
    // Ten items and more continue in further columns, one column in view.
    EXPECT_EQ(w->lstTracks->flow(), QListView::TopToBottom);
    EXPECT_TRUE(w->lstTracks->isWrapping());
    const QRect first = w->lstTracks->visualItemRect(Item(1));
    const QRect last = w->lstTracks->visualItemRect(Item(30));
    // Being at least a viewport's width to the right of the first item puts the last one in a
    // later column, beyond the first view.
    EXPECT_GE(last.left(), first.left() + w->lstTracks->viewport()->width());
}

// One pixel is 15 twips here. The design width of 312 pixels is 4680 twips; less a margin of 90 on
// both sides, that leaves 4500 for the title box and the list. The height of 213 pixels is 3195;
// less a margin and the 375 of Go!, the button's top is at 2730. The list starts at 480 and ends
// 75 above that, so it is 2175 high.
TEST_F(TitlerWindowTest, LaysTheControlsOutInTwipsOnEveryResize) {
    struct Place {
        int left, top, width, height;
    };
    struct Case {
        QSize client;  // pixels
        Place title, tracks, go;  // twips
    };
    const auto twips = [](const QWidget* c) {
        return Place{c->x() * 15, c->y() * 15, c->width() * 15, c->height() * 15};
    };
    const Case cases[] = {
        // The design size: a list 2175 twips high, 75 twips above Go!.
        {{312, 213}, {90, 120, 4500, 285}, {90, 480, 4500, 2175}, {3135, 2730, 1455, 375}},
        {{640, 480}, {90, 120, 9420, 285}, {90, 480, 9420, 6180}, {8055, 6735, 1455, 375}},
        // Too small for the controls: sizes stop at 0.
        {{10, 30}, {90, 120, 0, 285}, {90, 480, 0, 0}, {-1395, -15, 1455, 375}},
    };
    for (const Case& c : cases) {
        w->resize(c.client);
        // A minimum size or the window system could refuse the wanted size, and the places below
        // would then be compared for the wrong case.
        ASSERT_EQ(w->size(), c.client);
        // The cast sets the type of the whole list: pairs of a QWidget pointer and a Place, to
        // which the other controls convert.
        for (const auto& [control, want] : {std::pair{(QWidget*)w->txtTitle, c.title},
                                            {w->lstTracks, c.tracks},
                                            {w->cmdGo, c.go}}) {
            const Place got = twips(control);
            EXPECT_EQ(got.left, want.left) << control->metaObject()->className() << " at " << c.client.width();
            EXPECT_EQ(got.top, want.top) << control->metaObject()->className() << " at " << c.client.width();
            EXPECT_EQ(got.width, want.width) << control->metaObject()->className() << " at " << c.client.width();
            EXPECT_EQ(got.height, want.height) << control->metaObject()->className() << " at " << c.client.width();
        }
    }
}

TEST_F(TitlerWindowTest, TheChosenItemStaysInViewWhenTheColumnsChange) {
    const auto inView = [&](int track) {
        // Lets pending layout and scrolling finish before the item is measured.
        QCoreApplication::processEvents();
        return w->lstTracks->viewport()->rect().contains(w->lstTracks->visualItemRect(Item(track)));
    };
    // The first Down chooses track 1, so eleven of them reach track 11.
    for (int i = 0; i < 11; ++i) Key(Qt::Key_Down);
    ASSERT_TRUE(inView(11));
    // Taller and shorter: the items move into other columns.
    for (const QSize size : {QSize(520, 300), QSize(312, 213), QSize(312, 150)}) {
        w->resize(size);
        EXPECT_TRUE(inView(11)) << size.height();
    }
}

TEST_F(TitlerWindowTest, TitlesATrackFromTheKeyboard) {
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(w->lstTracks->currentRow(), 1);
    EXPECT_EQ(w->txtTitle->text(), "Track #2");
    EXPECT_TRUE(w->txtTitle->isEnabled());
    EXPECT_EQ(Item(2)->checkState(), Qt::Unchecked);  // chosen, not edited
    Key(Qt::Key_Return);
    ASSERT_EQ(w->focusWidget(), w->txtTitle);
    // The whole title is selected on entry, so typing replaces it: "Hi" and not "Track #2Hi".
    EXPECT_EQ(w->txtTitle->selectedText(), "Track #2");
    Type("Hi");
    EXPECT_EQ(Item(2)->text(), "Hi");
    EXPECT_EQ(Item(2)->checkState(), Qt::Checked);
    Key(Qt::Key_Return);
    EXPECT_EQ(w->focusWidget(), w->lstTracks);
    Key(Qt::Key_Enter);  // the keypad's Enter as well
    EXPECT_EQ(w->focusWidget(), w->txtTitle);
    Key(Qt::Key_Enter);
    EXPECT_EQ(w->focusWidget(), w->lstTracks);
    // Enter never presses Go!, not even when Go! has the focus.
    w->cmdGo->setFocus();
    Key(Qt::Key_Return);
    EXPECT_TRUE(comm.writes.empty());
    PressGo();
    // A track number goes out as two digit keys. Track 2 is 0 and 2, whose codes are 500015009 and
    // 500015001, as the key for 1 has the lowest code and 0 comes after 9.
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015001, "Hi"));
}

TEST_F(TitlerWindowTest, EnterInTheListWithNoItemChosenLeavesTheFocusThere) {
    Key(Qt::Key_Return);
    // The title box is disabled and can't take the focus.
    EXPECT_EQ(w->focusWidget(), w->lstTracks);
    EXPECT_FALSE(w->txtTitle->isEnabled());
}

TEST_F(TitlerWindowTest, ChoosingFillsTheTitleBoxEditingChecks) {
    ClickItem(5);
    EXPECT_EQ(w->txtTitle->text(), "Track #5");
    EXPECT_TRUE(w->txtTitle->isEnabled());
    EXPECT_EQ(Item(5)->checkState(), Qt::Unchecked);
    w->txtTitle->setFocus();
    // Drops any selection and puts the cursor at the end, so that the next character is added to
    // the title.
    QTest::keyClick(w->txtTitle, Qt::Key_End);
    Type("!");
    EXPECT_EQ(Item(5)->text(), "Track #5!");
    EXPECT_EQ(Item(5)->checkState(), Qt::Checked);
    // Choosing another item and back shows the edited title, unchanged.
    ClickItem(6);
    EXPECT_EQ(w->txtTitle->text(), "Track #6");
    ClickItem(5);
    EXPECT_EQ(w->txtTitle->text(), "Track #5!");
    // Unchecked again, the item keeps its title and the run skips it; with
    // nothing checked, nothing goes out.
    ClickCheckBox(5);
    EXPECT_EQ(Item(5)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Item(5)->text(), "Track #5!");
    // Checks the precondition of the empty run below: a box left checked by the clicks above would
    // send codes.
    for (int n = 1; n <= 30; ++n) ASSERT_EQ(Item(n)->checkState(), Qt::Unchecked) << n;
    PressGo();
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(TitlerWindowTest, ACheckedItemThatWasNeverEditedKeepsItsDefaultTitle) {
    ClickCheckBox(12);
    ASSERT_EQ(Item(12)->checkState(), Qt::Checked);
    // A click on the check box also chooses the item, so its title appears in the box without
    // counting as an edit.
    EXPECT_EQ(w->txtTitle->text(), "Track #12");
    PressGo();
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015000, 500015001, "Track #12"));
}

TEST_F(TitlerWindowTest, AClickInTheTitleBoxSelectsUpToAThousandCharacters) {
    ClickItem(3);
    QTest::mouseClick(w->txtTitle, Qt::LeftButton);
    EXPECT_EQ(w->txtTitle->selectedText(), "Track #3");
    // A second click lands on the selection and must not undo it.
    QTest::mouseClick(w->txtTitle, Qt::LeftButton);
    EXPECT_EQ(w->txtTitle->selectedText(), "Track #3");
    // Five characters over the limit: the selection must start at 0 and stop after 1000.
    w->txtTitle->setText(QString(1005, 'x'));
    QTest::mouseClick(w->txtTitle, Qt::LeftButton);
    EXPECT_EQ(w->txtTitle->selectionStart(), 0);
    EXPECT_EQ(w->txtTitle->selectedText().size(), 1000);
}

TEST_F(TitlerWindowTest, APastedTrackListFillsTheChosenTrackAndTheOnesAfter) {
    // Blank lines are skipped, the lines trimmed, and the list ends at 30.
    QGuiApplication::clipboard()->setText("First\r\n\r\n  Second \nThird\nFourth\n");
    ClickItem(28);
    // The list has the focus here, so it is the list that must handle the paste.
    QTest::keySequence(w->focusWidget(), QKeySequence::Paste);
    EXPECT_EQ(w->focusWidget(), w->lstTracks);
    // The clipboard holds four titles, but from track 28 there is room for three, so "Fourth" is
    // dropped and does not wrap round to track 1.
    for (const auto& [track, title] : {std::pair{28, "First"}, {29, "Second"}, {30, "Third"}}) {
        EXPECT_EQ(Item(track)->text(), title) << track;
        EXPECT_EQ(Item(track)->checkState(), Qt::Checked) << track;
    }
    EXPECT_EQ(Item(27)->text(), "Track #27");
    EXPECT_EQ(Item(27)->checkState(), Qt::Unchecked);
    // Row 27 is track 28: the paste leaves the choice where it was.
    EXPECT_EQ(w->lstTracks->currentRow(), 27);
    EXPECT_EQ(w->txtTitle->text(), "First");
    PressGo();
    EXPECT_EQ(SentCodes(comm.lines()), Joined({TrackCodes(500015001, 500015007, "First"),
                                       TrackCodes(500015001, 500015008, "Second"),
                                       TrackCodes(500015002, 500015009, "Third")}));
}

TEST_F(TitlerWindowTest, InTheTitleBoxSeveralLinesFillTracksAndOneLinePastesAsUsual) {
    ClickItem(5);
    Key(Qt::Key_Return);
    ASSERT_EQ(w->focusWidget(), w->txtTitle);
    QGuiApplication::clipboard()->setText("Intro\nOutro");
    QTest::keySequence(w->txtTitle, QKeySequence::Paste);
    EXPECT_EQ(Item(5)->text(), "Intro");
    EXPECT_EQ(Item(6)->text(), "Outro");
    EXPECT_EQ(Item(6)->checkState(), Qt::Checked);
    // The box must follow its track. Showing both lines, or the old title, would put it at odds
    // with the list.
    EXPECT_EQ(w->txtTitle->text(), "Intro");

    // One line goes in where the cursor is, as any paste does.
    QTest::keyClick(w->txtTitle, Qt::Key_End);
    QGuiApplication::clipboard()->setText(" (Live)");
    QTest::keySequence(w->txtTitle, QKeySequence::Paste);
    EXPECT_EQ(Item(5)->text(), "Intro (Live)");
    EXPECT_EQ(Item(7)->text(), "Track #7");
    EXPECT_EQ(Item(7)->checkState(), Qt::Unchecked);
}

TEST_F(TitlerWindowTest, GoIsDisabledDuringARunAndEditsMeanwhileCount) {
    Item(1)->setCheckState(Qt::Checked);
    Item(2)->setCheckState(Qt::Checked);
    bool disabledDuringRun = false;
    // Scheduled before Go! is pressed, as the press below doesn't return until the run has ended.
    clock.At(1002.0, [&] {  // during track 1
        disabledDuringRun = !w->cmdGo->isEnabled();
        // Go! is disabled at this point, so the click must do nothing; a second run inside the
        // first would mix its codes into the sequence compared below.
        PressGo();
        // The user retitles track 2, which the run has yet to reach.
        ClickItem(2);
        // The click selects the old title, so the "B" typed next replaces it.
        QTest::mouseClick(w->txtTitle, Qt::LeftButton);
        Type("B");
    });
    PressGo();
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(w->cmdGo->isEnabled());
    // Track 1 goes out with the title it had and track 2 with the new one, because a title is read
    // when the run reaches its track.
    EXPECT_EQ(SentCodes(comm.lines()), Joined({TrackCodes(500015009, 500015000, "Track #1"),
                                       TrackCodes(500015009, 500015001, "B")}));
}

// Calls back at every paint of the object it watches.
class PaintWatcher final : public QObject {
public:
    explicit PaintWatcher(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) onPaint_();
        // False passes the event on, so the watched button still paints itself.
        return false;
    }

private:
    std::function<void()> onPaint_;
};

TEST_F(TitlerWindowTest, GoShowsDisabledBeforeTheFirstCodeGoesOut) {
    Item(1)->setCheckState(Qt::Checked);
    // Clears paints left over from opening the window, so that those seen later come from the
    // press of Go!.
    QCoreApplication::processEvents();
    // No events are handled until the run's first pause, five codes in.
    bool paintedDisabledBeforeFirstCode = false;
    PaintWatcher watcher([&] {
        // Both conditions must hold in the same paint: one with the button still enabled, or one
        // after the first code, proves nothing.
        if (!w->cmdGo->isEnabled() && comm.writes.empty()) paintedDisabledBeforeFirstCode = true;
    });
    w->cmdGo->installEventFilter(&watcher);
    PressGo();
    // The watcher refers to local variables of this test, so it is detached as soon as the press
    // is over.
    w->cmdGo->removeEventFilter(&watcher);
    EXPECT_TRUE(paintedDisabledBeforeFirstCode);
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, "Track #1"));
}

// Closing hides the window at once, but the run goes on using it from further up the call stack.
// The window may therefore be destroyed only after the run has returned.
TEST_F(TitlerWindowTest, ClosingDuringARunEndsItBeforeTheNextItemAndThenTheWindow) {
    for (int n = 1; n <= 3; ++n) Item(n)->setCheckState(Qt::Checked);
    bool hiddenAtOnce = false;
    clock.At(1002.0, [&] {  // during track 1
        w->close();
        hiddenAtOnce = !w->isVisible();
        // Delivers deferred deletions in the middle of the run. Had the close already asked for
        // one, the window would vanish under its own run.
        DeleteClosedWindows();
    });
    PressGo();
    EXPECT_TRUE(hiddenAtOnce);
    // Track 1 was finished; nothing after it went out.
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, "Track #1"));
    ASSERT_FALSE(w.isNull());  // the run returned before the window went
    // By now the run has asked for the deletion, and delivering it destroys the window.
    DeleteClosedWindows();
    EXPECT_TRUE(w.isNull());
}

// Once, not at every code of every checked track.
TEST_F(TitlerWindowTest, APortThatCannotBeOpenedIsReportedOnceAndNothingIsTitled) {
    comm.portPresent = false;
    Item(1)->setCheckState(Qt::Checked);
    Item(2)->setCheckState(Qt::Checked);
    bool disabledMeanwhile = false;
    // Falls within the attempt to open the port, which lasts until about 1010 on the scripted
    // clock; Go! must stay disabled that long.
    clock.At(1005.0, [&] { disabledMeanwhile = !w->cmdGo->isEnabled(); });
    PressGo();
    // Two checked tracks make many codes, yet the list holds one message.
    EXPECT_EQ(messages.texts,
              (std::vector<std::string>{"Cannot open port\n/dev/ttyFAKE: No such file or directory"}));
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(w->cmdGo->isEnabled());
    EXPECT_NEAR(clock.Now(), 1010.0, 0.1);

    // Closed while the port is tried: nothing is titled, then the window goes.
    clock.At(clock.Now() + 3, [&] { w->close(); });
    PressGo();
    EXPECT_TRUE(comm.writes.empty());
    DeleteClosedWindows();
    EXPECT_TRUE(w.isNull());
}

TEST_F(TitlerWindowTest, ClosingWithoutARunDestroysTheWindow) {
    w->close();
    DeleteClosedWindows();
    // With no run to wait for, the close itself leads to the deletion.
    EXPECT_TRUE(w.isNull());
}

// The slot keeps track of the window that counts as open and makes a new one when there is none.
// It hands the maker those closed windows whose runs are not over, so that the new titler can hold
// back its Go! and two runs never share the port.
TEST_F(TitlerWindowTest, TheTrayMenuShowsTheOpenWindowOrAFreshOne) {
    corvina::desktop::QtWindowSlot slot(
        [&](const std::vector<QWidget*>& finishing) { return corvina::titler::MakeTitler(ir, finishing); });
    // Gives null when the slot has no open window.
    const auto shown = [&] { return qobject_cast<frmTitler*>(slot.window()); };
    slot.Show();
    QPointer<frmTitler> first = shown();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    Item(1)->setCheckState(Qt::Checked);  // the fixture's own window is no concern of the slot
    first->lstTracks->item(4)->setCheckState(Qt::Checked);
    slot.Show();
    // Showing again while the window is open must not make another one, which would lose the
    // checks already set.
    EXPECT_EQ(shown(), first.data());

    // Closed during its run, the window is no longer the open one: the next
    // opening makes a fresh window, whose Go! waits until that run is over.
    QPointer<frmTitler> second;
    bool goWaited = false;
    clock.At(1002.0, [&] {
        first->close();
        // The first window still exists here, hidden and in its run, but the slot must treat it as
        // gone.
        slot.Show();
        second = shown();
        goWaited = !second->cmdGo->isEnabled();
    });
    // The press runs the whole titling, including the scheduled close and reopening, before it
    // returns.
    QTest::mouseClick(first->cmdGo, Qt::LeftButton);
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(goWaited);
    // Row 4 was checked in the first window; a fresh one starts without its state.
    EXPECT_EQ(second->lstTracks->item(4)->checkState(), Qt::Unchecked);
    DeleteClosedWindows();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->cmdGo->isEnabled());

    second->close();
    DeleteClosedWindows();
    EXPECT_TRUE(second.isNull());
    slot.Show();
    QPointer<frmTitler> third = shown();
    EXPECT_EQ(third->lstTracks->item(4)->checkState(), Qt::Unchecked);
    // This window was never closed, so it is deleted by hand while the sending it uses still
    // exists.
    delete third.data();
}

// The second window is idle when closed and goes at once, while the first is still running. The
// third must wait for the first all the same: it isn't enough to remember the window that was
// closed last.
TEST_F(TitlerWindowTest, EveryTitlerOpenedWhileAClosedOneFinishesWaitsForIt) {
    corvina::desktop::QtWindowSlot slot(
        [&](const std::vector<QWidget*>& finishing) { return corvina::titler::MakeTitler(ir, finishing); });
    const auto shown = [&] { return qobject_cast<frmTitler*>(slot.window()); };
    slot.Show();
    QPointer<frmTitler> first = shown();
    first->lstTracks->item(0)->setCheckState(Qt::Checked);
    // During the first one's run: it is closed, a second opened and closed
    // while idle, a third opened.
    bool thirdWaited = false;
    clock.At(1002.0, [&] {
        first->close();
        slot.Show();
        shown()->close();
        // Destroys the idle second window; the first must survive this, as its run is under way.
        DeleteClosedWindows();
        slot.Show();
        frmTitler* third = shown();
        third->lstTracks->item(1)->setCheckState(Qt::Checked);
        thirdWaited = !third->cmdGo->isEnabled();
        // Track 2 is checked in the third window, so a click that got through would show up in the
        // codes below.
        QTest::mouseClick(third->cmdGo, Qt::LeftButton);
    });
    QTest::mouseClick(first->cmdGo, Qt::LeftButton);
    EXPECT_TRUE(thirdWaited);
    // Only the first run's track went out, none of the third's.
    EXPECT_EQ(SentCodes(comm.lines()), TrackCodes(500015009, 500015000, "Track #1"));
    DeleteClosedWindows();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(shown()->cmdGo->isEnabled());
    // The third window is still open and belongs to no parent, so the test deletes it.
    delete shown();
}

}  // namespace
