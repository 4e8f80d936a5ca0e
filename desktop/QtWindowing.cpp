/*
 * Puts the desktop's windowing interfaces on Qt and looks after top-level windows whose work may
 * go on once they are closed. A slot makes a window through its callback and hands that callback
 * the earlier windows still being taken down, which the new one can count with WaitFor. A close
 * during a run only hides the window; RunEnded then has it deleted, and its destruction lowers the
 * count in the windows waiting for it.
 */
#include "desktop/QtWindowing.h"

#include <QCloseEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QString>

#include <cstdlib>

namespace corvina::desktop {

std::string QtInputBox::AskText(const std::string& prompt) {
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, QString::fromUtf8(kApplicationName),
                                               QString::fromStdString(prompt), QLineEdit::Normal,
                                               QString(), &ok);
    return ok ? text.toStdString() : std::string();
}

QtTimer::QtTimer(int intervalMs, std::function<void()> onTick) : onTick_(std::move(onTick)) {
    // A coarse timer may tick up to 5 % early.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTick_) onTick_();
    });
}

void QtTimer::Enable() {
    // QTimer::start on a running timer would begin its interval anew, and an interval of 0 would
    // tick on every pass of the event loop.
    if (!timer_.isActive() && timer_.interval() > 0) timer_.start();
}

void QtTimer::Disable() {
    timer_.stop();
}

void QtTimer::Restart() {
    if (timer_.interval() > 0)
        timer_.start();
    else
        timer_.stop();
}

bool QtTimer::IsEnabled() const {
    return timer_.isActive();
}

int QtTimer::IntervalMs() const {
    return timer_.interval();
}

std::unique_ptr<Timer> QtTimers::MakeTimer(int intervalMs, std::function<void()> onTick) {
    return std::make_unique<QtTimer>(intervalMs, std::move(onTick));
}

void QtEnding::EndProgramNow() {
    std::_Exit(0);
}

bool InView(const QWidget& window) {
    return window.isVisible() && !window.isMinimized() && window.isActiveWindow();
}

void QtWindowSlot::Show() {
    // A window that closed but is still being taken down (it hides at once
    // and goes only when a run under way has returned) counts as gone.
    if (!window_ || !window_->isVisible()) {
        if (window_) closed_.push_back(window_);
        // Qt clears a QPointer when its widget is destroyed, so the entries left here are windows
        // that still exist.
        std::erase_if(closed_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        std::vector<QWidget*> finishing;
        for (const auto& w : closed_) finishing.push_back(w.data());
        QWidget* made = make_ ? make_(finishing) : nullptr;
        if (!made) return;
        // An accepted close deletes the window; one that KeepUntilRunEnds has ignored leaves it
        // alive.
        made->setAttribute(Qt::WA_DeleteOnClose);
        window_ = made;
    }
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

QWidget* QtWindowSlot::window() const {
    return window_ && window_->isVisible() ? window_.data() : nullptr;
}

OutlivingRun::OutlivingRun(QWidget& window, std::function<void()> waitingChanged)
    : QObject(&window), window_(window), waitingChanged_(std::move(waitingChanged)) {}

void OutlivingRun::WaitFor(const std::vector<QWidget*>& finishing) {
    for (QWidget* other : finishing) {
        if (!other || other == &window_) continue;
        ++waitingFor_;
        // With this object as context the connection ends when it is destroyed, so a waiting
        // window may go before those it waits for.
        connect(other, &QObject::destroyed, this, [this] {
            --waitingFor_;
            if (waitingChanged_) waitingChanged_();
        });
    }
    if (waitingChanged_) waitingChanged_();
}

bool OutlivingRun::KeepUntilRunEnds(QCloseEvent& event, bool running) {
    if (!running) return false;
    closing_ = true;
    event.ignore();
    window_.hide();
    return true;
}

void OutlivingRun::RunEnded() {
    // The window stays until control is back in the event loop, so the handler that calls this can
    // still finish.
    if (closing_) window_.deleteLater();
}

}  // namespace corvina::desktop
