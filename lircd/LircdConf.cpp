/*
 * Writes the text of an lircd.conf from the deck's key table. For each of two address widths it
 * makes one remote section and goes through all keys, taking those whose unpacked code has that
 * width, with the bits turned into LIRC's order. It keeps no state and writes no file.
 */
#include "lircd/LircdConf.h"

#include "ir/CodeValue.h"
#include "ir/modSonyIR.h"
#include "deck/Keymap.h"

#include <cstdint>
#include <cstdio>

namespace corvina::lircd {

namespace {

// The bits of a code as they go out, command first, each field least
// significant bit first; LIRC reads the first bit as the highest.
std::uint32_t LircCode(const ir::CodeParts& parts) {
    const int bits = ir::modSonyIR::kCommandBits + parts.addressBits;
    // The command fills the low bits and the address sits above it. With 5 address bits, command
    // 0x15 and address 1 give 0x95, or 000010010101 in 12 bits; the loop turns that round to
    // 101010010000, 0xA90.
    const std::uint32_t sent = static_cast<std::uint32_t>(parts.command & 0x7F) |
                               static_cast<std::uint32_t>(parts.address) << ir::modSonyIR::kCommandBits;
    std::uint32_t code = 0;
    for (int i = 0; i < bits; ++i) code |= ((sent >> i) & 1u) << (bits - 1 - i);
    return code;
}

}  // namespace

std::string LircdConf(const std::string& version) {
    std::string text = "#\n# Corvina's keys for LIRC (corvina-send " + version +
                       " --lircd-conf): the buttons of its remote\n"
                       "# panel and the other keys it sends, as Sony SIRC codes. Corvina sends every code as four frames.\n#\n";
    for (const int addressBits : {5, 13}) {
        const int bits = ir::modSonyIR::kCommandBits + addressBits;
        // Times are in microseconds. With CONST_LENGTH the gap counts from the start of one frame
        // to the start of the next, and min_repeat 3 adds three frames to the first, which makes
        // the four.
        text += "\nbegin remote\n"
                "  name  corvina-" + std::to_string(bits) + "\n"
                "  bits  " + std::to_string(bits) + "\n"
                "  flags SPACE_ENC|CONST_LENGTH\n"
                "  eps   30\n"
                "  aeps  100\n"
                "  header 2400 600\n"
                "  one    1200 600\n"
                "  zero    600 600\n"
                "  gap   45000\n"
                "  min_repeat 3\n"
                "  frequency 40000\n"
                "\n  begin codes\n";
        for (const auto& button : deck::Keys()) {
            const auto parts = ir::UnpackCodeValue(button.code);
            // A code that does not unpack, or has another address width, is left out of this
            // section.
            if (!parts || parts->addressBits != addressBits) continue;
            char line[96];
            // Rounded up to whole hex digits, with leading zeros: 12 bits take 3 and 20 bits take
            // 5.
            std::snprintf(line, sizeof line, "    %-16s 0x%0*X\n", std::string(button.name).c_str(), (bits + 3) / 4,
                          static_cast<unsigned>(LircCode(*parts)));
            text += line;
        }
        text += "  end codes\nend remote\n";
    }
    return text;
}

}  // namespace corvina::lircd
