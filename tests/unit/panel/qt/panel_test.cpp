#include "assets/qt/Pictures.h"
#include "panel/qt/frmSimpleRemote.h"
#include "panel/RemotePanel.h"
#include "runtime/RunRecord.h"
#include "tests/support/FakeNotices.h"
#include "tests/support/ScriptedSending.h"
#include "tests/support/ScriptedWindowing.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegion>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using corvina::testing::EndRecorder;
using corvina::testing::RunUntil;
using corvina::testing::ScriptedClock;
using corvina::testing::ScriptedInputBox;
using corvina::testing::ScriptedTimers;
using corvina::panel::frmSimpleRemote;
using corvina::testing::ScriptedSending;
using corvina::testing::SentCodes;

constexpr double kStart = 36000.0;
constexpr double kHideAfter = 2.0;
constexpr double kJustBefore = 0.001;

class PanelTest : public ::testing::Test, protected ScriptedSending {
protected:
    PanelTest() : ScriptedSending(kStart) {}
    void SetUp() override { panel.Load(); }
    void TearDown() override {
        panel.mnuTrayIcon()->hide();
        panel.hide();
    }

    // A pixel inside the cell of that row and column.
    QPoint Centre(int row, int column) const {
        return {(panel.grid().ButtonLeft(column) + 180) / 15, (panel.grid().ButtonTop(row) + 180) / 15};
    }
    void LeftClickOnIcon() { Q_EMIT panel.TrayIcon1()->activated(QSystemTrayIcon::Trigger); }
    void MoveTo(QPoint at) { QTest::mouseMove(panel.windowHandle(), at); }
    void Release(QPoint at, Qt::MouseButton button) {
        QTest::mousePress(panel.windowHandle(), button, {}, at);
        QTest::mouseRelease(panel.windowHandle(), button, {}, at);
    }
    // Lets time run: the panel is up until just before `when` and hidden at it.
    void ExpectHiddenAt(double when) {
        RunUntil(clock, when - kJustBefore);
        EXPECT_TRUE(panel.isVisible()) << "hid before " << when - kStart << " s";
        RunUntil(clock, when);
        EXPECT_FALSE(panel.isVisible()) << "still up at " << when - kStart << " s";
        EXPECT_FALSE(panel.tmrDisappearance().IsEnabled());
    }
    QAction* Entry(const QString& caption) const {
        for (QAction* a : panel.mnuTrayIcon()->actions())
            if (a->text() == caption) return a;
        ADD_FAILURE() << "no menu entry " << caption.toStdString();
        return nullptr;
    }

    ScriptedTimers timers{clock};
    ScriptedInputBox input;
    EndRecorder ending;
    frmSimpleRemote panel{ir, input, timers, ending};
};

TEST_F(PanelTest, AfterLoadingOnlyTheIconShows) {
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.tmrDisappearance().IsEnabled());
    EXPECT_EQ(panel.tmrDisappearance().IntervalMs(), 2000);
    EXPECT_TRUE(panel.TrayIcon1()->isVisible());
    EXPECT_FALSE(panel.TrayIcon1()->icon().isNull());
    EXPECT_TRUE(panel.TrayIcon1()->toolTip().isEmpty());
    EXPECT_FALSE(panel.shpButtonHighlight()->isVisible());
    EXPECT_EQ(panel.shpButtonHighlight()->geometry(), QRect(21, 28, 24, 24));
    EXPECT_EQ(panel.size(), QSize(173, 400));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel.windowType(), Qt::Tool);
}

TEST_F(PanelTest, LeftClickOnTheIconShowsThePanelWithTheHandset) {
    LeftClickOnIcon();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.tmrDisappearance().IsEnabled());
    const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture over its rim colour; the window's mask cuts off what lies
    // outside the handset.
    QImage handset(shown.size(), QImage::Format_RGB32);
    handset.fill(corvina::assets::kHandsetRim);
    QPainter(&handset).drawPixmap(0, 0, corvina::assets::Handset(1.0));
    EXPECT_EQ(shown, handset);
    Q_EMIT panel.TrayIcon1()->activated(QSystemTrayIcon::DoubleClick);  // the second press of a double click
    EXPECT_TRUE(panel.isVisible());
}

// The rounded corners show what lies beneath the panel; every button's cell,
// and the body between them, is the panel's.
TEST_F(PanelTest, TheWindowHasTheHandsetsShape) {
    LeftClickOnIcon();
    const QRegion shape = panel.mask();
    ASSERT_FALSE(shape.isEmpty());
    for (const QPoint corner : {QPoint(0, 0), QPoint(172, 0), QPoint(0, 399), QPoint(172, 399), QPoint(6, 6),
                                QPoint(166, 393)})
        EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y();
    int cellPixels = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 173; ++x) {
            std::int16_t row = -1, column = -1;
            const bool onButton = panel.grid().HitTest(x * 15 + 7.5f, y * 15 + 7.5f, row, column);
            cellPixels += onButton;
            if (onButton || (x >= 8 && x <= 164 && y >= 25 && y <= 375)) {
                EXPECT_TRUE(shape.contains(QPoint(x, y))) << x << "," << y;
            }
        }
    EXPECT_EQ(cellPixels, 34 * 24 * 24);  // every cell of a button was looked at
}

TEST_F(PanelTest, HighlightFollowsTheMouseOverButtonsOnly) {
    struct Step {
        QPoint at;
        bool shown;
        QPoint place;
        const char* what;
    };
    const std::vector<Step> steps = {
        {{32, 118}, true, {21, 107}, "MD play"},
        {{40, 125}, true, {21, 107}, "MD play, under the ring itself"},
        {{140, 197}, true, {129, 185}, "VOL +, a row 23 pixels tall"},
        {{50, 118}, false, {}, "gap between columns"},
        {{140, 157}, false, {}, "empty cell, row 3 column 3"},
        {{32, 60}, false, {}, "gap between rows"},
        {{68, 354}, true, {57, 343}, "YES, the lowest row"},
        {{86, 385}, false, {}, "the maker's name"},
        {{10, 10}, false, {}, "the body's corner"},
    };
    LeftClickOnIcon();
    for (const Step& s : steps) {
        MoveTo(s.at);
        EXPECT_EQ(panel.shpButtonHighlight()->isVisible(), s.shown) << s.what;
        if (s.shown) {
            EXPECT_EQ(panel.shpButtonHighlight()->geometry(), QRect(s.place, QSize(24, 24))) << s.what;
        }
        EXPECT_TRUE(panel.isVisible()) << s.what;
    }
    EXPECT_TRUE(comm.writes.empty());
}

TEST_F(PanelTest, HidesTwoSecondsAfterTheLastMove) {
    LeftClickOnIcon();
    RunUntil(clock, kStart + 1.0);
    MoveTo(Centre(2, 0));
    RunUntil(clock, kStart + 2.5);
    MoveTo(Centre(3, 3));  // an empty cell keeps the panel up as well
    ExpectHiddenAt(kStart + 4.5);
}

TEST_F(PanelTest, WithoutTheMouseItHidesTwoSecondsAfterShowingAndAnotherClickDoesNotProlongIt) {
    LeftClickOnIcon();
    RunUntil(clock, kStart + 1.5);
    LeftClickOnIcon();
    EXPECT_TRUE(panel.tmrDisappearance().IsEnabled());
    ExpectHiddenAt(kStart + kHideAfter);
    // Shown again, it gets its full two seconds.
    RunUntil(clock, kStart + 10);
    LeftClickOnIcon();
    ExpectHiddenAt(kStart + 10 + kHideAfter);
}

TEST_F(PanelTest, AReleaseOfAnyButtonOverAButtonSendsItsCode) {
    struct Case {
        Qt::MouseButton button;
        int row, column;
        std::int64_t code;
    };
    const std::vector<Case> cases = {
        {Qt::LeftButton, 2, 0, 500015042},    // MD play
        {Qt::RightButton, 4, 3, 500016018},   // VOL +
        {Qt::MiddleButton, 8, 1, 1301850089}, // YES
    };
    LeftClickOnIcon();
    std::vector<std::int64_t> expected;
    for (const Case& c : cases) {
        Release(Centre(c.row, c.column), c.button);
        expected.push_back(c.code);
        EXPECT_EQ(SentCodes(comm.lines()), expected);
    }
    // The count starts once the last send has returned.
    ExpectHiddenAt(clock.Now() + kHideAfter);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PanelTest, AReleaseOffTheButtonsSendsNothingButKeepsThePanelUp) {
    LeftClickOnIcon();
    RunUntil(clock, kStart + 1.5);
    Release({50, 118}, Qt::LeftButton);   // gap
    Release({140, 157}, Qt::RightButton); // empty cell
    Release({86, 385}, Qt::LeftButton);   // name strip
    EXPECT_TRUE(comm.writes.empty());
    ExpectHiddenAt(kStart + 1.5 + kHideAfter);
}

TEST_F(PanelTest, TheHighlightKeepsItsPlaceWhileThePanelIsHidden) {
    LeftClickOnIcon();
    MoveTo(Centre(0, 3));
    RunUntil(clock, kStart + 5);
    ASSERT_FALSE(panel.isVisible());
    LeftClickOnIcon();
    EXPECT_TRUE(panel.shpButtonHighlight()->isVisible());
    EXPECT_EQ(panel.shpButtonHighlight()->pos(), QPoint(129, 28));
}

TEST_F(PanelTest, TheMenuHasSixLines) {
    const QList<QAction*> entries = panel.mnuTrayIcon()->actions();
    ASSERT_EQ(entries.size(), 6);
    const QStringList captions = {"Send Te&xt", "&Recorder", "&Titler", "Serial &Port...", "", "&Close Corvina"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entries[i]->text(), captions[i]) << i;
        EXPECT_EQ(entries[i]->isSeparator(), i == 4) << i;
    }
    EXPECT_EQ(panel.mnuTrayIcon()->defaultAction(), nullptr);
}

TEST_F(PanelTest, OtherClicksOnTheIconPopUpTheMenuAndLeaveThePanelAlone) {
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        LeftClickOnIcon();
        RunUntil(clock, clock.Now() + 1.5);
        const double shownUntil = clock.Now() + 0.5;
        Q_EMIT panel.TrayIcon1()->activated(reason);
        EXPECT_TRUE(panel.mnuTrayIcon()->isVisible()) << reason;
        EXPECT_TRUE(panel.tmrDisappearance().IsEnabled()) << reason;
        ExpectHiddenAt(shownUntil);
        panel.mnuTrayIcon()->hide();
    }
    Q_EMIT panel.TrayIcon1()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.tmrDisappearance().IsEnabled());
}

TEST_F(PanelTest, SendTextSendsWhatWasTypedWhileThePanelStaysUp) {
    LeftClickOnIcon();
    input.answers = {std::string("AB")};
    input.whileOpen = [&] {
        EXPECT_FALSE(panel.tmrDisappearance().IsEnabled());
        RunUntil(clock, clock.Now() + 5);  // the user takes time to type
        EXPECT_TRUE(panel.isVisible());
    };
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(input.prompts, (std::vector<std::string>{"Enter text to send:"}));
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130065, 1303130066}));
    ExpectHiddenAt(clock.Now() + kHideAfter);
}

TEST_F(PanelTest, SendTextWithCancelOrNothingTypedSendsNothingAndRestoresTheTimer) {
    for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(answer ? "empty entry" : "Cancel") + (shown ? ", panel up" : ", panel hidden"));
            if (shown) LeftClickOnIcon();
            RunUntil(clock, clock.Now() + 1);
            input.answers = {answer};
            input.whileOpen = [&] { RunUntil(clock, clock.Now() + 3); };
            Entry("Send Te&xt")->trigger();
            EXPECT_TRUE(comm.writes.empty());
            EXPECT_EQ(panel.tmrDisappearance().IsEnabled(), shown);
            if (shown) {
                // A full count from the moment the box closed.
                ExpectHiddenAt(clock.Now() + kHideAfter);
            } else {
                RunUntil(clock, clock.Now() + 5);
                EXPECT_FALSE(panel.isVisible());
            }
        }
    }
    EXPECT_TRUE(messages.texts.empty());
}

// While another run holds the deck, the box says what holds it; a text of
// several characters is refused, one character still goes out. Send Text
// holds the deck while its text goes out.
TEST_F(PanelTest, SendTextOfSeveralCharactersWaitsForTheRunThatHoldsTheDeck) {
    using corvina::runtime::ClaimDeck;
    using corvina::runtime::RunName;
    {
        const auto recording = ClaimDeck(RunName::Part("recorder"), "is recording track 3");
        ASSERT_TRUE(recording);
        // Refused, the text comes back in the box, which says why: a
        // message box would hold up the recording.
        input.answers = {std::string("AB"), std::string("C")};
        Entry("Send Te&xt")->trigger();
        const std::string prompt = "Enter text to send:\n\nThe recorder is recording track 3: only a single "
                                   "character goes out until it has finished.";
        EXPECT_EQ(input.prompts,
                  (std::vector<std::string>{
                      prompt, "Enter text to send:\n\nThe deck is busy: the recorder is recording track 3. "
                              "Nothing was sent."}));
        EXPECT_EQ(input.texts, (std::vector<std::string>{"", "AB"}));
        EXPECT_TRUE(messages.texts.empty());
        EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130067}));
    }
    std::vector<std::string> told;
    const corvina::runtime::DeckWatch watch([&] {
        const auto holder = corvina::runtime::DeckHolderNow();
        told.push_back(holder ? holder->Words() : "free");
    });
    input.answers = {std::string("DE")};
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(told, (std::vector<std::string>{"The Send Text box is sending a text", "free"}));
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130067, 1303130068, 1303130069}));
    EXPECT_FALSE(corvina::runtime::DeckHolderNow());
}

// The box is a window of its own: the menu's handler returns while it is
// open, timers and sends go on, a second Send Text brings the same box
// forward, and the text goes out when the user answers; the panel's count
// starts afresh after it.
TEST_F(PanelTest, TheSendTextBoxHoldsNothingUpWhileItIsOpen) {
    LeftClickOnIcon();
    input.holding = true;
    input.answers = {std::string("AB")};
    int ticks = 0;
    const auto other = timers.MakeTimer(500, [&] { ++ticks; });
    other->Enable();
    Entry("Send Te&xt")->trigger();
    ASSERT_TRUE(input.Open());
    EXPECT_FALSE(panel.tmrDisappearance().IsEnabled());
    RunUntil(clock, kStart + 5.2);
    EXPECT_EQ(ticks, 10);
    EXPECT_TRUE(panel.isVisible());
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(input.prompts.size(), 1u);
    ASSERT_TRUE(input.Answer());
    EXPECT_FALSE(input.Open());
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130065, 1303130066}));
    ExpectHiddenAt(clock.Now() + kHideAfter);
}

TEST_F(PanelTest, SendTextToAPortThatCannotBeOpenedSaysSoOnce) {
    comm.portPresent = false;
    input.answers = {std::string("abcd")};
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(messages.texts,
              (std::vector<std::string>{"Cannot open port\n/dev/ttyFAKE: No such file or directory"}));
    EXPECT_TRUE(comm.writes.empty());
    EXPECT_NEAR(clock.Now(), kStart + 10.0, 0.1);
}

// The adapter pulled out after the first character and put back after the
// third: one box for the loss, the rest go out, and the end says what was lost.
TEST_F(PanelTest, SendTextWithThePortLostOnTheWaySaysSoOnceAndCountsTheRest) {
    input.answers = {std::string("abcde")};
    std::optional<double> lostAt;
    comm.beforeOpen = [&] {
        // The opens: the look before the text, "a", then "b" on.
        if (!lostAt && comm.writes.size() == 1) lostAt = clock.Now();
        // "b" and "c" each give up after their 10 s; "d" finds it back.
        comm.portPresent = !lostAt || clock.Now() > *lostAt + 20.5;
    };
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130097, 1303130100, 1303130101}));
    EXPECT_EQ(messages.texts, (std::vector<std::string>{"Cannot open port\n/dev/ttyFAKE: No such file or directory",
                                                        "2 codes did not reach the deck, from character 2 on."}));
}

// While a text goes out the program answers: the icon's tool tip says how
// far it is, the menu offers to stop, and a panel click goes out between
// two characters, each line half a second from the one before.
TEST_F(PanelTest, DuringSendTextTheToolTipTellsHowFarItIsAndThePanelSends) {
    corvina::testing::FakeNotices notices;
    corvina::desktop::RunReports reports(notices);
    reports.AtRest(corvina::panel::RemotePanel::AtRestText("/dev/ttyUSB0"));
    panel.panel().SetReports(&reports);
    EXPECT_EQ(notices.toolTips, (std::vector<std::string>{"Corvina: sends to /dev/ttyUSB0"}));

    input.answers = {std::string("ABCD")};
    std::vector<std::string> captionsDuring;
    double releasedAt = 0;
    clock.At(kStart + 1.0, [&] {
        captionsDuring.push_back(panel.mnuTrayIcon()->actions().front()->text().toStdString());
        LeftClickOnIcon();
        MoveTo(Centre(2, 0));  // MD play
        Release(Centre(2, 0), Qt::LeftButton);
        releasedAt = clock.Now();
    });
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(captionsDuring, (std::vector<std::string>{"&Stop Sending Text"}));
    EXPECT_EQ(panel.mnuTrayIcon()->actions().front()->text(), "Send Te&xt");
    const auto codes = SentCodes(comm.lines());
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 500015042), 1);
    EXPECT_NE(codes.front(), 500015042);
    EXPECT_NE(codes.back(), 500015042);
    for (std::size_t i = 1; i < comm.writes.size(); ++i)
        EXPECT_GE(comm.writes[i].start - comm.writes[i - 1].end, 0.5 - 1e-3) << i;
    EXPECT_EQ(notices.toolTips, (std::vector<std::string>{
                                    "Corvina: sends to /dev/ttyUSB0", "Corvina: sending text, 1 of 4 characters",
                                    "Corvina: sending text, 2 of 4 characters", "Corvina: sending text, 3 of 4 characters",
                                    "Corvina: sending text, 4 of 4 characters", "Corvina: sends to /dev/ttyUSB0"}));
    // The panel shown during the text keeps its own count, from the release:
    // the press waits its turn after the character under way.
    ExpectHiddenAt(releasedAt + kHideAfter);
}

TEST_F(PanelTest, StopSendingTextEndsItAfterTheCharacterUnderWay) {
    input.answers = {std::string("ABCDEFGH")};
    std::size_t linesAtStop = 0;
    // In the wait before the third character.
    clock.At(kStart + 1.2, [&] {
        linesAtStop = comm.writes.size();
        Entry("&Stop Sending Text")->trigger();
    });
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(linesAtStop, 2u);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{1303130065, 1303130066, 1303130067}));
    EXPECT_TRUE(messages.texts.empty());
    // Over: the entry sends a text again.
    input.answers = {std::string("Z")};
    Entry("Send Te&xt")->trigger();
    EXPECT_EQ(SentCodes(comm.lines()).back(), 1303130090);
}

// Five buttons clicked 0.1 s apart go out in click order, each half a second
// after the one before; the clicks made while a press waits its turn are
// handled at once, and the panel stays up meanwhile.
TEST_F(PanelTest, PressesGoOutInTheOrderTheyWereClicked) {
    LeftClickOnIcon();
    const struct {
        int row, column;
        std::int64_t code;
    } clicks[] = {{2, 0, 500015042}, {2, 1, 500015041}, {2, 2, 500015040}, {2, 3, 1301850045}, {3, 0, 500015032}};
    Release(Centre(clicks[0].row, clicks[0].column), Qt::LeftButton);  // MD play goes out at once
    RunUntil(clock, clock.Now() + 0.1);
    std::vector<double> handledAt;
    for (int i = 2; i < 5; ++i)
        clock.At(clock.Now() + 0.1 * (i - 1), [&, i] {
            handledAt.push_back(clock.Now());
            EXPECT_TRUE(panel.isVisible());
            Release(Centre(clicks[i].row, clicks[i].column), Qt::LeftButton);
        });
    Release(Centre(clicks[1].row, clicks[1].column), Qt::LeftButton);  // MD pause waits its half second
    std::vector<std::int64_t> expected;
    for (const auto& click : clicks) expected.push_back(click.code);
    EXPECT_EQ(SentCodes(comm.lines()), expected);
    ASSERT_EQ(handledAt.size(), 3u);
    for (std::size_t i = 1; i < comm.writes.size(); ++i)
        EXPECT_NEAR(comm.writes[i].start - comm.writes[i - 1].end, 0.5, 0.03) << i;
    EXPECT_TRUE(messages.texts.empty());
}

// Held down on a button, the panel stays up; it sends at the release and
// hides 2 s after it.
TEST_F(PanelTest, AHeldPressKeepsThePanelUpAndSendsAtTheRelease) {
    LeftClickOnIcon();
    const QPoint volPlus = Centre(4, 3);
    MoveTo(volPlus);
    QTest::mousePress(panel.windowHandle(), Qt::LeftButton, {}, volPlus);
    RunUntil(clock, clock.Now() + 3.0);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(comm.writes.empty());
    QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, {}, volPlus);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500016018}));
    ExpectHiddenAt(clock.Now() + kHideAfter);
}

// From the keyboard alone: the panel has the focus when it shows, the
// arrows move the ring from button to button (over the empty cells, never
// past the edge), Return and Space send what is under it, and every key
// restarts the count.
TEST_F(PanelTest, TheArrowsMoveTheRingAndReturnOrSpaceSendsWhatIsUnderIt) {
    struct Step {
        Qt::Key key;
        int row, column;
        const char* what;
    };
    const std::vector<Step> steps = {
        {Qt::Key_Right, 0, 0, "the first arrow shows the ring where it was"},
        {Qt::Key_Right, 0, 1, "SLEEP"},
        {Qt::Key_Right, 0, 2, ""},
        {Qt::Key_Right, 0, 3, ""},
        {Qt::Key_Right, 0, 3, "stays at the right edge"},
        {Qt::Key_Up, 0, 3, "stays at the top"},
        {Qt::Key_Down, 1, 3, ""},
        {Qt::Key_Down, 2, 3, ""},
        {Qt::Key_Down, 4, 3, "VOL +, over the empty cell below REPEAT"},
        {Qt::Key_Down, 5, 3, ""},
        {Qt::Key_Down, 7, 3, "over the second empty cell"},
        {Qt::Key_Up, 5, 3, ""},
        {Qt::Key_Left, 5, 2, ""},
        {Qt::Key_Left, 5, 1, ""},
        {Qt::Key_Left, 5, 0, ""},
        {Qt::Key_Left, 5, 0, "stays at the left edge"},
        {Qt::Key_Up, 4, 0, ""},
        {Qt::Key_Up, 3, 0, ""},
        {Qt::Key_Right, 3, 1, "MD next"},
    };
    LeftClickOnIcon();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_TRUE(panel.hasFocus());
    for (const Step& s : steps) {
        RunUntil(clock, clock.Now() + 1.5);
        QTest::keyClick(&panel, s.key);
        ASSERT_TRUE(panel.shpButtonHighlight()->isVisible()) << s.what;
        EXPECT_EQ(panel.shpButtonHighlight()->pos(),
                  QPoint((panel.grid().ButtonLeft(s.column) + 14) / 15, (panel.grid().ButtonTop(s.row) + 14) / 15))
            << s.row << "," << s.column << " " << s.what;
    }
    ASSERT_TRUE(panel.isVisible());
    EXPECT_TRUE(comm.writes.empty());
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015033}));
    QTest::keyClick(&panel, Qt::Key_Down);  // CD pause
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015033, 500017057}));
    ExpectHiddenAt(clock.Now() + kHideAfter);
}

// A button held down, by the mouse or by a key, is drawn pressed and keeps
// the panel up; a held Return's repeats send nothing, its release sends
// once; Esc hides the panel at once and sends nothing for a held key.
TEST_F(PanelTest, AHeldKeyOrButtonIsDrawnPressedAndEscHides) {
    const auto pressed = [&] { return panel.shpButtonHighlight()->property("pressed").toBool(); };
    LeftClickOnIcon();
    const QPoint mdPlay = Centre(2, 0);
    MoveTo(mdPlay);
    EXPECT_FALSE(pressed());
    QTest::mousePress(panel.windowHandle(), Qt::LeftButton, {}, mdPlay);
    EXPECT_TRUE(pressed());
    QTest::mouseRelease(panel.windowHandle(), Qt::LeftButton, {}, mdPlay);
    EXPECT_FALSE(pressed());

    QTest::keyPress(&panel, Qt::Key_Return);
    EXPECT_TRUE(pressed());
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
        QApplication::sendEvent(&panel, &repeat);
    }
    RunUntil(clock, clock.Now() + 3.0);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015042}));
    QTest::keyRelease(&panel, Qt::Key_Return);
    EXPECT_FALSE(pressed());
    EXPECT_EQ(SentCodes(comm.lines()), (std::vector<std::int64_t>{500015042, 500015042}));

    QTest::keyPress(&panel, Qt::Key_Space);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.tmrDisappearance().IsEnabled());
    EXPECT_FALSE(pressed());
    QTest::keyRelease(&panel, Qt::Key_Space);
    EXPECT_EQ(comm.writes.size(), 2u);
}

TEST_F(PanelTest, TheIrWindowIsLitWhileACodeIsOnTheLine) {
    LeftClickOnIcon();
    std::vector<bool> litDuringWrite;
    std::vector<QRgb> glassDuringWrite;
    const QPoint glass = frmSimpleRemote::IrWindowRect().center().toPoint();
    comm.duringWrite = [&] {
        litDuringWrite.push_back(panel.IrWindowLit());
        glassDuringWrite.push_back(panel.grab(QRect(glass, QSize(1, 1))).toImage().pixel(0, 0));
    };
    const QRgb dark = panel.grab(QRect(glass, QSize(1, 1))).toImage().pixel(0, 0);
    Release(Centre(2, 0), Qt::LeftButton);
    Release(Centre(2, 1), Qt::LeftButton);
    EXPECT_EQ(litDuringWrite, (std::vector<bool>{true, true}));
    EXPECT_FALSE(panel.IrWindowLit());
    ASSERT_EQ(glassDuringWrite.size(), 2u);
    EXPECT_GT(qRed(glassDuringWrite[0]), 200);
    EXPECT_LT(qGreen(glassDuringWrite[0]), 80);
    EXPECT_LT(qRed(dark), 150);
}

TEST_F(PanelTest, RecorderTitlerAndSerialPortEntriesRunTheirHooks) {
    Entry("&Recorder")->trigger();  // nothing set: nothing happens
    Entry("&Titler")->trigger();
    std::vector<std::string> shown;
    panel.panel().ShowRecorder = [&] { shown.push_back("recorder"); };
    panel.panel().ShowTitler = [&] { shown.push_back("titler"); };
    LeftClickOnIcon();
    RunUntil(clock, kStart + 1.5);
    Entry("&Recorder")->trigger();
    Entry("&Titler")->trigger();
    Entry("Serial &Port...")->trigger();  // nothing set
    panel.panel().ShowSerialPort = [&] { shown.push_back("serial port"); };
    Entry("Serial &Port...")->trigger();
    EXPECT_EQ(shown, (std::vector<std::string>{"recorder", "titler", "serial port"}));
    ExpectHiddenAt(kStart + kHideAfter);
}

TEST_F(PanelTest, CloseTakesTheIconAwayAndEndsTheProgram) {
    Entry("&Close Corvina")->trigger();
    EXPECT_EQ(ending.requests, 1);
    EXPECT_FALSE(panel.TrayIcon1()->isVisible());
}

TEST(PanelPlace, FixedPlaceKeptInsideTheAvailableArea) {
    struct Case {
        QRect available;
        QPoint place;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1280, 1024}, {949, 427}},
        {{0, 0, 1920, 1040}, {949, 427}},
        {{0, 0, 1122, 827}, {949, 427}},   // just fits
        {{0, 0, 1024, 768}, {851, 368}},
        {{0, 0, 800, 600}, {627, 200}},
        {{0, 32, 1280, 760}, {949, 392}},  // a panel bar on top
        {{1000, 0, 1280, 1024}, {1000, 427}},
        {{0, 0, 160, 300}, {0, 0}},        // too small: the top-left corner stays on screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmSimpleRemote::PlaceWithin(c.available), c.place)
            << c.available.x() << "," << c.available.y() << " " << c.available.width() << "x" << c.available.height();
}

TEST(Pictures, TrayGlyphWithoutItsSilverBackground) {
    // The glyph's pixels are those that tray.png does not mask out in silver.
    const QImage tray = corvina::assets::TrayIcon().pixmap(QSize(16, 16), 1.0).toImage();
    ASSERT_EQ(tray.size(), QSize(16, 16));
    const QImage source(QStringLiteral(CORVINA_ASSETS_DIR "/tray.png"));
    ASSERT_EQ(source.size(), QSize(16, 16));
    int clear = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool silver = source.pixel(x, y) == qRgb(192, 192, 192);
            EXPECT_EQ(qAlpha(tray.pixel(x, y)), silver ? 0 : 255) << x << "," << y;
            if (!silver) {
                EXPECT_EQ(tray.pixel(x, y), source.pixel(x, y)) << x << "," << y;
            }
            clear += silver;
        }
    EXPECT_GT(clear, 0);
    EXPECT_LT(clear, 256);
}

TEST(Pictures, DrawnAtThePixelDensityAskedFor) {
    // At scale 2 the picture has twice the pixels, with detail of its own:
    // a bitmap stretched to that size would repeat every pixel 2 x 2.
    const QPixmap handset = corvina::assets::Handset(2.0);
    EXPECT_EQ(handset.size(), QSize(346, 800));
    EXPECT_EQ(handset.deviceIndependentSize(), QSizeF(173, 400));
    const QImage image = handset.toImage();
    int uneven = 0;
    for (int y = 0; y < 800; y += 2)
        for (int x = 0; x < 346; x += 2)
            uneven += image.pixel(x, y) != image.pixel(x + 1, y) || image.pixel(x, y) != image.pixel(x, y + 1);
    EXPECT_GT(uneven, 173 * 400 / 20);

    for (const QIcon& icon : {corvina::assets::ProgramIcon(), corvina::assets::MiniDiscIcon(),
                              corvina::assets::TrayIcon()}) {
        const QPixmap big = icon.pixmap(QSize(32, 32), 2.0);
        EXPECT_EQ(big.size(), QSize(64, 64));
        EXPECT_FALSE(big.toImage().isNull());
    }
}

// Asked for any size, an icon comes at that size, its picture a square in
// the middle: never stretched to a slot wider than it is tall, whether its
// size was drawn or comes scaled from another.
TEST(Pictures, AnIconFillsTheSizeAskedForAsASquareInTheMiddle) {
    const QSize sizes[] = {{16, 16}, {24, 24}, {30, 24}, {24, 30}, {40, 40}, {100, 100}};
    for (const QIcon& icon : {corvina::assets::TrayIcon(), corvina::assets::ProgramIcon()})
        for (const QSize& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            const QImage image = icon.pixmap(size, 1.0).toImage();
            ASSERT_EQ(image.size(), size);
            QRect opaque;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0) opaque |= QRect(x, y, 1, 1);
            const int side = std::min(size.width(), size.height());
            const QRect square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
            ASSERT_FALSE(opaque.isEmpty());
            EXPECT_TRUE(square.contains(opaque)) << opaque.x() << "," << opaque.y() << " " << opaque.width() << "x"
                                                 << opaque.height();
            // The picture spans most of the square: drawn to its size, not left small.
            EXPECT_GE(std::max(opaque.width(), opaque.height()), side * 9 / 16);
        }
}

// Up to 16 pixels the program's icon is the drawing made for that size, not
// the full one scaled down; above, the full one.
TEST(Pictures, TheProgramIconHasADrawingOfItsOwnAt16Pixels) {
    const QIcon icon = corvina::assets::ProgramIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    const QImage small(QStringLiteral(CORVINA_ASSETS_DIR "/corvina-16.png"));
    ASSERT_EQ(small.size(), QSize(16, 16));
    const QImage drawn = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(drawn.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb want = small.pixel(x, y);
            EXPECT_EQ(qAlpha(drawn.pixel(x, y)), qAlpha(want)) << x << "," << y;
            if (qAlpha(want) == 255) {
                EXPECT_EQ(drawn.pixel(x, y), want) << x << "," << y;
            }
        }
    // At 33 pixels it is the full drawing, as the 1:1 rendering shows it.
    const QImage full(QStringLiteral(CORVINA_ASSETS_DIR "/corvina.png"));
    const QImage large = icon.pixmap(QSize(33, 33), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(large.size(), full.size());
    int near = 0;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            near += std::abs(qAlpha(large.pixel(x, y)) - qAlpha(full.pixel(x, y))) <= 8;
    EXPECT_GT(near, 33 * 33 * 95 / 100);
}

TEST(NotificationArea, StartUpWaitsForOneAndGivesUpAfterAWhile) {
    ScriptedClock clock(kStart);
    const auto appearsAt = [&](double when) { return [&clock, when] { return clock.Now() >= when; }; };
    EXPECT_TRUE(corvina::panel::WaitForNotificationArea(appearsAt(kStart), clock, clock, 30));
    EXPECT_EQ(clock.Now(), kStart);
    EXPECT_TRUE(corvina::panel::WaitForNotificationArea(appearsAt(kStart + 3), clock, clock, 30));
    EXPECT_NEAR(clock.Now(), kStart + 3, 0.3);
    const double from = clock.Now();
    const int passes = clock.eventPasses();
    EXPECT_FALSE(corvina::panel::WaitForNotificationArea(appearsAt(kStart + 1000), clock, clock, 30));
    EXPECT_NEAR(clock.Now(), from + 30, 0.01);
    EXPECT_GT(clock.eventPasses() - passes, 10);  // handles events meanwhile, in short waits
}

}  // namespace
