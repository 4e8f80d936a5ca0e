#pragma once

#include "serial/LineFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Any remote's code as its marks and spaces, laid out on the LED's line as
// characters of carrier and of darkness.
namespace corvina::ir {

inline constexpr std::size_t kMostRawDurations = 1024;  // once and repeat together
inline constexpr double kMostRawSeconds = 2.0;          // of signal, repeats included
inline constexpr int kMostRawRepeats = 20;
inline constexpr double kDefaultRawCarrierHz = 38000;
inline constexpr std::size_t kMostRawText = 16384;  // characters of a code as typed

// Durations in microseconds: positive for a mark (carrier on), negative for
// a space. The once sequence goes out first, then the repeat sequence so
// many times.
struct RawCode {
    double carrierHz = kDefaultRawCarrierHz;
    std::vector<double> once;
    std::vector<double> repeat;
    int repeats = 0;
};

// The time one character of the line takes on the wire (86.8 us on 46k,
// 78.125 us on 38k), and the carrier its carrier character makes (46080 Hz
// on 46k, 38400 Hz on 38k).
double CharacterMicroseconds(const serial::LineFormat& line);
double LineCarrierHz(const serial::LineFormat& line);
// The carriers a line serves: within 10% of its own, and the ordinary
// remotes' 36 to 40 kHz on any line (a receiver's band takes them from the
// standard line's 46 kHz too, if less strongly).
struct CarrierRange {
    double lowHz, highHz;
};
CarrierRange CarriersServed(const serial::LineFormat& line);

// The code's bytes on the line. Each duration becomes whole characters with
// the rounding error carried into the next: every edge of the code lies
// within half a character of its place, so the whole code is within half a
// character of its length and each mark or space within one. Nothing, with
// the sentence on why in problem, for a code the line cannot carry or one
// beyond the bounds above.
std::optional<std::string> LayOutRaw(const RawCode& code, const serial::LineFormat& line, std::string& problem);

// "9000 -4500 562 -562 ...": whole microseconds, a space a negative number.
// The carrier is left at the default. Only the numbers are read here; their
// order and bounds are LayOutRaw's to judge.
std::optional<RawCode> ParseTimings(std::string_view text, std::string& problem);
// A carrier as typed, in Hz.
std::optional<double> ParseCarrier(std::string_view text, std::string& problem);
// A Pronto hex code as code databases publish them: "0000", the frequency
// word, the once and repeat sequences' lengths in pairs, then the pairs.
// A code with a once sequence sends it and the repeat sequence once after
// it, as a short press of its remote does; one without sends its repeat
// sequence once.
std::optional<RawCode> ParsePronto(std::string_view text, std::string& problem);

}  // namespace corvina::ir
