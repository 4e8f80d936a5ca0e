#include "desktop/QtWindowing.h"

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

void QtWindowSlot::Show() {
    // A window that closed but is still being taken down (it hides at once
    // and goes only when a run under way has returned) counts as gone.
    if (!window_ || !window_->isVisible()) {
        QWidget* made = make_ ? make_(window_.data()) : nullptr;
        if (!made) return;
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

}  // namespace corvina::desktop
