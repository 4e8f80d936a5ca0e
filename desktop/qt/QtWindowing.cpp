/*
 * Carries out the shared window interfaces with Qt: a text prompt, a timer, the program's end, and
 * hooks on windows. The open box and the hooked windows are held by QPointer, which turns null
 * once Qt deletes the object, so a hook may outlive its window and then treats it as gone. A
 * window made by the slot deletes itself on close, and its destruction queues a trim of the heap.
 */
#include "desktop/qt/QtWindowing.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <malloc.h>

#include <cstdlib>

namespace corvina::desktop {

QtInputBox::~QtInputBox() {
    delete box_.data();
}

void QtInputBox::AskText(const std::string& prompt, const std::string& text, Answered answered) {
    // One box at a time: a second call only brings the open one forward, and its own prompt, text
    // and handler are dropped.
    if (box_) {
        box_->show();
        box_->raise();
        box_->activateWindow();
        return;
    }
    auto* box = new QInputDialog;
    box->setWindowTitle(QString::fromUtf8(kApplicationName));
    box->setLabelText(QString::fromStdString(prompt));
    box->setTextValue(QString::fromStdString(text));
    box->setWindowModality(Qt::NonModal);
    box_ = box;
    QObject::connect(box, &QDialog::finished, box, [this, box, answered = std::move(answered)](int result) {
        // Cancelling answers with an empty string, just as accepting an empty field does.
        const std::string typed = result == QDialog::Accepted ? box->textValue().toStdString() : std::string();
        // Gone before the answer is handled, which may open the next box.
        box_ = nullptr;
        box->hide();
        box->deleteLater();
        if (answered) answered(typed);
    });
    box->show();
    box->raise();
    box->activateWindow();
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
    // start() on a running timer would begin its interval anew, hence the isActive check. An
    // interval of 0 would tick on each pass of the event loop, so it counts as off here and in
    // Restart.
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
    if (beforeEnd_) beforeEnd_();
    std::_Exit(0);
}

bool InView(const QWidget& window) {
    return window.isVisible() && !window.isMinimized() && window.isActiveWindow();
}

void ReturnFreedMemorySoon() {
    QTimer::singleShot(0, [] { malloc_trim(0); });
}

void QtWindowHook::Hide() {
    if (window_) window_->hide();
}

void QtWindowHook::DeleteLater() {
    if (window_) window_->deleteLater();
}

void QtWindowHook::WhenGone(std::function<void()> gone) {
    // For a window already gone the destroyed signal would never come, so `gone` runs at once,
    // inside this call.
    if (!window_)
        gone();
    else
        QObject::connect(window_.data(), &QObject::destroyed, std::move(gone));
}

bool QtWindowHook::Showing() const {
    return window_ && window_->isVisible();
}

void QtWindowHook::ToFront() {
    if (!window_) return;
    // show() alone would leave a minimized window minimized.
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

std::vector<std::unique_ptr<WindowHook>> QtWindowHooks(const std::vector<QWidget*>& windows, const QWidget* self) {
    std::vector<std::unique_ptr<WindowHook>> hooks;
    for (QWidget* window : windows)
        if (window && window != self) hooks.push_back(std::make_unique<QtWindowHook>(*window));
    return hooks;
}

QtWindowSlot::QtWindowSlot(Make make)
    : slot_([make = std::move(make)](const std::vector<WindowHook*>& finishing) -> std::unique_ptr<WindowHook> {
          // Every window of the slot was made here, with a Qt hook.
          std::vector<QWidget*> windows;
          // A window that has gone by now reaches `make` as a nullptr entry.
          for (WindowHook* hook : finishing) windows.push_back(static_cast<QtWindowHook*>(hook)->widget());
          QWidget* made = make ? make(windows) : nullptr;
          if (!made) return nullptr;
          made->setAttribute(Qt::WA_DeleteOnClose);
          // destroyed is emitted while the window is still being torn down, so the trim waits for
          // the event loop, when its memory has been freed.
          QObject::connect(made, &QObject::destroyed, [] { ReturnFreedMemorySoon(); });
          return std::make_unique<QtWindowHook>(*made);
      }) {}

QWidget* QtWindowSlot::window() const {
    const auto* hook = static_cast<const QtWindowHook*>(slot_.window());
    return hook ? hook->widget() : nullptr;
}

}  // namespace corvina::desktop
