#pragma once

#include "desktop/SystemClock.h"
#include "desktop/testing/ScriptedClock.h"
#include "tests/support/PtyPort.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvina::testing {

// Real time, waits that sleep, and messages and the pointer recorded.
struct RealTimeDesktop : desktop::Events {
    void ProcessPendingEvents() override {}
    void WaitForEvents(double maxSeconds) override { clock.Sleep(maxSeconds); }
    desktop::Services services() { return {clock, *this, pointer, messages}; }

    desktop::SystemClock clock;
    desktop::testing::PointerRecorder pointer;
    desktop::testing::MessageRecorder messages{nullptr, &pointer};
};

// Stands a pseudo-terminal in at the path that this build opens as COM2.
class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string device = CORVINA_COM2_DEVICE;
        if (device.rfind("/dev/", 0) == 0)
            GTEST_SKIP() << "this build's COM2 is the real device " << device
                         << "; scripts/test builds with a link in the build tree instead";
        pty = std::make_unique<PtyPort>(device);
    }
    std::unique_ptr<PtyPort> pty;
};

}  // namespace corvina::testing
