#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvina::testing {

using TimePoint = std::chrono::steady_clock::time_point;

// Bytes as they arrived from the port, with the time they were read.
struct Arrival {
    std::string bytes;
    TimePoint when;
};

// One encoded line read back from the serial line.
struct DecodedLine {
    std::string bytes;
    TimePoint first;  // arrival of its first byte
    TimePoint last;   // arrival of its last byte
    std::string slots;  // one frame's slot string, "1" carrier, "0" dark
    std::int64_t codeValue = -1;
    std::string error;  // why the bytes are no well-formed line; empty if they are
};

// Turns the bytes of an encoded line, sent at 115200 baud with so many data
// bits, no parity and one stop bit, back into its frame and code value.
// Independent of the sending code: it reads the line as the deck would, from
// the LED's light bit time by bit time and SIRC's slot of 600 us.
DecodedLine DecodeLine(const std::string& bytes, int dataBits = 8);

// Another remote's code read back from the line: the lengths of its runs
// of carrier and of dark bytes in microseconds, a mark positive and a space
// negative. Empty, with the reason in error, for bytes that are neither.
std::vector<double> MarksAndSpaces(const std::string& bytes, int dataBits, std::string& error);
// As LIRC's mode2 writes them ("pulse 9000", "space 4500"), after a long
// space that tells a decoder where the code begins.
std::string Mode2Text(const std::vector<double>& durations);

// Splits what arrived into lines at every quiet spell of at least `gap` and
// decodes each.
std::vector<DecodedLine> SplitAndDecode(const std::vector<Arrival>& arrivals,
                                        std::chrono::milliseconds gap = std::chrono::milliseconds(100),
                                        int dataBits = 8);

// Which codes were sent: the code values of the lines in order, -1 for a
// line that did not decode.
std::vector<std::int64_t> SentCodes(const std::vector<DecodedLine>& lines);

// Seconds from the end of each line to the start of the next. A
// pseudo-terminal shows a line as the write hands it over; the reading
// thread's own delays blur each gap by a few milliseconds.
std::vector<double> Gaps(const std::vector<DecodedLine>& lines);

}  // namespace corvina::testing
