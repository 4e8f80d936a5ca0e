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

// Runs `answer` on the input box once it is up.
void WhenTheBoxShows(std::function<void(QInputDialog*)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        answer(box);
    });
}

TEST(QtInputBox, AsksUnderTheProgramsNameAndGivesEmptyTextOnCancel) {
    QtInputBox input;
    QString caption, prompt, entry = "not read";
    WhenTheBoxShows([&](QInputDialog* box) {
        caption = box->windowTitle();
        prompt = box->labelText();
        entry = box->textValue();
        box->setTextValue(QString::fromUtf8("Côté A"));
        box->accept();
    });
    EXPECT_EQ(input.AskText("Enter text to send:"), "Côté A");
    EXPECT_EQ(caption, "Corvina");
    EXPECT_EQ(prompt, "Enter text to send:");
    EXPECT_EQ(entry, "");

    WhenTheBoxShows([](QInputDialog* box) {
        box->setTextValue("typed, then cancelled");
        box->reject();
    });
    EXPECT_EQ(input.AskText("Enter text to send:"), "");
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
