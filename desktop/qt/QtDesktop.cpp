#include "desktop/qt/QtDesktop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corvina::desktop {

void QtDesktop::ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtDesktop::WaitForEvents(double maxSeconds) {
    // The timer only wakes the blocking call below when no other event does;
    // the caller looks at its own clock and comes back if time remains.
    const int ms = static_cast<int>(std::ceil(std::clamp(maxSeconds * 1000.0, 0.0, 24 * 3600 * 1000.0)));
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ms);
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtDesktop::BeginBusy() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtDesktop::EndBusy() {
    QGuiApplication::restoreOverrideCursor();
}

void QtDesktop::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationName),
                    QString::fromStdString(text), QMessageBox::Ok);
    // Messages carry outside text, such as a path with "<b>" in it.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDesktop::AskYesNo(const std::string& question) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationName), QString::fromStdString(question),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);  // it quotes file names
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace corvina::desktop
