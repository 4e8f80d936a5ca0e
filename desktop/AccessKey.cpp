/*
 * Finds the character after a caption's first single '&' and decodes it from UTF-8; "Save &&
 * &Quit" gives Q.
 */
#include "desktop/AccessKey.h"

namespace corvina::desktop {

std::optional<char32_t> AccessKey(std::string_view caption) {
    // An '&' with nothing after it is never looked at.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;  // a literal ampersand
            continue;
        }
        // One UTF-8 sequence; a broken one is no key.
        const auto lead = static_cast<unsigned char>(caption[i + 1]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + 1 + length > caption.size()) return std::nullopt;
        // The mask keeps the lead byte's payload: for C3 A9 it is 0x1F, leaving 3, and the next
        // byte makes it 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(caption[i + 1 + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        return point;
    }
    return std::nullopt;
}

}  // namespace corvina::desktop
