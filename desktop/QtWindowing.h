#pragma once

#include "desktop/Desktop.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvina::desktop {

// QInputDialog::getText, captioned "Corvina".
class QtInputBox final : public InputBox {
public:
    std::string AskText(const std::string& prompt) override;
};

// A precise QTimer: enabling starts it only if it is not running, and a
// restart is QTimer::start, which begins a full interval.
class QtTimer final : public Timer {
public:
    QtTimer(int intervalMs, std::function<void()> onTick);
    void Enable() override;
    void Disable() override;
    void Restart() override;
    bool IsEnabled() const override;
    int IntervalMs() const override;
    // Milliseconds until the next tick; -1 when disabled.
    int RemainingMs() const { return timer_.remainingTime(); }

private:
    QTimer timer_;
    std::function<void()> onTick_;
};

class QtTimers final : public Timers {
public:
    std::unique_ptr<Timer> MakeTimer(int intervalMs, std::function<void()> onTick) override;
};

// std::_Exit(0): nothing runs after it, not even destructors.
class QtEnding final : public Ending {
public:
    void EndProgramNow() override;
};

// A top-level window that is made when it is first shown and discarded when
// the user closes it, so that the next show makes it afresh with nothing
// kept. A window that shows just comes to the front.
class QtWindowSlot {
public:
    // make returns the new window, or nullptr when there is none to show. It
    // is handed the window closed before, while that one is still finishing
    // a run (it hides at once and goes when the run has returned), so that
    // the new one can wait for it; else nullptr.
    using Make = std::function<QWidget*(QWidget* closing)>;
    explicit QtWindowSlot(Make make) : make_(std::move(make)) {}
    void Show();
    // The window that shows now, or nullptr.
    QWidget* window() const;

private:
    Make make_;
    QPointer<QWidget> window_;
};

}  // namespace corvina::desktop
