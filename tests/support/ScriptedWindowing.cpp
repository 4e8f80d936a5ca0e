/*
 * Runs timers and input boxes without real waiting. A timer books its next tick as an action on
 * the shared clock, and each tick that still counts books the one after it. A box keeps its
 * callback pending until an answer is taken from the queue, at once or, when holding, by a later
 * call.
 */
#include "tests/support/ScriptedWindowing.h"

namespace corvina::testing {

void RunUntil(ScriptedClock& clock, double when) {
    do clock.WaitForEvents(when - clock.Now());
    while (clock.Now() < when);
}

namespace {

class ScriptedTimer final : public desktop::Timer {
public:
    ScriptedTimer(ScriptedClock& clock, int intervalMs, std::function<void()> onTick)
        : clock_(clock), state_(std::make_shared<State>()) {
        state_->intervalMs = intervalMs;
        state_->onTick = std::move(onTick);
    }

    void Enable() override {
        if (state_->enabled || state_->intervalMs <= 0) return;
        state_->enabled = true;
        // The clock cannot drop a booked action, so a restart leaves the old tick there. With 500
        // ms, enabled at 1000.0 and restarted at 1000.2, the tick due at 1000.5 finds a newer
        // generation and does nothing; the next is at 1000.7.
        ++state_->generation;
        Schedule(clock_, state_, clock_.Now() + state_->intervalMs / 1000.0);
    }
    void Disable() override { state_->enabled = false; }
    void Restart() override {
        Disable();
        Enable();
    }
    bool IsEnabled() const override { return state_->enabled; }
    int IntervalMs() const override { return state_->intervalMs; }

private:
    struct State {
        bool enabled = false;
        unsigned generation = 0;  // counts enablings; a tick of an earlier one is void
        int intervalMs = 0;
        std::function<void()> onTick;
    };

    static void Schedule(ScriptedClock& clock, const std::shared_ptr<State>& state, double due) {
        clock.At(due, [&clock, weak = std::weak_ptr<State>(state), generation = state->generation, due] {
            const auto s = weak.lock();
            if (!s || !s->enabled || s->generation != generation) return;
            // Counted from due, not from Now(), so a tick handled late does not shift later ones.
            // Booked before onTick, so that a Disable or Restart in there voids it too.
            Schedule(clock, s, due + s->intervalMs / 1000.0);
            if (s->onTick) s->onTick();
        });
    }

    ScriptedClock& clock_;
    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<desktop::Timer> ScriptedTimers::MakeTimer(int intervalMs, std::function<void()> onTick) {
    return std::make_unique<ScriptedTimer>(clock_, intervalMs, std::move(onTick));
}

void ScriptedInputBox::AskText(const std::string& prompt, const std::string& text, Answered answered) {
    if (pending_) return;  // the open box comes forward
    prompts.push_back(prompt);
    texts.push_back(text);
    pending_ = std::move(answered);
    if (holding) return;
    // If this calls Answer() itself, the call below finds nothing pending.
    if (whileOpen) whileOpen();
    Answer();
}

bool ScriptedInputBox::Answer() {
    if (!pending_) return false;
    std::optional<std::string> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    // Closed before its answer is handled, as a real box is.
    const Answered answered = std::move(pending_);
    // A moved-from std::function need not be empty, and pending_ must be for the handler to ask
    // again.
    pending_ = nullptr;
    // Cancel and a used-up queue both arrive as an empty string.
    answered(answer.value_or(std::string()));
    return true;
}

}  // namespace corvina::testing
