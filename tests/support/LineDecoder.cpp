/*
 * Turns bytes sent over a serial line back into the infrared code they flash. Each byte is judged
 * as carrier, dark or neither; DecodeLine builds slots, frames and a code value from that, while
 * MarksAndSpaces adds up durations for Mode2Text to print. SplitAndDecode cuts timed arrivals into
 * lines at the pauses and has DecodeLine read each one. Bad input is described in an error string.
 */
#include "tests/support/LineDecoder.h"

#include <algorithm>
#include <cmath>

namespace corvina::testing {

namespace {

constexpr double kBaud = 115200;
constexpr double kSircUnitSeconds = 600e-6;

// The lengths in bit times of the pulses of light of one byte: the LED is
// lit while the line is at 0, and a byte leaves as a start bit (0), its data
// bits least significant first and a stop bit (1).
std::vector<int> Pulses(unsigned char byte, int dataBits) {
    std::vector<int> pulses{1};  // the start bit
    bool lit = true;
    for (int bit = 0; bit < dataBits; ++bit) {
        const bool zero = ((byte >> bit) & 1) == 0;
        // A zero after a zero lengthens the flash, a zero after a one starts another. With 8 data
        // bits, 0x00 gives {9}, 0xFF gives {1} and 0x55 gives {1,1,1,1,1}.
        if (zero && lit)
            ++pulses.back();
        else if (zero)
            pulses.push_back(1);
        lit = zero;
    }
    return pulses;
}

// What a receiver makes of a byte: a train of three or more short flashes
// is carrier ('1'); a single flash, however long, is dark ('0'); anything
// else is neither ('?').
char Classify(unsigned char byte, int dataBits) {
    const std::vector<int> pulses = Pulses(byte, dataBits);
    if (pulses.size() == 1) return '0';
    if (pulses.size() >= 3 && std::all_of(pulses.begin(), pulses.end(), [](int p) { return p == 1; })) return '1';
    return '?';
}

}  // namespace

DecodedLine DecodeLine(const std::string& bytes, int dataBits) {
    DecodedLine line;
    line.bytes = bytes;
    // A slot is the whole number of bytes nearest to SIRC's unit.
    const std::size_t slotBytes =
        static_cast<std::size_t>(std::lround(kSircUnitSeconds * kBaud / (1 + dataBits + 1)));
    // With 8 data bits 69.12 / 10 rounds to 7 bytes a slot, so the length must be a multiple of
    // 28; with 7 data bits a slot has 8 bytes. This also keeps the slot loops below within the
    // string.
    if (bytes.empty() || bytes.size() % (4 * slotBytes) != 0) {
        line.error = "length " + std::to_string(bytes.size()) + " is not four frames of " +
                     std::to_string(slotBytes) + "-byte slots";
        return line;
    }
    std::string slots;
    for (std::size_t i = 0; i < bytes.size(); i += slotBytes) {
        const char first = Classify(static_cast<unsigned char>(bytes[i]), dataBits);
        for (std::size_t j = i; j < i + slotBytes; ++j)
            if (first == '?' || Classify(static_cast<unsigned char>(bytes[j]), dataBits) != first) {
                line.error = "slot at byte " + std::to_string(i) + " is neither carrier nor dark";
                return line;
            }
        slots += first;
    }
    const std::size_t frameLength = slots.size() / 4;
    line.slots = slots.substr(0, frameLength);
    for (int copy = 1; copy < 4; ++copy)
        if (slots.compare(copy * frameLength, frameLength, line.slots) != 0) {
            line.error = "frame copy " + std::to_string(copy) + " differs from the first";
            return line;
        }
    const std::string& f = line.slots;
    if (f.compare(0, 5, "11110") != 0) {
        line.error = "frame does not begin with the start 11110";
        return line;
    }
    std::vector<int> bits;
    std::size_t pos = 5;
    // Two lit slots and a dark one are a 1, one lit and one dark a 0, so 11010 reads as 1, 0. The
    // first dark slot where a bit should begin ends the loop. A pattern cut off by the frame's end
    // matches neither and is malformed.
    while (pos < f.size() && f[pos] == '1') {
        if (f.compare(pos, 3, "110") == 0) {
            bits.push_back(1);
            pos += 3;
        } else if (f.compare(pos, 2, "10") == 0) {
            bits.push_back(0);
            pos += 2;
        } else {
            line.error = "malformed bit at slot " + std::to_string(pos);
            return line;
        }
    }
    if (f.find('1', pos) != std::string::npos) {
        line.error = "carrier in the fill after slot " + std::to_string(pos);
        return line;
    }
    if (bits.size() < 7) {
        line.error = "fewer than 7 command bits";
        return line;
    }
    std::int64_t command = 0, address = 0;
    // Bits arrive least significant first, 7 of command and then the address. Twelve bits with
    // command 21 and address 1 give 5 * 100000000 + 1 * 1000 + 21 = 500001021.
    for (int i = 0; i < 7; ++i) command |= std::int64_t{bits[i]} << i;
    const int addressBits = static_cast<int>(bits.size()) - 7;
    for (int i = 0; i < addressBits; ++i) address |= std::int64_t{bits[7 + i]} << i;
    line.codeValue = addressBits * 100000000LL + address * 1000 + command;
    return line;
}

std::vector<double> MarksAndSpaces(const std::string& bytes, int dataBits, std::string& error) {
    const double character = 1e6 * (1 + dataBits + 1) / kBaud;
    std::vector<double> durations;
    char run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char kind = Classify(static_cast<unsigned char>(bytes[i]), dataBits);
        if (kind == '?') {
            error = "byte " + std::to_string(i) + " is neither carrier nor dark";
            return {};
        }
        if (i == 0 && kind == '0') {
            error = "the code begins dark";
            return {};
        }
        // run starts as neither kind, so the first byte opens an entry before back() is used.
        // Carrier adds up as positive microseconds and dark as negative: 7 carrier bytes of 8 data
        // bits come to about 608.
        if (kind != run) durations.push_back(0);
        durations.back() += kind == '1' ? character : -character;
        run = kind;
    }
    if (durations.empty()) error = "no bytes";
    return durations;
}

std::string Mode2Text(const std::vector<double>& durations) {
    std::string text = "space 200000\n";
    for (const double d : durations)
        text += (d > 0 ? "pulse " : "space ") + std::to_string(std::lround(std::abs(d))) + "\n";
    // Only a list that ends in carrier needs a closing space.
    if (!durations.empty() && durations.back() > 0) text += "space 200000\n";
    return text;
}

std::vector<DecodedLine> SplitAndDecode(const std::vector<Arrival>& arrivals, std::chrono::milliseconds gap,
                                        int dataBits) {
    std::vector<DecodedLine> lines;
    std::string bytes;
    TimePoint first{}, last{};
    const auto flush = [&] {
        if (bytes.empty()) return;
        DecodedLine line = DecodeLine(bytes, dataBits);
        line.first = first;
        line.last = last;
        lines.push_back(std::move(line));
        bytes.clear();
    };
    for (const Arrival& a : arrivals) {
        if (a.bytes.empty()) continue;
        // The pause is measured from the latest arrival, not from the line's first. Flushing must
        // come before first is set, or the old line would take the new line's start.
        if (!bytes.empty() && a.when - last >= gap) flush();
        if (bytes.empty()) first = a.when;
        bytes += a.bytes;
        last = a.when;
    }
    // No pause follows the last line, so it is flushed here; without arrivals this adds nothing.
    flush();
    return lines;
}

std::vector<std::int64_t> SentCodes(const std::vector<DecodedLine>& lines) {
    std::vector<std::int64_t> values;
    // A line that failed to decode keeps its place as -1, so positions still match the lines.
    for (const DecodedLine& l : lines) values.push_back(l.error.empty() ? l.codeValue : -1);
    return values;
}

std::vector<double> Gaps(const std::vector<DecodedLine>& lines) {
    std::vector<double> gaps;
    // Each gap runs from one line's last arrival to the next line's first; fewer than two lines
    // give none.
    for (std::size_t i = 1; i < lines.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(lines[i].first - lines[i - 1].last).count());
    return gaps;
}

}  // namespace corvina::testing
