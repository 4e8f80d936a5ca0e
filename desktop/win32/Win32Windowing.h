#pragma once

#include "desktop/Desktop.h"
#include "desktop/Windowing.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace corvina::desktop {

// Runs `work` on a thread of its own, so that a modal loop in it (a menu, a
// dialog) holds up no wait of this thread; then `done` back on this thread,
// from whichever of its message loops runs then, the nested waits and modal
// boxes included.
void RunBeside(std::function<void()> work, std::function<void()> done);

// A dialog with the prompt, the entry field, OK and Cancel, captioned
// "Corvina", on a thread of its own.
class Win32InputBox final : public InputBox {
public:
    void AskText(const std::string& prompt, const std::string& text, Answered answered) override;

private:
    // The box that is open, shared with its thread.
    std::shared_ptr<std::atomic<HWND>> open_;
};

// A thread timer (SetTimer without a window): its ticks come through every
// message loop of the thread, the nested waits and modal boxes included.
class Win32Timer final : public Timer {
public:
    Win32Timer(int intervalMs, std::function<void()> onTick);
    ~Win32Timer() override;
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void Enable() override;
    void Disable() override;
    void Restart() override;
    bool IsEnabled() const override { return id_ != 0; }
    int IntervalMs() const override { return intervalMs_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);

    int intervalMs_;
    std::function<void()> onTick_;
    UINT_PTR id_ = 0;
};

class Win32Timers final : public Timers {
public:
    std::unique_ptr<Timer> MakeTimer(int intervalMs, std::function<void()> onTick) override;
};

// Ends the process at once: no handler, destructor or exit routine runs.
class Win32Ending final : public Ending {
public:
    void EndProgramNow() override;
};

// Twips and the screen's pixels: 1440 twips to the inch at the screen's
// dots per inch (15 twips a pixel at 96).
int TwipsToScreenPixels(int twips);
float ScreenPixelsToTwips(int pixels);
int ScreenDpi();
// The same at a window's own dots per inch (its monitor's, once Windows has
// told it with WM_DPICHANGED); the screen's for a window not the program's.
int WindowDpi(HWND window);
int TwipsToWindowPixels(HWND window, int twips);
float WindowPixelsToTwips(HWND window, int pixels);

// An icon of the program's resources at that size; 0 by 0 for its own.
// Loaded once and kept for the whole run: never destroy it.
HICON ResourceIcon(int id, int width, int height);

// A window's text as UTF-16.
std::wstring WindowText(HWND window);
// A child control of a window, visible, in the desktop's dialog font;
// WS_TABSTOP when it takes the focus.
HWND MakeControl(HWND parent, int id, const wchar_t* kind, const wchar_t* text, DWORD style, DWORD exStyle = 0);
// Moves a control to a place in twips, at its window's dots per inch; the
// place is kept, and taken again when the window moves to a monitor of
// another scale.
void PlaceInTwips(HWND control, int left, int top, int width, int height);

// The message-box font of the desktop, for the controls of a window; its
// bold form, for values beside their captions.
HFONT DialogFont();
HFONT BoldDialogFont();

// Enables or disables a control; a control that had the focus hands it to
// `instead` as it is disabled, so that the keys still reach the window.
void EnableKeepingFocus(HWND control, bool enabled, HWND instead);

// The window class of every top-level window of the program.
inline constexpr const wchar_t* kProgramWindowClass = L"CorvinaWindow";

// Said when a window of the program could not be made.
inline constexpr const char* kNoWindow = "Corvina could not make its window.";

// A top-level window of the program behind an object: its messages go to
// HandleMessage. A window made with deleteWhenDestroyed owns itself: the
// object goes when its window is destroyed (by DestroyWindow, or by a
// WM_CLOSE that HandleMessage passes on to the default handling). Given the
// focus, as when it is activated again, it hands it on to the control that
// last had it, or else to its first control that takes it. A window with a
// caption moved to a monitor of another scale (WM_DPICHANGED) takes the size
// Windows proposes and lays its controls out again at the new scale, their
// type too.
class Win32Window {
public:
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND hwnd() const { return hwnd_; }
    // The window's dots per inch.
    int dpi() const { return dpi_; }
    // It shows, not minimized, and is the active window: the user sees what
    // happens in it.
    bool InView() const {
        return hwnd_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_) && GetActiveWindow() == hwnd_;
    }
    bool IsShowing() const { return hwnd_ && IsWindowVisible(hwnd_); }

    // Watches this object's life: expired once it is gone.
    std::weak_ptr<void> LifeToken() const { return life_; }
    // Runs when the window is destroyed, or as its object goes.
    void WhenDestroyed(std::function<void()> action) { whenDestroyed_.push_back(std::move(action)); }

    // Destroys the window once the handler running now has returned, as a
    // window closed during its run does when the run is over.
    void DestroyLater();

protected:
    explicit Win32Window(bool deleteWhenDestroyed) : deleteWhenDestroyed_(deleteWhenDestroyed) {}
    // Makes the window with a client area of that size in pixels, hidden,
    // with the big and the small icon of that resource, if any.
    bool Create(const std::wstring& title, DWORD style, DWORD exStyle, int clientWidth, int clientHeight,
                int iconId = 0);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void ChangeDpi(int dpi, const RECT& proposed);

    HWND hwnd_ = nullptr;
    int dpi_ = ScreenDpi();
    // The control that had the focus when the window was last deactivated.
    HWND lastFocus_ = nullptr;
    bool deleteWhenDestroyed_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::vector<std::function<void()>> whenDestroyed_;
};

// Win32's calls on a window of the program, for the window logic that every
// toolkit shares.
class Win32WindowHook final : public WindowHook {
public:
    explicit Win32WindowHook(Win32Window& window) : window_(&window), life_(window.LifeToken()) {}
    void Hide() override;
    void DeleteLater() override;
    void WhenGone(std::function<void()> gone) override;
    bool Showing() const override;
    void ToFront() override;
    // nullptr once it has gone.
    Win32Window* window() const { return life_.expired() ? nullptr : window_; }

private:
    Win32Window* window_;
    std::weak_ptr<void> life_;
};

// Hooks on the windows, for OutlivingRun::WaitFor: none for a null one, nor
// for self.
std::vector<std::unique_ptr<WindowHook>> Win32WindowHooks(const std::vector<Win32Window*>& windows,
                                                          const Win32Window* self);

// A WindowSlot of the program's windows, each of which owns itself. A window
// that could not be made is discarded and messages says so.
class Win32WindowSlot {
public:
    using Make = std::function<Win32Window*(const std::vector<Win32Window*>& finishing)>;
    Win32WindowSlot(Messages& messages, Make make);
    void Show() { slot_.Show(); }
    // The window that shows now, or nullptr.
    Win32Window* window() const;

private:
    WindowSlot slot_;
};

}  // namespace corvina::desktop
