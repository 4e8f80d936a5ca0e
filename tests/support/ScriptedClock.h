#pragma once

#include "desktop/Desktop.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvina::testing {

// A clock and an event loop that run on scripted time: nothing waits for real.
// Time is kept as seconds since the midnight of day 0 and may run into later
// days; the time of day is that modulo one day. Waiting advances the time, and
// actions scheduled with At() run as the user-interface events of that moment,
// when the code under test next handles events.
class ScriptedClock final : public desktop::Clock, public desktop::Events {
public:
    explicit ScriptedClock(double start = 36000.0) : now_(start) {}

    float TimeOfDay() override;
    void Sleep(double seconds) override;
    void ProcessPendingEvents() override;
    void WaitForEvents(double maxSeconds) override;

    // Runs action as an event at the given absolute time.
    void At(double when, std::function<void()> action);
    void Advance(double seconds) { now_ += seconds; }
    double Now() const { return now_; }

    int eventPasses() const { return eventPasses_; }
    double sleptSeconds() const { return slept_; }

private:
    void RunDue();

    double now_;
    std::multimap<double, std::function<void()>> actions_;
    int eventPasses_ = 0;
    double slept_ = 0;
};

// Keeps the depth of nested busy periods and how many there were.
class PointerRecorder final : public desktop::Pointer {
public:
    void BeginBusy() override { ++depth; ++begun; }
    void EndBusy() override { --depth; }
    bool busy() const { return depth > 0; }

    int depth = 0;
    int begun = 0;
};

// Keeps every message shown, with the scripted time at which it showed and
// whether the pointer was busy then.
class MessageRecorder final : public desktop::Messages {
public:
    explicit MessageRecorder(const ScriptedClock* clock = nullptr,
                             const PointerRecorder* pointer = nullptr)
        : clock_(clock), pointer_(pointer) {}
    void ShowMessage(const std::string& text) override;
    // Takes the next of answers, No when none is left.
    bool AskYesNo(const std::string& question) override;

    std::vector<std::string> texts;
    std::vector<double> times;
    std::vector<bool> pointerBusy;
    std::deque<bool> answers;
    std::vector<std::string> questions;

private:
    const ScriptedClock* clock_;
    const PointerRecorder* pointer_;
};

}  // namespace corvina::testing
