#pragma once

#include "desktop/Desktop.h"
#include "serial/CommLayer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvina::ir {

// The IR module: lays SIRC codes out in time, turns them into the serial
// bytes that switch the LED, and sends codes and texts with their pacing.
// Every window drives the hi-fi system through SendCode, SendText and Pause;
// the program has one instance for its whole run.
class modSonyIR {
public:
    modSonyIR(desktop::Services desktop, serial::CommLayer& comm);

    void InitBitMasks();
    // A slot string: "1" for a slot with carrier, "0" for one without.
    std::string BuildFrame(std::int16_t address, std::int16_t addressBits, std::int16_t command,
                           std::int16_t commandBits);
    // The bytes that carry a slot string four times over, 7 bytes a slot.
    static std::string EncodeLine(std::string_view slots);

    // None of these tells its caller whether the code went out: failures are
    // shown to the user where they happen.
    void SendCode(std::int32_t codeValue);
    void SendIR(std::int16_t command, std::int16_t address, std::int16_t addressBits);
    void Pause(std::int32_t milliseconds);
    void SendText(std::string_view utf8Text);

    // Index 1 to 32, as the masks are counted; index 0 is unused.
    std::int32_t BitMask(int index) const { return BitMask_.at(index); }
    bool MasksReady() const { return MasksReady_; }
    float LastSendTime() const { return LastSendTime_; }

    static constexpr std::int16_t kPort = 2;
    static constexpr std::int16_t kCommandBits = 7;
    static constexpr double kPacingSeconds = 0.5;
    static constexpr double kOpenAttemptSeconds = 10.0;
    // How often a held or missing port is tried again. Events are handled as
    // soon as they arrive in between.
    static constexpr double kOpenRetrySeconds = 0.02;

private:
    desktop::Services desktop_;
    serial::CommLayer& comm_;
    std::array<std::int32_t, 33> BitMask_{};
    bool MasksReady_ = false;
    float LastSendTime_ = 0.0f;
};

// Seconds from one time of day to later ones, counted across midnight: each
// reading earlier than the one before is taken for the turn of a day.
class DaySpan {
public:
    explicit DaySpan(float from) : previous_(from) {}
    double ElapsedAt(float now);

private:
    float previous_;
    double elapsed_ = 0;
};

}  // namespace corvina::ir
