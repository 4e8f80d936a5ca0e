#pragma once

#include <string>
#include <string_view>

namespace corvina::text {

// Bytes as a message can show them on one line, whatever they are: printable
// ASCII stays, every other byte and the backslash become \xNN, so that a
// line break, a terminal's control sequence or a stray byte of another
// encoding shows as what it is and "\x0a" as typed stays apart from a line
// break.
std::string Printable(std::string_view bytes);

}  // namespace corvina::text
