/*
 * Keeps the time as a number and the actions in a map sorted by due time. Sleep only moves the
 * time; the two event methods also run what is due, through RunDue. The message recorder stamps
 * messages with this clock and answers questions from a queue.
 */
#include "tests/support/ScriptedClock.h"

#include <cmath>

namespace corvina::testing {

float ScriptedClock::TimeOfDay() {
    return static_cast<float>(std::fmod(now_, desktop::kSecondsPerDay));
}

void ScriptedClock::Sleep(double seconds) {
    if (seconds > 0) {
        now_ += seconds;
        slept_ += seconds;
    }
}

void ScriptedClock::ProcessPendingEvents() {
    ++eventPasses_;
    RunDue();
}

void ScriptedClock::WaitForEvents(double maxSeconds) {
    ++eventPasses_;
    const double until = now_ + std::max(0.0, maxSeconds);
    // Time stops at the first action: from 10 with 5 to wait, one due at 12 gives 12. An overdue
    // one leaves the time as it is.
    if (!actions_.empty() && actions_.begin()->first <= until)
        now_ = std::max(now_, actions_.begin()->first);
    else
        now_ = until;
    RunDue();
}

void ScriptedClock::At(double when, std::function<void()> action) {
    actions_.emplace(when, std::move(action));
}

void ScriptedClock::RunDue() {
    // An action may wait in turn and so run later ones itself, nested as real
    // event handlers would be.
    while (!actions_.empty() && actions_.begin()->first <= now_) {
        // The action leaves the map before it runs, so a nested RunDue cannot run it twice.
        auto action = std::move(actions_.begin()->second);
        actions_.erase(actions_.begin());
        action();
    }
}

void MessageRecorder::ShowMessage(const std::string& text) {
    texts.push_back(text);
    times.push_back(clock_ ? clock_->Now() : 0.0);
    pointerBusy.push_back(pointer_ && pointer_->busy());
}

bool MessageRecorder::AskYesNo(const std::string& question) {
    questions.push_back(question);
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

}  // namespace corvina::testing
