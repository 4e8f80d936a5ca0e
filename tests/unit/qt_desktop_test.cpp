#include "desktop/QtDesktop.h"
#include "desktop/SingleInstance.h"
#include "ir/modSonyIR.h"
#include "tests/support/FakeComm.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using corvina::desktop::QtDesktop;
using corvina::desktop::SingleInstance;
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

// What a modal box showed, read as soon as it is open; answer then presses
// one of its buttons.
struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    Qt::TextFormat format = Qt::RichText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    bool pointerBusy = false;

    void WatchFor(std::function<void(QMessageBox&)> answer) {
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            format = box->textFormat();
            buttons = box->standardButtons();
            if (box->defaultButton()) byDefault = box->standardButton(box->defaultButton());
            pointerBusy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            answer(*box);
        });
    }
};

TEST(QtDesktop, MessagesAreCaptionedCorvinaWithOneOkAndNoIcon) {
    QtDesktop desktop;
    SeenBox seen;
    seen.WatchFor([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    // A short write is reported with its reason below, once the port is
    // closed and the pointer is back.
    corvina::testing::FakeComm comm;
    comm.shortBy = 1;
    modSonyIR ir(desktop.services(), comm);
    ir.SendCode(500015042);
    EXPECT_EQ(seen.caption, "Corvina");
    EXPECT_EQ(seen.text, "Write error\n/dev/ttyFAKE: the line did not drain within 5.2 s (flow control?)");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_FALSE(seen.pointerBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDesktop, MessagesShowTheirTextAsItStands) {
    QtDesktop desktop;
    const std::string text = "Cannot open the playlist \"/music/<b>2020/list.m3u\": No such file or directory";
    SeenBox seen;
    seen.WatchFor([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
    desktop.ShowMessage(text);
    EXPECT_EQ(seen.format, Qt::PlainText);  // not read as markup
    EXPECT_EQ(seen.text.toStdString(), text);
}

// A message ends with one full stop, also where it ends with a reason from
// the system that brings its own (Windows' ones end with ".\r\n").
TEST(Messages, EndWithOneFullStop) {
    const std::pair<std::string, std::string> cases[] = {
        {"Cannot open the playlist \"a.m3u\": No such file or directory",
         "Cannot open the playlist \"a.m3u\": No such file or directory."},
        {"COM2: The system cannot find the file specified.\r\n", "COM2: The system cannot find the file specified."},
        {"it is negative.", "it is negative."},
        {"unknown option '--x' ", "unknown option '--x'."},
        {"Record anyway?", "Record anyway?"},
        {"Stop!", "Stop!"},
        {"denied (is the user in the dialout group?)", "denied (is the user in the dialout group?)."},
        {"", ""},
    };
    for (const auto& [text, sentence] : cases) EXPECT_EQ(corvina::desktop::Sentence(text), sentence) << text;
}

TEST(QtDesktop, AQuestionHasYesAndNoWithNoTheDefault) {
    QtDesktop desktop;
    const QString question = "Entry 1 \"<b>.mp3\" cannot be played\n\nRecord anyway?";
    // Enter takes the default; a click on Yes says yes.
    for (const bool clickYes : {false, true}) {
        SeenBox seen;
        seen.WatchFor([clickYes](QMessageBox& box) {
            if (clickYes) box.button(QMessageBox::Yes)->click();
            else QTest::keyClick(&box, Qt::Key_Return);
        });
        EXPECT_EQ(desktop.AskYesNo(question.toStdString()), clickYes);
        EXPECT_EQ(seen.caption, "Corvina");
        EXPECT_EQ(seen.text, question);
        EXPECT_EQ(seen.format, Qt::PlainText);  // as it is, not as markup
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen.byDefault, QMessageBox::No);
    }
}

}  // namespace

namespace {

// (The other start being told to show, and a crashed holder, are run end to
// end with the real program.)
TEST(SingleInstance, OnePerDisplayAndAHolderThatDoesNotAnswerIsNoAnswer) {
    const corvina::testing::TempDir folder("instance");
    const QString dir = QString::fromStdString(folder.path().string());
    // A socket file left behind is no obstacle to the first.
    folder.Write("corvina-:5.socket", "");
    SingleInstance first(QStringLiteral(":5"), dir);
    ASSERT_EQ(first.ClaimOrTell(), SingleInstance::Claim::First);
    EXPECT_TRUE(first.listening());

    // This thread blocks in the second's wait, so the first cannot answer.
    SingleInstance sameDisplay(QStringLiteral(":5.0"), dir);
    EXPECT_EQ(sameDisplay.ClaimOrTell(300), SingleInstance::Claim::NoAnswer);
    EXPECT_FALSE(sameDisplay.listening());

    SingleInstance otherDisplay(QStringLiteral(":6"), dir);
    EXPECT_EQ(otherDisplay.ClaimOrTell(300), SingleInstance::Claim::First);
    EXPECT_TRUE(otherDisplay.listening());
    EXPECT_NE(otherDisplay.socketPath(), first.socketPath());
}

}  // namespace
