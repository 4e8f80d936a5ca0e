#pragma once

#include "desktop/SystemClock.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/PtyPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace corvina::testing {

// Real time, waits that sleep, and messages and the pointer recorded.
struct RealTimeDesktop : desktop::Events {
    void ProcessPendingEvents() override {}
    void WaitForEvents(double maxSeconds) override { clock.Sleep(maxSeconds); }
    desktop::Services services() { return {clock, *this, pointer, messages}; }

    desktop::SystemClock clock;
    corvina::testing::PointerRecorder pointer;
    corvina::testing::MessageRecorder messages{nullptr, &pointer};
};

// A runtime folder of the test's own, where the senders keep the time of
// their last line; the programs that the test starts inherit it.
class RuntimeFolder {
public:
    RuntimeFolder() : dir_("runtime") {
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    ~RuntimeFolder() {
        if (old_.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string old_;
};

// Stands a pseudo-terminal in at the path that this build opens as COM2.
class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string device = CORVINA_COM2_DEVICE;
        if (device.rfind("/dev/", 0) == 0)
            GTEST_SKIP() << "this build's COM2 is the real device " << device
                         << "; scripts/test builds with a link in the build tree instead";
        runtime = std::make_unique<RuntimeFolder>();
        pty = std::make_unique<PtyPort>(device);
    }
    std::unique_ptr<RuntimeFolder> runtime;
    std::unique_ptr<PtyPort> pty;
};

}  // namespace corvina::testing
