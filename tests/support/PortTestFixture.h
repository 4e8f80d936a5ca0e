#pragma once

#include "desktop/SystemClock.h"
#include "tests/support/ScriptedClock.h"
#include "tests/support/PtyPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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

// An environment variable set for the object's lifetime, then as it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Unset for the object's lifetime.
    ScopedVariable(const char* name, std::nullptr_t) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A runtime folder of the test's own, where the senders keep the time of
// their last line; the programs that the test starts inherit it.
class RuntimeFolder {
public:
    RuntimeFolder() { std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all); }

private:
    TempDir dir_{"runtime"};
    ScopedVariable variable_{"XDG_RUNTIME_DIR", dir_.path()};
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
    // No port chosen by the user's own settings or environment: port 2 is
    // the build's, and a test that writes settings writes them here.
    TempDir config{"config"};
    ScopedVariable configVariable{"XDG_CONFIG_HOME", config.path()};
    ScopedVariable portVariable{"CORVINA_PORT", nullptr};
    std::unique_ptr<PtyPort> pty;
};

}  // namespace corvina::testing
