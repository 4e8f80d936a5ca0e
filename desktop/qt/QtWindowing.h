#pragma once

#include "desktop/Desktop.h"
#include "desktop/Windowing.h"

#include <QInputDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace corvina::desktop {

// A QInputDialog captioned "Corvina", shown without a modal loop of its own.
class QtInputBox final : public InputBox {
public:
    ~QtInputBox() override;
    void AskText(const std::string& prompt, const std::string& text, Answered answered) override;
    // The box that is open, or nullptr.
    QInputDialog* box() const { return box_.data(); }

private:
    QPointer<QInputDialog> box_;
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
    // For the tests: milliseconds until the next tick; -1 when disabled.
    int RemainingMs() const { return timer_.remainingTime(); }

private:
    QTimer timer_;
    std::function<void()> onTick_;
};

class QtTimers final : public Timers {
public:
    std::unique_ptr<Timer> MakeTimer(int intervalMs, std::function<void()> onTick) override;
};

// std::_Exit(0): nothing runs after it, not even destructors; only
// `beforeEnd` first, which takes away what would outlive the program.
class QtEnding final : public Ending {
public:
    explicit QtEnding(std::function<void()> beforeEnd = {}) : beforeEnd_(std::move(beforeEnd)) {}
    void EndProgramNow() override;

private:
    std::function<void()> beforeEnd_;
};

// The window shows, not minimized, and is the active one: the user sees
// what happens in it.
bool InView(const QWidget& window);

// Hands what the allocator keeps of freed memory back to the system once the
// events now waiting have run (a window's deleteLater among them): a tray
// program goes back to its size at rest after a window closes.
void ReturnFreedMemorySoon();

// Qt's calls on a window, for the window logic that every toolkit shares.
class QtWindowHook final : public WindowHook {
public:
    explicit QtWindowHook(QWidget& window) : window_(&window) {}
    void Hide() override;
    void DeleteLater() override;
    void WhenGone(std::function<void()> gone) override;
    bool Showing() const override;
    void ToFront() override;
    // nullptr once it has gone.
    QWidget* widget() const { return window_.data(); }

private:
    QPointer<QWidget> window_;
};

// Hooks on the windows, for OutlivingRun::WaitFor: none for a null one, nor
// for self.
std::vector<std::unique_ptr<WindowHook>> QtWindowHooks(const std::vector<QWidget*>& windows, const QWidget* self);

// A WindowSlot of Qt windows; each is deleted when it closes.
class QtWindowSlot {
public:
    using Make = std::function<QWidget*(const std::vector<QWidget*>& finishing)>;
    explicit QtWindowSlot(Make make);
    void Show() { slot_.Show(); }
    // The window that shows now, or nullptr.
    QWidget* window() const;

private:
    WindowSlot slot_;
};

}  // namespace corvina::desktop
