#pragma once

#include <string>

namespace corvina::text {

// Windows' own words for a system error code (FormatMessageW, in the
// language of the user's Windows), on one line without the closing full
// stop; empty when Windows has none.
std::string SystemErrorText(unsigned long error);

}  // namespace corvina::text
