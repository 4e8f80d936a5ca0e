#pragma once

#include <functional>
#include <memory>
#include <string>

// What the core asks of the desktop it runs in. The IR module, the serial
// port class, the panel's behaviour and the recording and titling runs talk
// only to these interfaces, so they build and test without a windowing
// toolkit. desktop/ConsoleDesktop provides them for the command-line
// programs, desktop/qt for the Qt program, desktop/win32 for the Windows one,
// and tests/support (scripted time, recorded messages) for the tests.
namespace corvina::desktop {

inline constexpr double kSecondsPerDay = 86400.0;

// Seconds since midnight as single precision, as every time of the IR module
// is held. It falls back to 0 at midnight; waits count across that.
class Clock {
public:
    virtual ~Clock() = default;
    virtual float TimeOfDay() = 0;
    // Blocks without handling any user-interface event (the send's pacing).
    virtual void Sleep(double seconds) = 0;
};

// The user-interface thread's event handling, entered from inside a handler.
class Events {
public:
    virtual ~Events() = default;
    // Runs every handler that is waiting, nested on this thread, then returns.
    virtual void ProcessPendingEvents() = 0;
    // Like ProcessPendingEvents, but first blocks until an event arrives or
    // maxSeconds have passed, whichever is sooner, so that a wait that keeps
    // the user interface alive does not spin.
    virtual void WaitForEvents(double maxSeconds) = 0;
};

// The application's mouse pointer. Busy periods nest: each BeginBusy is
// matched by one EndBusy, and the pointer is back to normal after the last.
class Pointer {
public:
    virtual ~Pointer() = default;
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

// What a message is about, for the icon of a desktop that shows one.
enum class MessageKind { Error, Warning, Information };

// Modal boxes captioned "Corvina"; on Windows with the icon of their kind.
class Messages {
public:
    virtual ~Messages() = default;
    // A message with one OK button: a failure, unless it says otherwise.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text, MessageKind) { ShowMessage(text); }
    // A question with Yes and No, No the default; true for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
};

inline constexpr const char* kApplicationName = "Corvina";

// A message's text ending in one full stop. A text that ends with a reason
// from the system may bring its own stop, a question its mark: nothing is
// added to those.
inline std::string Sentence(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!') text += '.';
    return text;
}

// The services one part of the program is given, usually all from one desktop.
struct Services {
    Clock& clock;
    Events& events;
    Pointer& pointer;
    Messages& messages;
};

// What the windows ask of the desktop besides the services above.

// A box that asks for one line of text: the prompt, the caption "Corvina",
// the entry field, OK and Cancel. It is a window of its own, not a nested
// event loop: a run under way goes on while the user types.
class InputBox {
public:
    virtual ~InputBox() = default;
    using Answered = std::function<void(const std::string& text)>;
    // Opens the box, its entry field holding `text`, and returns at once.
    // `answered` gets the text as entered (empty on Cancel) when the user
    // closes the box, from the event loop. While a box is open, another
    // AskText brings that one forward and is answered never.
    virtual void AskText(const std::string& prompt, const std::string& text, Answered answered) = 0;
};

// A timer on the user-interface thread. While enabled it ticks every
// interval, also while a handler processes pending events, until disabled.
class Timer {
public:
    virtual ~Timer() = default;
    // Turns it on; a timer that is on keeps its count running as it was.
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    // Off and on again: a full interval begins now, whether it was on or not.
    virtual void Restart() = 0;
    virtual bool IsEnabled() const = 0;
    virtual int IntervalMs() const = 0;

    void SetEnabled(bool on) { on ? Enable() : Disable(); }
};

// Makes timers, disabled at first. An interval of 0 or less never ticks.
class Timers {
public:
    virtual ~Timers() = default;
    virtual std::unique_ptr<Timer> MakeTimer(int intervalMs, std::function<void()> onTick) = 0;
};

// Ends the program at once: no further handler of any window runs, and no
// window's closing handling either.
class Ending {
public:
    virtual ~Ending() = default;
    virtual void EndProgramNow() = 0;
};

}  // namespace corvina::desktop
