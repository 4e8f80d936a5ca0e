#pragma once

#include "desktop/Windowing.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace corvina::testing {

// A window as the shared window logic sees it: what was done to it, and its
// going, which the test brings about with Go(). It must outlive its hooks.
struct FakeWindow {
    class Hook final : public desktop::WindowHook {
    public:
        explicit Hook(FakeWindow& window) : window_(window) {}
        void Hide() override {
            if (!window_.gone) window_.showing = false;
        }
        void DeleteLater() override {
            if (!window_.gone) ++window_.deletesAsked;
        }
        void WhenGone(std::function<void()> gone) override {
            if (window_.gone) gone();
            else window_.whenGone.push_back(std::move(gone));
        }
        bool Showing() const override { return !window_.gone && window_.showing; }
        void ToFront() override {
            if (window_.gone) return;
            window_.showing = true;
            ++window_.broughtToFront;
        }
        FakeWindow& window() const { return window_; }

    private:
        FakeWindow& window_;
    };

    std::unique_ptr<desktop::WindowHook> MakeHook() { return std::make_unique<Hook>(*this); }
    void Go() {
        gone = true;
        showing = false;
        const auto told = std::move(whenGone);
        for (const auto& action : told) action();
    }

    bool showing = false;
    bool gone = false;
    int deletesAsked = 0;
    int broughtToFront = 0;
    std::vector<std::function<void()>> whenGone;
};

}  // namespace corvina::testing
