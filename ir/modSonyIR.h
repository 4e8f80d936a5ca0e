#pragma once

#include "desktop/Desktop.h"
#include "ir/SendOutcome.h"
#include "serial/CommLayer.h"
#include "serial/LineFormat.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::serial {
class clsCommHandler;
}

namespace corvina::ir {

class SendSeries;
struct RawCode;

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
    // The bytes that carry a slot string once on a line: so many bytes a slot.
    static std::string EncodeFrame(std::string_view slots, const serial::LineFormat& line);
    static std::string EncodeFrame(std::string_view slotText) { return EncodeFrame(slotText, serial::LineInUse()); }
    // The bytes that carry a slot string four times over, on the given line
    // or on the process's line in use.
    static std::string EncodeLine(std::string_view slots, const serial::LineFormat& line);
    static std::string EncodeLine(std::string_view slotText) { return EncodeLine(slotText, serial::LineInUse()); }
    // What SendIR writes for a code: its frame with 7 command bits, encoded
    // on this module's line.
    std::string EncodedLine(std::int16_t command, std::int16_t address, std::int16_t addressBits);

    // The line this module sends on: the process's line in use (serial/
    // LineFormat.h) unless it is given one of its own, as a test send is.
    const serial::LineFormat& Line() const { return line_ ? *line_ : serial::LineInUse(); }
    void UseLine(const serial::LineFormat& line) { line_ = &line; }

    // A code's frame, and its line, on the wire.
    static constexpr std::size_t FrameBytes(const serial::LineFormat& line) { return kFrameSlots * line.slotBytes; }
    static constexpr std::size_t CodeBytes(const serial::LineFormat& line) { return kFrameCopies * FrameBytes(line); }
    static constexpr double FrameSeconds(const serial::LineFormat& line) {
        return kFrameSlots * line.SlotMicroseconds() / 1e6;
    }
    static constexpr double CodeSeconds(const serial::LineFormat& line) { return kFrameCopies * FrameSeconds(line); }

    // A failure is shown to the user where it happens, and what became of
    // the code comes back as well, for a caller that tells it elsewhere.
    // A true from `cancel` (asked at every open attempt) ends the send
    // before anything goes out, with no message.
    SendOutcome SendCode(std::int32_t codeValue, const std::function<bool()>& cancel = {});
    // The code as a held handset key sends it: after the usual pacing its
    // single frame again and again, back to back, for as long as
    // held(frames sent so far) is true (asked after each frame). The next
    // send is paced from the last frame's end.
    SendOutcome HoldCode(std::int32_t codeValue, const std::function<bool(int)>& held,
                         const std::function<bool()>& cancel = {});
    void SendIR(std::int16_t command, std::int16_t address, std::int16_t addressBits);
    // Another remote's code, laid out on this module's line (ir/RawCode.h)
    // and sent as the system's codes are: paced, through the same port, after
    // a held key's holder lets go. A code the line cannot carry is refused
    // with the reason, and nothing is sent.
    SendOutcome SendRaw(const RawCode& code, const std::function<bool()>& cancel = {});
    // A press of the panel: sent at once when no send is under way; one made
    // while another send waits (its events are handled meanwhile) is queued
    // and goes out after that one, in the order the presses were made, each
    // paced as ever.
    void PressCode(std::int32_t codeValue);
    void Pause(std::int32_t milliseconds);
    // stopBeforeNext, when given, is asked before every character; true ends
    // the text there.
    void SendText(std::string_view utf8Text, const std::function<bool()>& stopBeforeNext = {});

    // Can the port be opened? Opens and sets it up as a send does, with the
    // same open attempts, and closes it again; when that fails it shows why,
    // as a send would, and returns false. The windows ask before a series of
    // sends, so that a port that is not there is reported once and not at
    // every code. While it tries, a true from `cancel` (asked at every
    // attempt) ends it at once, with no message, as false.
    bool CanOpenPort(const std::function<bool()>& cancel = {});

    // A line added below the reason when the port does not open, in a
    // program where the user chooses the port: where to choose another.
    void SetPortChoiceHint(std::string hint) { portChoiceHint_ = std::move(hint); }

    // Called with true as a line starts to leave the port and with false
    // once it has left (the panel lights its IR window meanwhile).
    std::function<void(bool onLine)> OnLine;

    // The module's state, read by the tests only. Index 1 to 32, as the
    // masks are counted; index 0 is unused.
    std::int32_t BitMask(int index) const { return BitMask_.at(index); }
    bool MasksReady() const { return MasksReady_; }
    const desktop::Services& Services() const { return desktop_; }
    float LastSendTime() const { return LastSendTime_; }

    static constexpr std::int16_t kPort = 2;
    static constexpr std::int16_t kCommandBits = 7;
    // Dark slots after the bits bring every frame to this; a code's line is
    // its frame so many times over.
    static constexpr std::size_t kFrameSlots = 79;
    static constexpr int kFrameCopies = 4;
    static constexpr double kPacingSeconds = 0.5;
    static constexpr double kOpenAttemptSeconds = 10.0;
    // How often a held or missing port is tried again. Events are handled as
    // soon as they arrive in between.
    static constexpr double kOpenRetrySeconds = 0.02;

private:
    // The open attempts and the line settings of a send: Sent once the port
    // is ready. Else the port is closed, the busy pointer ended and a
    // failure shown.
    SendOutcome OpenAndSetUp(serial::clsCommHandler& port, const serial::LineFormat& line,
                             const std::function<bool()>& cancel = {});
    // Shows the port's failure, once in a series of sends, and returns it.
    SendOutcome ShowFailure(SendOutcome failure);
    // Shows a refusal that is no port's, and returns it.
    SendOutcome Refuse(std::string sentence);
    // A send of one code: its line, or its frame for as long as held says.
    SendOutcome Transmit(std::int16_t command, std::int16_t address, std::int16_t addressBits,
                  const std::function<bool(int)>& held, const std::function<bool()>& cancel);
    // The pacing, the port and the write of an encoded line (a held key's
    // frame again for as long as held says).
    SendOutcome TransmitLine(const std::string& line, const serial::LineFormat& format,
                             const std::function<bool(int)>& held, const std::function<bool()>& cancel);
    struct Sending;
    // Until the half second since this program's last line has passed,
    // handling events.
    void WaitOutOwnPacing();

    // The presses queued while a send was under way, sent once it is done.
    void SendPresses();

    friend class SendSeries;

    desktop::Services desktop_;
    serial::CommLayer& comm_;
    const serial::LineFormat* line_ = nullptr;
    std::array<std::int32_t, 33> BitMask_{};
    bool MasksReady_ = false;
    float LastSendTime_ = 0.0f;
    // The series under way, innermost last; while there is one, a failed
    // send is shown only when no failure has been shown since the last
    // send that worked.
    std::vector<SendSeries*> series_;
    bool failureShown_ = false;
    std::string portChoiceHint_;
    int sending_ = 0;  // sends under way, nested ones counted
    std::deque<std::int32_t> presses_;
};

// A run of many sends (a recording, a titling, a text) that goes on through
// failed sends. While it lives, the first failure of the port is shown and
// the ones after it are only counted, until a send works again; so a port
// pulled out mid-run costs one message box, not one for every code left.
// The run says where it is with SetPlace, so that its end can say from
// where on codes went missing.
class SendSeries {
public:
    explicit SendSeries(modSonyIR& ir);
    ~SendSeries();
    SendSeries(const SendSeries&) = delete;
    SendSeries& operator=(const SendSeries&) = delete;

    // Where the run is now, as in "from track 2 (titling) on".
    void SetPlace(std::string place) { place_ = std::move(place); }
    // Called after every send of the series that failed.
    std::function<void()> OnMissed;

    int Missed() const { return missed_; }
    const std::string& FirstMissedPlace() const { return firstMissedPlace_; }

private:
    friend class modSonyIR;
    void Count();

    modSonyIR& ir_;
    std::string place_;
    int missed_ = 0;
    std::string firstMissedPlace_;
};

// "1 code did not reach the deck", "14 codes did not reach the deck".
std::string MissedCodesText(int missed);
// The message at the end of a series with missed codes, naming where the
// first one was; empty when none was missed.
std::string MissedCodesMessage(const SendSeries& series);

}  // namespace corvina::ir
