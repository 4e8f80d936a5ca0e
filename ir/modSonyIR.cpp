#include "ir/modSonyIR.h"

#include "desktop/Waiting.h"
#include "ir/CodeValue.h"
#include "ir/DeviceCodes.h"
#include "ir/TextCodes.h"
#include "ir/RawCode.h"
#include "runtime/RunRecord.h"
#include "serial/clsCommHandler.h"

#include <algorithm>
#include <stdexcept>

namespace corvina::ir {

namespace {
// A frame in slots: each mark is so many slots of carrier, then of darkness.
struct Mark {
    std::size_t on, off;
};
constexpr Mark kStart{4, 1};
constexpr Mark kOne{2, 1};
constexpr Mark kZero{1, 1};

using serial::kLine38k;
using serial::kLine46k;
static_assert(modSonyIR::CodeBytes(kLine46k) == 2212);
static_assert(modSonyIR::FrameSeconds(kLine46k) > 0.047995 && modSonyIR::FrameSeconds(kLine46k) < 0.048005);
static_assert(modSonyIR::FrameBytes(kLine38k) == 632 && modSonyIR::CodeBytes(kLine38k) == 2528);
static_assert(modSonyIR::CodeSeconds(kLine38k) > 0.19749 && modSonyIR::CodeSeconds(kLine38k) < 0.19751);

// Near the end of the day the single-precision clock moves in steps of 8 ms;
// naps no shorter than this keep the pacing from spinning on a step.
constexpr double kShortestNap = 0.0002;

// Sleeps, handling no events, until `seconds` have passed since `from`.
void SleepOut(desktop::Clock& clock, float from, double seconds) {
    desktop::DaySpan span(from);
    for (double left; (left = seconds - span.ElapsedAt(clock.TimeOfDay())) > 0;)
        clock.Sleep(std::max(left, kShortestNap));
}
}  // namespace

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
    std::string slots;
    const auto lay = [&](Mark mark) { slots.append(mark.on, '1').append(mark.off, '0'); };
    const auto layOut = [&](std::int32_t field, int bits) {
        for (int i = 1; i <= bits; ++i) lay((field & BitMask_[i]) ? kOne : kZero);
    };
    lay(kStart);
    layOut(command, commandBits);
    layOut(address, addressBits);
    if (slots.size() < kFrameSlots) slots.append(kFrameSlots - slots.size(), '0');
    return slots;
}

std::string modSonyIR::EncodeFrame(std::string_view slots, const serial::LineFormat& line) {
    std::string frame;
    frame.reserve(slots.size() * line.slotBytes);
    for (const char slot : slots) frame.append(line.slotBytes, slot == '0' ? line.dark : line.carrier);
    return frame;
}

std::string modSonyIR::EncodeLine(std::string_view slots, const serial::LineFormat& line) {
    const std::string frame = EncodeFrame(slots, line);
    std::string encoded;
    encoded.reserve(frame.size() * kFrameCopies);
    for (int i = 0; i < kFrameCopies; ++i) encoded += frame;
    return encoded;
}

std::string modSonyIR::EncodedLine(std::int16_t command, std::int16_t address, std::int16_t addressBits) {
    return EncodeLine(BuildFrame(address, addressBits, command, kCommandBits), Line());
}

SendOutcome modSonyIR::SendCode(std::int32_t codeValue, const std::function<bool()>& cancel) {
    const auto parts = UnpackCodeValue(codeValue);
    if (!parts) return Refuse(CodeValueProblem(codeValue));
    return Transmit(parts->command, parts->address, parts->addressBits, {}, cancel);
}

SendOutcome modSonyIR::HoldCode(std::int32_t codeValue, const std::function<bool(int)>& held,
                                const std::function<bool()>& cancel) {
    const auto parts = UnpackCodeValue(codeValue);
    if (!parts) return Refuse(CodeValueProblem(codeValue));
    return Transmit(parts->command, parts->address, parts->addressBits, held, cancel);
}

SendOutcome modSonyIR::Refuse(std::string sentence) {
    SendOutcome refusal = SendOutcome::Failed(std::move(sentence));
    desktop_.messages.ShowMessage(refusal.Message());
    return refusal;
}

SendOutcome modSonyIR::ShowFailure(SendOutcome failure) {
    desktop_.pointer.EndBusy();
    // Copied: a handler run by the box below may end a series.
    const std::vector<SendSeries*> series = series_;
    for (SendSeries* s : series) s->Count();
    if (!series.empty() && failureShown_) return failure;
    failureShown_ = !series.empty();
    desktop_.messages.ShowMessage(failure.Message());
    return failure;
}

SendSeries::SendSeries(modSonyIR& ir) : ir_(ir) {
    ir_.series_.push_back(this);
}

SendSeries::~SendSeries() {
    std::erase(ir_.series_, this);
    if (ir_.series_.empty()) ir_.failureShown_ = false;
}

void SendSeries::Count() {
    if (missed_++ == 0) firstMissedPlace_ = place_;
    if (OnMissed) OnMissed();
}

std::string MissedCodesText(int missed) {
    return std::to_string(missed) + (missed == 1 ? " code did not" : " codes did not") + " reach the deck";
}

std::string MissedCodesMessage(const SendSeries& series) {
    if (series.Missed() == 0) return {};
    std::string text = MissedCodesText(series.Missed());
    if (!series.FirstMissedPlace().empty()) text += ", from " + series.FirstMissedPlace() + " on";
    return text + ".";
}

SendOutcome modSonyIR::OpenAndSetUp(serial::clsCommHandler& port, const serial::LineFormat& line,
                                    const std::function<bool()>& cancel) {
    desktop::Clock& clock = desktop_.clock;
    desktop::DaySpan openAttempts(clock.TimeOfDay());
    // Tried again after each pass over the events until more than 10 s have
    // gone by: a port that is missing or busy may come (an adapter being
    // plugged in, another program letting go). One that is there but no
    // serial line stays so; that is said at once. Another send, nested in
    // those events, may take the port in between and set LastSendTime; the
    // pacing after this honours it.
    bool gaveUp = false;
    bool cancelled = false;
    std::optional<runtime::DeckHolder> keyHolder;
    desktop::HandleEventsUntil(
        clock, desktop_.events,
        [&] {
            if (cancel && (cancelled = cancel())) return true;
            if (port.OpenPort(kPort) == true) return true;
            port.ClosePort();
            // Another program holds a key, and the port with it, for as long
            // as its run lasts: no use waiting for it.
            if (port.LastError().kind == serial::CommError::Kind::Busy)
                if ((keyHolder = runtime::DeckHolderNow()) && (keyHolder->here || !keyHolder->holdsPort))
                    keyHolder.reset();
            gaveUp = keyHolder || port.LastError().kind == serial::CommError::Kind::NotSerial ||
                     openAttempts.ElapsedAt(clock.TimeOfDay()) > kOpenAttemptSeconds;
            return gaveUp;
        },
        desktop::kNoEnd, kOpenRetrySeconds);
    if (cancelled) {
        port.ClosePort();
        desktop_.pointer.EndBusy();
        return SendOutcome::Cancelled();
    }
    if (keyHolder) {
        desktop_.pointer.EndBusy();
        return Refuse(keyHolder->BusyMessage());
    }
    if (gaveUp) return ShowFailure(SendOutcome::Failed("Cannot open port", port.LastError(), portChoiceHint_));
    if (port.SetState(serial::kLineBaud, serial::kNoParity, line.dataBits, serial::kOneStopBit) != true) {
        port.ClosePort();
        return ShowFailure(SendOutcome::Failed("Cannot set comm state", port.LastError()));
    }
    return SendOutcome::Sent();
}

bool modSonyIR::CanOpenPort(const std::function<bool()>& cancel) {
    desktop_.pointer.BeginBusy();
    serial::clsCommHandler port(comm_);
    if (!OpenAndSetUp(port, Line(), cancel).IsSent()) return false;
    port.ClosePort();
    desktop_.pointer.EndBusy();
    return true;
}

// The presses made while a send waited go out after it, however it ends.
struct modSonyIR::Sending {
    modSonyIR& ir;
    explicit Sending(modSonyIR& i) : ir(i) { ++ir.sending_; }
    ~Sending() {
        --ir.sending_;
        ir.SendPresses();
    }
};

void modSonyIR::SendIR(std::int16_t command, std::int16_t address, std::int16_t addressBits) {
    Transmit(command, address, addressBits, {}, {});
}

void modSonyIR::PressCode(std::int32_t codeValue) {
    presses_.push_back(codeValue);
    if (sending_ == 0) SendPresses();
}

void modSonyIR::SendPresses() {
    // Each press's own send sends what was pressed meanwhile, so the queue
    // empties in order whichever send takes the next.
    while (!presses_.empty()) {
        const std::int32_t code = presses_.front();
        presses_.pop_front();
        SendCode(code);
    }
}

SendOutcome modSonyIR::Transmit(std::int16_t command, std::int16_t address, std::int16_t addressBits,
                                const std::function<bool(int)>& held, const std::function<bool()>& cancel) {
    const Sending under(*this);
    if (addressBits > 32)
        return Refuse("A code with " + std::to_string(addressBits) + " address bits cannot be sent: the most is 32.");
    // One line for the bytes and the port's setting, whatever changes it meanwhile.
    const serial::LineFormat& format = Line();
    const std::string slots = BuildFrame(address, addressBits, command, kCommandBits);
    return TransmitLine(held ? EncodeFrame(slots, format) : EncodeLine(slots, format), format, held, cancel);
}

SendOutcome modSonyIR::SendRaw(const RawCode& code, const std::function<bool()>& cancel) {
    const Sending under(*this);
    const serial::LineFormat& format = Line();
    std::string problem;
    const std::optional<std::string> line = LayOutRaw(code, format, problem);
    if (!line) return Refuse(problem);
    return TransmitLine(*line, format, {}, cancel);
}

SendOutcome modSonyIR::TransmitLine(const std::string& line, const serial::LineFormat& format,
                             const std::function<bool(int)>& held, const std::function<bool()>& cancel) {
    desktop::Clock& clock = desktop_.clock;
    if (LastSendTime_ > clock.TimeOfDay()) LastSendTime_ = 0.0f;  // the day has turned

    desktop_.pointer.BeginBusy();
    serial::clsCommHandler port(comm_);
    bool unshared = false;
    for (;;) {
        WaitOutOwnPacing();
        if (SendOutcome ready = OpenAndSetUp(port, format, cancel); !ready.IsSent()) return ready;
        // With the port held, no other program of the user sends, so its
        // last line's end can be read; a nested send of this one may have
        // gone out in the open attempts.
        const float now = clock.TimeOfDay();
        double since = desktop::DaySpan(LastSendTime_).ElapsedAt(now);
        const serial::LineGap gap = port.SinceLineEnd();
        if ((unshared = gap.kind == serial::LineGap::Kind::Unshared)) {
            // No record to share: another program's line may have ended just
            // now, and the others will not see this one's, so the whole gap
            // is waited with the port held, before the line and after it.
            // Pacing fails safe, never open.
            SleepOut(clock, now, kPacingSeconds);
            break;
        }
        if (gap.kind == serial::LineGap::Kind::Since) since = std::min(since, gap.seconds);
        const double left = kPacingSeconds - since;
        if (left <= kOpenRetrySeconds) {
            // What is left is slept with the port held: no events here, so
            // nothing can take the port or send meanwhile.
            SleepOut(clock, now, left);
            break;
        }
        // Another program's line ended a moment ago: its half second is
        // waited out with the port free and the events handled, then the
        // port is taken and looked at again.
        port.ClosePort();
        desktop::HandleEventsUntil(clock, desktop_.events, {}, left);
    }

    if (OnLine) OnLine(true);
    float begun = clock.TimeOfDay();
    port.CommWrite(line);  // returns once the line has left the port
    // A held key: each frame is written once the one before has left, so
    // they follow each other with no gap the receiver sees. A port that
    // takes bytes faster than its wire (a pseudo-terminal, an adapter's
    // buffer) still gets no more than a frame each frame's time.
    for (int frames = 1; held && !port.LastError() && held(frames); ++frames) {
        SleepOut(clock, begun, FrameSeconds(format));
        begun = clock.TimeOfDay();
        port.CommWrite(line);
    }
    LastSendTime_ = clock.TimeOfDay();
    if (OnLine) OnLine(false);
    port.NoteLineEnd();
    const serial::CommError writeError = port.LastError();
    if (unshared) SleepOut(clock, LastSendTime_, kPacingSeconds);
    port.ClosePort();
    // Shown with the port closed: the box handles events, and a send nested
    // in them must find the port free.
    if (writeError) return ShowFailure(SendOutcome::Failed("Write error", writeError));
    failureShown_ = false;  // the port works again: its next failure is news
    desktop_.pointer.EndBusy();
    return SendOutcome::Sent();
}

void modSonyIR::WaitOutOwnPacing() {
    // Events are handled meanwhile, so the program never freezes between
    // the codes of a text or a run. A send nested in them moves this wait
    // on: the half second counts from the latest line.
    desktop::Clock& clock = desktop_.clock;
    for (;;) {
        const double left = kPacingSeconds - desktop::DaySpan(LastSendTime_).ElapsedAt(clock.TimeOfDay());
        if (left <= 0) return;
        desktop_.events.WaitForEvents(std::max(left, kShortestNap));
    }
}

void modSonyIR::Pause(std::int32_t milliseconds) {
    desktop::HandleEventsUntil(desktop_.clock, desktop_.events, {}, milliseconds / 1000.0);
}

void modSonyIR::SendText(std::string_view utf8Text, const std::function<bool()>& stopBeforeNext) {
    // Each character is a send of its own; the deck shows printable ASCII
    // only, which fits the 7 bits of a command as it is.
    for (const char code : DeckText(utf8Text)) {
        if (stopBeforeNext && stopBeforeNext()) return;
        SendIR(static_cast<unsigned char>(code), kTitleCharacterAddress, kTitleCharacterAddressBits);
    }
}

}  // namespace corvina::ir
