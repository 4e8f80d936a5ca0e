#pragma once

#include <optional>
#include <string_view>

namespace corvina::desktop {

// The access key of a caption: the character after its first single '&'
// ("Ports &found:" gives 'f'; "&&" stands for an ampersand). Nothing when
// the caption has none. The character as a code point of the UTF-8 caption.
std::optional<char32_t> AccessKey(std::string_view caption);

}  // namespace corvina::desktop
