#include "ir/modSonyIR.h"

#include "ir/CodeValue.h"
#include "ir/TextCodes.h"
#include "serial/clsCommHandler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvina::ir {

namespace {
constexpr int kBlockBytes = 7;
constexpr char kCarrier = '\x5B';
constexpr char kIdle = '\xFF';
constexpr int kFrameCopies = 4;
constexpr std::int16_t kTextAddress = 3130;
constexpr std::int16_t kTextAddressBits = 13;
// Near the end of the day the single-precision clock moves in steps of 8 ms;
// naps no shorter than this keep the pacing from spinning on a step.
constexpr double kShortestNap = 0.0002;
}  // namespace

double DaySpan::ElapsedAt(float now) {
    double step = static_cast<double>(now) - previous_;
    if (step < 0) step += 86400.0;
    elapsed_ += step;
    previous_ = now;
    return elapsed_;
}

modSonyIR::modSonyIR(desktop::Services desktop, serial::CommLayer& comm)
    : desktop_(desktop), comm_(comm) {}

void modSonyIR::InitBitMasks() {
    MasksReady_ = true;
    std::int32_t value = 1;
    for (int i = 1; i <= 32; ++i) {
        BitMask_[i] = value;
        if (i < 31) value *= 2;
    }
}

std::string modSonyIR::BuildFrame(std::int16_t address, std::int16_t addressBits, std::int16_t command,
                                  std::int16_t commandBits) {
    if (commandBits > 32 || addressBits > 32)
        throw std::invalid_argument("a SIRC frame carries at most 32 bits of a field");
    if (!MasksReady_) InitBitMasks();
    std::string slots = "11110";
    const auto layOut = [&](std::int32_t field, int bits) {
        for (int i = 1; i <= bits; ++i) slots += (field & BitMask_[i]) ? "110" : "10";
    };
    layOut(command, commandBits);
    layOut(address, addressBits);
    // The fill brings every frame to 79 slots, 48 ms on the wire.
    const double n = std::floor(45.0 / 0.57 - static_cast<double>(slots.size()));
    if (n + 1 > 0) slots.append(static_cast<std::size_t>(n + 1), '0');
    return slots;
}

std::string modSonyIR::EncodeLine(std::string_view slots) {
    std::string frame;
    frame.reserve(slots.size() * kBlockBytes);
    for (const char slot : slots) frame.append(kBlockBytes, slot == '0' ? kIdle : kCarrier);
    std::string line;
    line.reserve(frame.size() * kFrameCopies);
    for (int i = 0; i < kFrameCopies; ++i) line += frame;
    return line;
}

void modSonyIR::SendCode(std::int32_t codeValue) {
    const auto parts = UnpackCodeValue(codeValue);
    if (!parts) {
        desktop_.messages.ShowMessage(CodeValueProblem(codeValue));
        return;
    }
    SendIR(parts->command, parts->address, parts->addressBits);
}

void modSonyIR::SendIR(std::int16_t command, std::int16_t address, std::int16_t addressBits) {
    if (addressBits > 32) {
        desktop_.messages.ShowMessage("A code with " + std::to_string(addressBits) +
                                      " address bits cannot be sent: the most is 32.");
        return;
    }
    desktop::Clock& clock = desktop_.clock;
    if (LastSendTime_ > clock.TimeOfDay()) LastSendTime_ = 0.0f;  // the day has turned

    const std::string line = EncodeLine(BuildFrame(address, addressBits, command, kCommandBits));

    desktop_.pointer.BeginBusy();
    DaySpan openAttempts(clock.TimeOfDay());
    serial::clsCommHandler port(comm_, desktop_.messages);

    // Another send, nested in the events handled here, may take the port in
    // between and set LastSendTime; the pacing below honours it.
    while (port.OpenPort(kPort) != true) {
        port.ClosePort();
        if (openAttempts.ElapsedAt(clock.TimeOfDay()) > kOpenAttemptSeconds) {
            desktop_.pointer.EndBusy();
            desktop_.messages.ShowMessage("Cannot open port");
            return;
        }
        desktop_.events.WaitForEvents(kOpenRetrySeconds);
    }

    if (port.SetState(115200, serial::NOPARITY, 8, serial::ONESTOPBIT) != true) {
        port.ClosePort();
        desktop_.pointer.EndBusy();
        desktop_.messages.ShowMessage("Cannot set comm state");
        return;
    }

    // Pacing: no events here, so nothing can take the port or send meanwhile.
    DaySpan sinceLastSend(LastSendTime_);
    for (double elapsed = sinceLastSend.ElapsedAt(clock.TimeOfDay()); elapsed < kPacingSeconds;
         elapsed = sinceLastSend.ElapsedAt(clock.TimeOfDay()))
        clock.Sleep(std::max(kPacingSeconds - elapsed, kShortestNap));

    port.CommWrite(line);  // returns once the line has left the port
    LastSendTime_ = clock.TimeOfDay();
    port.ClosePort();
    desktop_.pointer.EndBusy();
}

void modSonyIR::Pause(std::int32_t milliseconds) {
    if (milliseconds <= 0) return;
    const double duration = milliseconds / 1000.0;
    DaySpan waited(desktop_.clock.TimeOfDay());
    for (double elapsed = 0; elapsed < duration; elapsed = waited.ElapsedAt(desktop_.clock.TimeOfDay()))
        desktop_.events.WaitForEvents(duration - elapsed);
}

void modSonyIR::SendText(std::string_view utf8Text) {
    // Each character is a send of its own; only its low 7 bits reach the air.
    for (const char code : Utf8ToWindows1252(utf8Text))
        SendIR(static_cast<unsigned char>(code), kTextAddress, kTextAddressBits);
}

}  // namespace corvina::ir
