#pragma once

#include "ir/modSonyIR.h"
#include "tests/support/FakeComm.h"
#include "tests/support/ScriptedClock.h"

namespace corvina::testing {

// The IR module sending into a fake port on scripted time, with the pointer
// and the messages recorded; a base for the fixtures of whatever sends.
struct ScriptedSending {
    explicit ScriptedSending(double start = 1000.0) : clock(start) {}

    corvina::testing::ScriptedClock clock;
    corvina::testing::PointerRecorder pointer;
    corvina::testing::MessageRecorder messages{&clock, &pointer};
    FakeComm comm{&clock};
    ir::modSonyIR ir{{clock, clock, pointer, messages}, comm};
};

}  // namespace corvina::testing
