#include "desktop/QtDesktop.h"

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
    const int ms = std::clamp(static_cast<int>(std::ceil(maxSeconds * 1000.0)), 0, 24 * 3600 * 1000);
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
    box.exec();
}

}  // namespace corvina::desktop
