/*
 * Turns a code, typed as microseconds or as Pronto hex, into the bytes that make the LED's line
 * carry it. The parsers check only the form of the text and fill a RawCode; LayOutRaw then judges
 * order, lengths, carrier and total time against one line's format before it lays a byte. Each
 * step that can fail returns nothing and leaves its sentence in problem. Durations are
 * microseconds throughout, with the sign telling mark from space, and the time of one character is
 * the unit in which they are finally laid.
 */
#include "ir/RawCode.h"

#include "text/Printable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace corvina::ir {

namespace {

// The pulses of light of one character: the LED is lit while the line is at
// 0, and a character leaves as a start bit (0), its data bits least
// significant first and a stop bit.
constexpr int LitPulses(unsigned char byte, int dataBits) {
    int pulses = 1;  // the start bit
    bool lit = true;
    for (int bit = 0; bit < dataBits; ++bit) {
        const bool zero = ((byte >> bit) & 1) == 0;
        // Neighbouring zeros keep the LED lit and make one pulse, so a pulse counts only where the
        // light comes on again. Zeros right after the start bit belong to its pulse.
        if (zero && !lit) ++pulses;
        lit = zero;
    }
    return pulses;
}
// 0x5B leaves as 1 1 0 1 1 0 1 0: the start bit and three separate zeros make four pulses. With 7
// data bits the last zero is not sent, which leaves three.
static_assert(LitPulses(0x5B, 8) == 4 && LitPulses(0x5B, 7) == 3 && LitPulses(0xFF, 8) == 1);

// Pronto's unit: the frequency word counts periods of its 4.145146 MHz clock.
constexpr double kProntoClockMicroseconds = 0.241246;

std::string Number(double value, int decimals = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// One decimal appears only when the value is not close to whole: 562 gives "562 us", 86.8 gives
// "86.8 us".
std::string Microseconds(double value) {
    return Number(value, std::abs(value - std::round(value)) < 0.05 ? 0 : 1) + " us";
}

// The views point into text, which must outlive them. A run of blanks or commas separates just
// once, so no word is empty and callers may take its front().
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    constexpr std::string_view kBlanks = " \t\r\n,";
    for (std::size_t at = text.find_first_not_of(kBlanks); at != std::string_view::npos;
         at = text.find_first_not_of(kBlanks, at)) {
        const std::size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// A word as typed, shortened, on one line whatever its bytes.
std::string Quoted(std::string_view word) {
    return "'" + text::Printable(word.substr(0, 20)) + (word.size() > 20 ? "...'" : "'");
}

// A code's text is read only up to a size that its most durations fill
// many times over.
bool TooLong(std::string_view text, std::string& problem) {
    if (text.size() <= kMostRawText) return false;
    problem = "A code is at most " + std::to_string(kMostRawText) + " characters long, not " +
              std::to_string(text.size()) + ".";
    return true;
}

// What is wrong with one sequence's order and lengths; `first` is the
// number its first duration has in the code as given.
std::string SequenceProblem(const std::vector<double>& durations, std::size_t first, double character) {
    for (std::size_t i = 0; i < durations.size(); ++i) {
        const double d = durations[i];
        const std::string which = "Duration " + std::to_string(first + i);
        // Tested first, since a NaN would slip through the comparisons below. Zero goes next, so
        // that afterwards the sign alone tells mark from space.
        if (!std::isfinite(d)) return which + " is not a number.";
        if (d == 0) return which + " is 0: every mark and space lasts a while.";
        if (i == 0 && d < 0)
            return which + " (" + Number(d) + ") is a space: a sequence begins with a mark.";
        if (i > 0 && (d > 0) == (durations[i - 1] > 0))
            return "Durations " + std::to_string(first + i - 1) + " and " + std::to_string(first + i) +
                   " are both " + (d > 0 ? "marks" : "spaces") + ": marks and spaces alternate.";
        // A duration of at least one character moves the rounded edge on by at least one, so
        // LayOutRaw gives it a byte. A shorter one could round to none, and its two neighbours
        // would merge.
        if (std::abs(d) < character)
            return which + " (" + Microseconds(std::abs(d)) + ") is shorter than a character of the line (" +
                   Microseconds(character) + ").";
    }
    return {};
}

double Seconds(const std::vector<double>& durations) {
    double total = 0;
    for (const double d : durations) total += std::abs(d);
    return total / 1e6;
}

}  // namespace

double CharacterMicroseconds(const serial::LineFormat& line) {
    return 1e6 * line.BitTimesPerByte() / serial::kLineBaud;
}

double LineCarrierHz(const serial::LineFormat& line) {
    // Pulses per character times characters per second: on 46k, 4 pulses in 10 bit times at 115200
    // baud make 46080 Hz.
    return double(LitPulses(static_cast<unsigned char>(line.carrier), line.dataBits)) * serial::kLineBaud /
           line.BitTimesPerByte();
}

CarrierRange CarriersServed(const serial::LineFormat& line) {
    const double own = LineCarrierHz(line);
    // For 46k this gives 36000 to 50688 Hz, for 38k 34560 to 42240 Hz.
    return {std::min(0.9 * own, 36000.0), std::max(1.1 * own, 40000.0)};
}

std::optional<std::string> LayOutRaw(const RawCode& code, const serial::LineFormat& line, std::string& problem) {
    const double character = CharacterMicroseconds(line);
    if (code.repeats < 0 || code.repeats > kMostRawRepeats) {
        problem = "A code repeats at most " + std::to_string(kMostRawRepeats) + " times, not " +
                  std::to_string(code.repeats) + ".";
        return std::nullopt;
    }
    // The repeat sequence counts once here, however often it is sent; the limit on seconds bounds
    // the repeats.
    const std::size_t count = code.once.size() + code.repeat.size();
    if (code.once.empty() && (code.repeat.empty() || code.repeats == 0)) {
        problem = "The code has no marks and spaces to send.";
        return std::nullopt;
    }
    if (count > kMostRawDurations) {
        problem = "A code has at most " + std::to_string(kMostRawDurations) + " marks and spaces, not " +
                  std::to_string(count) + ".";
        return std::nullopt;
    }
    const CarrierRange served = CarriersServed(line);
    // The carrier is only checked: the bytes below use the line's own, and the durations stay as
    // given in time.
    if (!std::isfinite(code.carrierHz) || code.carrierHz < served.lowHz || code.carrierHz > served.highHz) {
        problem = "A code on a carrier of " + Number(code.carrierHz) + " Hz cannot be sent on the " +
                  std::string(line.name) + " line: its carrier is " + Number(LineCarrierHz(line)) +
                  " Hz, and it serves codes of " + Number(served.lowHz) + " to " + Number(served.highHz) + " Hz.";
        return std::nullopt;
    }
    if (problem = SequenceProblem(code.once, 1, character); !problem.empty()) return std::nullopt;
    // The numbering runs on from the once sequence: after 4 durations there, the repeat sequence
    // begins at duration 5. It is checked even when repeats is 0.
    if (problem = SequenceProblem(code.repeat, 1 + code.once.size(), character); !problem.empty())
        return std::nullopt;
    // A sequence that another follows ends with its space, or two marks
    // would run into one.
    if (code.repeats > 0 && !code.repeat.empty() &&
        ((!code.once.empty() && code.once.back() > 0) || (code.repeats > 1 && code.repeat.back() > 0))) {
        problem = "The code has two marks in a row where its repeat sequence follows: a sequence that is "
                  "repeated, or followed by one, ends with a space.";
        return std::nullopt;
    }
    // Both sequences are known to be finite by now, and this bound also keeps the reservation and
    // the edge numbers below small.
    const double seconds = Seconds(code.once) + code.repeats * Seconds(code.repeat);
    if (seconds > kMostRawSeconds) {
        problem = "The code lasts " + Number(seconds, 2) + " s: a code lasts at most " + Number(kMostRawSeconds) +
                  " s.";
        return std::nullopt;
    }

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(seconds * 1e6 / character) + 2);
    // The edges fall on the characters nearest to their places: each
    // duration's rounding error is carried into the next.
    double end = 0;
    // The end of the last duration in whole characters, while end holds it exactly in
    // microseconds. Both run on through all the sequences, so two passes of the same repeat may
    // differ by a character.
    long long laid = 0;
    const auto lay = [&](const std::vector<double>& durations) {
        for (const double d : durations) {
            end += std::abs(d);
            // On 46k, 562 -562 562 ends at 6.47, 12.95 and 19.42 characters, so the edges are 6,
            // 13 and 19 and the runs 6, 7 and 6. Rounding each duration alone would give 6 each
            // time and let the error grow.
            const long long edge = std::llround(end / character);
            bytes.append(static_cast<std::size_t>(edge - laid), d > 0 ? line.carrier : line.dark);
            laid = edge;
        }
    };
    lay(code.once);
    for (int i = 0; i < code.repeats; ++i) lay(code.repeat);
    problem.clear();
    return bytes;
}

std::optional<RawCode> ParseTimings(std::string_view text, std::string& problem) {
    if (TooLong(text, problem)) return std::nullopt;
    RawCode code;
    for (const std::string_view word : Words(text)) {
        // Tested before the next word is read, so exactly the largest number of durations still
        // passes.
        if (code.once.size() == kMostRawDurations) {
            problem = "A code has at most " + std::to_string(kMostRawDurations) + " marks and spaces.";
            return std::nullopt;
        }
        long long value = 0;
        // from_chars takes a minus but no plus, so a plus is removed by hand; the test below then
        // refuses "+-562".
        std::string_view digits = word.front() == '+' ? word.substr(1) : word;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        const bool whole = error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
                           (digits.front() != '-' || word.front() != '+');
        // A number too big for 64 bits goes on to the next test, which calls it too long instead
        // of not a number.
        if (!whole && error != std::errc::result_out_of_range) {
            problem = Quoted(word) + " is not a number of microseconds.";
            return std::nullopt;
        }
        if (!whole || std::abs(value) > static_cast<long long>(kMostRawSeconds * 1e6)) {
            problem = Quoted(word) + " lasts longer than a code may: at most " + Number(kMostRawSeconds) + " s.";
            return std::nullopt;
        }
        code.once.push_back(static_cast<double>(value));
    }
    if (code.once.empty()) {
        problem = "The code has no marks and spaces to send.";
        return std::nullopt;
    }
    // repeats is still 0, so the timings go out once.
    return code;
}

std::optional<double> ParseCarrier(std::string_view text, std::string& problem) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "38k" stops short of the end and a sign does not parse.
    // Whether a line serves the frequency is left to LayOutRaw.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value == 0 || value > 10000000) {
        problem = "--carrier needs a frequency in Hz, such as 38000, not " + Quoted(text) + ".";
        return std::nullopt;
    }
    return double(value);
}

std::optional<RawCode> ParsePronto(std::string_view text, std::string& problem) {
    if (TooLong(text, problem)) return std::nullopt;
    const std::vector<std::string_view> words = Words(text);
    if (words.size() > 4 + kMostRawDurations) {
        problem = "A Pronto code has at most " + std::to_string(kMostRawDurations) + " marks and spaces.";
        return std::nullopt;
    }
    std::vector<unsigned> values;
    for (const std::string_view word : words) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
        // The length is tested too, because from_chars would also take "6D". A word such as "0x6D"
        // stops at the x and is refused.
        if (word.size() != 4 || error != std::errc() || end != word.data() + word.size()) {
            problem = "A Pronto code is words of four hex digits: " + Quoted(word) + " is none.";
            return std::nullopt;
        }
        values.push_back(value);
    }
    if (values.size() < 4) {
        problem = "A Pronto code begins with four words: 0000, the frequency, and the lengths of its sequences.";
        return std::nullopt;
    }
    if (values[0] != 0) {
        problem = "Only learned Pronto codes (beginning 0000) are taken, not " + Quoted(words[0]) + ".";
        return std::nullopt;
    }
    // A zero here would make the period 0 and the division for the carrier meaningless.
    if (values[1] == 0) {
        problem = "The Pronto code's frequency word is 0000: it names no carrier.";
        return std::nullopt;
    }
    // The lengths count pairs of a mark and a space. With 0022 and 0002 that is 34 + 2 pairs, so
    // 72 words must follow the four of the header.
    const std::size_t pairs = std::size_t(values[2]) + values[3];
    if (values.size() != 4 + 2 * pairs) {
        problem = "The Pronto code names " + std::to_string(values[2]) + " + " + std::to_string(values[3]) +
                  " pairs, " + std::to_string(2 * pairs) + " words, but has " + std::to_string(values.size() - 4) + ".";
        return std::nullopt;
    }
    // Durations are counted in carrier periods. A frequency word 006D (109) gives 26.3 us, about
    // 38029 Hz, and a duration word 0156 (342) then lasts about 8993 us.
    const double period = values[1] * kProntoClockMicroseconds;
    RawCode code;
    code.carrierHz = 1e6 / period;
    for (std::size_t i = 0; i < 2 * pairs; ++i) {
        // Even places are marks and odd ones spaces. Whole pairs make each sequence begin with a
        // mark and end with a space, as LayOutRaw needs where one follows another. A duration word
        // of 0000 is refused there.
        const double d = values[4 + i] * period * (i % 2 == 0 ? 1 : -1);
        (i < 2 * std::size_t(values[2]) ? code.once : code.repeat).push_back(d);
    }
    // With no pairs at all both sequences stay empty, and LayOutRaw refuses the code.
    code.repeats = code.repeat.empty() ? 0 : 1;
    return code;
}

}  // namespace corvina::ir
