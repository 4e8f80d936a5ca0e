#pragma once

#include <functional>
#include <memory>
#include <vector>

// The life of the program's top-level windows as every toolkit has it: a
// window made afresh at each opening, and a window whose run outlives its
// close. Each toolkit supplies only its calls on a window (WindowHook).
namespace corvina::desktop {

// A toolkit's calls on one of its windows. Each does nothing once the window
// has gone.
class WindowHook {
public:
    virtual ~WindowHook() = default;
    // Hides the window at once.
    virtual void Hide() = 0;
    // Deletes the window once the handler running now has returned.
    virtual void DeleteLater() = 0;
    // Runs gone as the window goes, however it goes; at once if it has gone.
    virtual void WhenGone(std::function<void()> gone) = 0;
    // It shows (minimized counts).
    virtual bool Showing() const = 0;
    // Shows it, restored if minimized, as the active window.
    virtual void ToFront() = 0;
};

// For a window whose run may outlive its close. Closed during its run, the
// window hides at once (the tray menu takes it for closed) and goes only once
// the run has returned, so that the run never touches a deleted window. Its
// own run may start only once every window it waits for has gone: two runs
// at once would interleave their codes at the deck.
class OutlivingRun {
public:
    // waitingChanged: the window enables or disables its Go! by Waiting().
    // Without a window (a run driven by the tests or the bench) nothing is
    // hidden or deleted.
    OutlivingRun(std::unique_ptr<WindowHook> window, std::function<void()> waitingChanged)
        : window_(std::move(window)), waitingChanged_(std::move(waitingChanged)) {}

    // The hooks on the windows to wait for; none may be this window's own.
    void WaitFor(std::vector<std::unique_ptr<WindowHook>> finishing);
    bool Waiting() const { return waitingFor_ > 0; }
    // Closed during the run, which is to stop at its next chance (the tests
    // read it; the runs learn of the close from the window's own call).
    bool Closing() const { return closing_; }

    // From the window's close. During a run it hides the window, keeps it and
    // returns true; else false, and the close goes on.
    bool KeepUntilRunEnds(bool running);
    // The run has returned: a window closed during it goes now.
    void RunEnded();

private:
    std::unique_ptr<WindowHook> window_;
    std::function<void()> waitingChanged_;
    int waitingFor_ = 0;
    bool closing_ = false;
    // Either window may go first: the one that waits may be closed before
    // the other has finished.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// A top-level window that is made when it is first shown and discarded when
// the user closes it, so that the next show makes it afresh with nothing
// kept. A window that shows just comes to the front.
class WindowSlot {
public:
    // make returns the hook on the new window, or nullptr when there is none
    // to show. It is handed every window of the slot that was closed but is
    // still there, such as one finishing its run (see OutlivingRun), so that
    // the new one can wait for them all.
    using Make = std::function<std::unique_ptr<WindowHook>(const std::vector<WindowHook*>& finishing)>;
    explicit WindowSlot(Make make) : make_(std::move(make)) {}
    void Show();
    // The window that shows now, or nullptr.
    WindowHook* window() const;

private:
    struct Held {
        std::unique_ptr<WindowHook> hook;
        std::shared_ptr<bool> gone;
    };

    Make make_;
    Held window_;
    std::vector<Held> closed_;  // made before window_, maybe gone
};

}  // namespace corvina::desktop
