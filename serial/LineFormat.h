#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The serial lines that can drive the LED. The port's own byte stream is the
// LED's only clock: a slot of the infrared signal is so many bytes of one
// kind, and every timing of a code on the wire follows from the few values
// of its line.
namespace corvina::serial {

inline constexpr std::int32_t kLineBaud = 115200;

struct LineFormat {
    std::string_view name;  // as the settings file and --line write it
    std::int16_t dataBits;  // no parity, one stop bit
    char carrier;           // the byte of a slot with carrier
    char dark;              // the byte of a slot without
    std::size_t slotBytes;
    std::string_view label;  // how the Serial Port window offers it

    constexpr int BitTimesPerByte() const { return 1 + dataBits + 1; }  // start, data, stop
    constexpr double SlotMicroseconds() const { return 1e6 * double(slotBytes * BitTimesPerByte()) / kLineBaud; }
};

// 8N1: the 0 bits of 0x5B light the LED at bit times 0, 3, 6 and 8 of every
// 10, about 46 kHz; 0xFF lights only its start bit.
inline constexpr LineFormat kLine46k{"46k", 8, '\x5B', '\xFF', 7, "46 kHz (standard)"};
// 7N1: 0x5B goes out as 0 1101101 1, lit every third bit time, an even
// 38.4 kHz; 0x7C's one pulse of three bit times has nothing at 38.4 kHz.
inline constexpr LineFormat kLine38k{"38k", 7, '\x5B', '\x7C', 8, "38 kHz (stronger, for receivers far away)"};
// The default first.
inline constexpr const LineFormat* kLines[] = {&kLine46k, &kLine38k};

static_assert(kLine46k.SlotMicroseconds() > 607.63 && kLine46k.SlotMicroseconds() < 607.65);
static_assert(kLine38k.SlotMicroseconds() == 625.0);  // 24 periods of 38.4 kHz
// A 7-bit line sends only the low 7 bits of a byte.
static_assert((kLine38k.carrier & 0x80) == 0 && (kLine38k.dark & 0x80) == 0);

// The line of that name, or nullptr.
const LineFormat* LineNamed(std::string_view name);
// "46k or 38k", for the messages that refuse another name.
std::string LineNames();

// The line of every send of this process from now on, unless a send is
// given another; the default until then.
const LineFormat& LineInUse();
void UseLine(const LineFormat& line);

}  // namespace corvina::serial
