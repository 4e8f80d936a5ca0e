#include "desktop/qt/QtWindowing.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using corvina::desktop::QtInputBox;
using corvina::desktop::QtTimer;
using corvina::desktop::QtWindowSlot;

TEST(QtTimer, EnableKeepsARunningCountAndRestartBeginsAFullOne) {
    QtTimer timer(10000, nullptr);
    EXPECT_FALSE(timer.IsEnabled());
    timer.Enable();
    QThread::msleep(300);
    timer.Enable();
    EXPECT_LE(timer.RemainingMs(), 9750);  // counting on from the first Enable
    timer.Restart();
    EXPECT_GT(timer.RemainingMs(), 9750);
    timer.Disable();
    EXPECT_FALSE(timer.IsEnabled());
    timer.Restart();  // also turns a disabled timer on
    EXPECT_TRUE(timer.IsEnabled());
}

TEST(QtTimer, TicksInsideAHandlerThatProcessesEventsUntilDisabled) {
    int ticks = 0;
    std::unique_ptr<QtTimer> timer;
    timer = std::make_unique<QtTimer>(10, [&] {
        if (++ticks == 3) timer->Disable();
    });
    timer->Enable();
    // As a send's wait does: a handler running, events handled inside it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(ticks, 3);
}

// The box is a window of its own: AskText returns at once, the answer
// comes from the event loop, and a second AskText while it is open brings
// that box forward without a second one.
TEST(QtInputBox, AsksUnderTheProgramsNameWithoutAModalLoopAndGivesEmptyTextOnCancel) {
    QtInputBox input;
    std::vector<std::string> answers;
    input.AskText("Enter text to send:", "", [&](const std::string& text) { answers.push_back(text); });
    QInputDialog* box = input.box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Corvina");
    EXPECT_EQ(box->labelText(), "Enter text to send:");
    EXPECT_EQ(box->textValue(), "");
    input.AskText("another", "", [&](const std::string&) { answers.push_back("second box"); });
    EXPECT_EQ(input.box(), box);
    EXPECT_EQ(box->labelText(), "Enter text to send:");
    EXPECT_TRUE(answers.empty());
    box->setTextValue(QString::fromUtf8("Côté A"));
    box->accept();
    EXPECT_EQ(answers, (std::vector<std::string>{"Côté A"}));
    EXPECT_EQ(input.box(), nullptr);

    input.AskText("Enter text to send:", "kept", [&](const std::string& text) { answers.push_back(text); });
    ASSERT_NE(input.box(), nullptr);
    EXPECT_EQ(input.box()->textValue(), "kept");
    input.box()->reject();
    EXPECT_EQ(answers, (std::vector<std::string>{"Côté A", ""}));
}

TEST(QtWindowSlot, MakesTheWindowAtFirstShowAndAfreshAfterItClosed) {
    int made = 0;
    QtWindowSlot slot([&](const std::vector<QWidget*>&) {
        ++made;
        return new QLabel("window");
    });
    EXPECT_EQ(slot.window(), nullptr);
    slot.Show();
    QPointer<QWidget> first = slot.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    slot.Show();  // showing already: stays up, the same window
    EXPECT_EQ(slot.window(), first);
    EXPECT_EQ(made, 1);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first, nullptr);  // discarded with what it held
    EXPECT_EQ(slot.window(), nullptr);
    slot.Show();
    EXPECT_EQ(made, 2);
    ASSERT_NE(slot.window(), nullptr);
    slot.window()->close();
}

TEST(QtWindowSlot, EveryWindowStillGoingIsHandedToTheNextOne) {
    // Windows that refuse to go at once (their runs are under way) but hide.
    std::vector<QWidget*> handedOver = {nullptr};
    QtWindowSlot slot([&](const std::vector<QWidget*>& finishing) {
        handedOver = finishing;
        return new QLabel("window");
    });
    const auto closeDuringRun = [&] {
        QPointer<QWidget> lingering = slot.window();
        lingering->setAttribute(Qt::WA_DeleteOnClose, false);
        lingering->hide();
        return lingering;
    };
    slot.Show();
    EXPECT_TRUE(handedOver.empty());
    QPointer<QWidget> a = closeDuringRun();
    slot.Show();
    ASSERT_NE(slot.window(), nullptr);
    EXPECT_NE(slot.window(), a.data());
    EXPECT_EQ(handedOver, std::vector<QWidget*>{a.data()});  // the new window may wait for it

    // The second closed while idle, the third must still wait for the first.
    slot.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    slot.Show();
    EXPECT_EQ(handedOver, std::vector<QWidget*>{a.data()});
    QPointer<QWidget> c = closeDuringRun();
    slot.Show();
    EXPECT_EQ(handedOver, (std::vector<QWidget*>{a.data(), c.data()}));
    delete a.data();
    slot.window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    slot.Show();
    EXPECT_EQ(handedOver, std::vector<QWidget*>{c.data()});
    slot.window()->close();
    delete c.data();
}

TEST(QtWindowSlot, NothingToShowWithoutAWindow) {
    QtWindowSlot slot([](const std::vector<QWidget*>&) -> QWidget* { return nullptr; });
    slot.Show();
    EXPECT_EQ(slot.window(), nullptr);
}

}  // namespace
