#include "desktop/QtDesktop.h"
#include "ir/modSonyIR.h"
#include "tests/support/FakeComm.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using corvina::desktop::QtDesktop;
using corvina::ir::modSonyIR;

TEST(QtDesktop, PauseRunsTheEventsThatArriveDuringIt) {
    QtDesktop desktop;
    corvina::testing::FakeComm comm;
    modSonyIR ir(desktop.services(), comm);
    bool fired = false;
    QTimer::singleShot(50, [&] { fired = true; });
    const auto start = std::chrono::steady_clock::now();
    ir.Pause(300);
    EXPECT_TRUE(fired);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
}

TEST(QtDesktop, MessagesAreCaptionedCorvinaWithOneOkAndNoIcon) {
    QtDesktop desktop;
    QString caption, text;
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::Warning;
    bool pointerBusy = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        pointerBusy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        box->button(QMessageBox::Ok)->click();
    });
    // A short write is reported while the send still shows the busy pointer.
    corvina::testing::FakeComm comm;
    comm.shortBy = 1;
    modSonyIR ir(desktop.services(), comm);
    ir.SendCode(500015042);
    EXPECT_EQ(caption, "Corvina");
    EXPECT_EQ(text, "Write error");
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(pointerBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
