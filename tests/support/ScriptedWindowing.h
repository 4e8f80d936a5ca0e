#pragma once

#include "desktop/Desktop.h"
#include "tests/support/ScriptedClock.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvina::testing {

// Lets scripted time run to `when` as an idle event loop would: every timer
// tick and scheduled action due by then runs at its own moment.
void RunUntil(ScriptedClock& clock, double when);

// Timers on scripted time: a tick is an action scheduled on the clock, so it
// runs when the code under test handles events, or in RunUntil.
class ScriptedTimers final : public desktop::Timers {
public:
    explicit ScriptedTimers(ScriptedClock& clock) : clock_(clock) {}
    std::unique_ptr<desktop::Timer> MakeTimer(int intervalMs, std::function<void()> onTick) override;

private:
    ScriptedClock& clock_;
};

// Answers by itself: each AskText takes the next answer, std::nullopt
// standing for Cancel; with none left it cancels. With `holding` set, the
// box stays open until Answer() gives the next answer.
class ScriptedInputBox final : public desktop::InputBox {
public:
    void AskText(const std::string& prompt, const std::string& text, Answered answered) override;
    // Closes the box that is open with the next answer; false when none is.
    bool Answer();
    bool Open() const { return static_cast<bool>(pending_); }

    std::deque<std::optional<std::string>> answers;
    // Runs while the box is open, as the user's typing would.
    std::function<void()> whileOpen;
    bool holding = false;
    std::vector<std::string> prompts;
    // The entry field's text as each box opened.
    std::vector<std::string> texts;

private:
    Answered pending_;
};

// Notes that the program was asked to end, and returns.
class EndRecorder final : public desktop::Ending {
public:
    void EndProgramNow() override { ++requests; }
    int requests = 0;
};

}  // namespace corvina::testing
