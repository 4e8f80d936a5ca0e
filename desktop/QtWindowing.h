#pragma once

#include "desktop/Desktop.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;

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

// The window shows, not minimized, and is the active one: the user sees
// what happens in it.
bool InView(const QWidget& window);

// A top-level window that is made when it is first shown and discarded when
// the user closes it, so that the next show makes it afresh with nothing
// kept. A window that shows just comes to the front.
class QtWindowSlot {
public:
    // make returns the new window, or nullptr when there is none to show. It
    // is handed every window of the slot that was closed but is still there,
    // such as one finishing its run (see OutlivingRun), so that the new one
    // can wait for them all.
    using Make = std::function<QWidget*(const std::vector<QWidget*>& finishing)>;
    explicit QtWindowSlot(Make make) : make_(std::move(make)) {}
    void Show();
    // The window that shows now, or nullptr.
    QWidget* window() const;

private:
    Make make_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> closed_;  // made before window_, maybe gone
};

// For a window whose run may outlive its close. Closed during its run, the
// window hides at once (the tray menu takes it for closed) and goes only once
// the run has returned, so that the run never touches a deleted window. Its
// own run may start only once every window it waits for has gone: two runs
// at once would interleave their codes at the deck.
class OutlivingRun final : public QObject {
public:
    // waitingChanged: the window enables or disables its Go! by Waiting().
    OutlivingRun(QWidget& window, std::function<void()> waitingChanged);

    void WaitFor(const std::vector<QWidget*>& finishing);
    bool Waiting() const { return waitingFor_ > 0; }
    // Closed during the run, which is to stop at its next chance.
    bool Closing() const { return closing_; }

    // From the window's closeEvent. During a run it hides the window, keeps
    // it and returns true; else it lets the close go on and returns false.
    bool KeepUntilRunEnds(QCloseEvent& event, bool running);
    // The run has returned: a window closed during it goes now.
    void RunEnded();

private:
    QWidget& window_;
    std::function<void()> waitingChanged_;
    int waitingFor_ = 0;
    bool closing_ = false;
};

}  // namespace corvina::desktop
