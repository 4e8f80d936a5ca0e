/*
 * Runs the life of top-level windows through WindowHook alone: a slot opens a window and remembers
 * closed ones that still exist, while OutlivingRun keeps a window until its run is over. Callbacks
 * given to WhenGone set the slot's gone flags and lower the count of windows waited for.
 */
#include "desktop/Windowing.h"

#include <utility>

namespace corvina::desktop {

void OutlivingRun::WaitFor(std::vector<std::unique_ptr<WindowHook>> finishing) {
    for (const auto& other : finishing) {
        if (!other) continue;
        // Counted before WhenGone, which calls back at once for a window already gone: 0 to 1 and
        // back to 0.
        ++waitingFor_;
        other->WhenGone([this, life = std::weak_ptr<int>(life_)] {
            if (life.expired()) return;
            --waitingFor_;
            if (waitingChanged_) waitingChanged_();
        });
    }
    if (waitingChanged_) waitingChanged_();
}

bool OutlivingRun::KeepUntilRunEnds(bool running) {
    if (!running) return false;
    closing_ = true;
    if (window_) window_->Hide();
    return true;
}

void OutlivingRun::RunEnded() {
    if (closing_ && window_) window_->DeleteLater();
}

void WindowSlot::Show() {
    // A window that closed but is still being taken down (it hides at once
    // and goes only when a run under way has returned) counts as gone.
    if (!window()) {
        if (window_.hook && !*window_.gone) closed_.push_back(std::move(window_));
        window_ = {};
        std::erase_if(closed_, [](const Held& w) { return *w.gone; });
        std::vector<WindowHook*> finishing;
        for (const Held& w : closed_) finishing.push_back(w.hook.get());
        std::unique_ptr<WindowHook> made = make_ ? make_(finishing) : nullptr;
        if (!made) return;
        window_ = {std::move(made), std::make_shared<bool>(false)};
        // The callback shares the flag, not the slot's entry, so it still reaches the right window
        // after the entry has moved to closed_.
        window_.hook->WhenGone([gone = window_.gone] { *gone = true; });
    }
    window_.hook->ToFront();
}

WindowHook* WindowSlot::window() const {
    return window_.hook && !*window_.gone && window_.hook->Showing() ? window_.hook.get() : nullptr;
}

}  // namespace corvina::desktop
