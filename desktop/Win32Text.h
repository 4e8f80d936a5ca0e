#pragma once

#include <string>
#include <string_view>

namespace corvina::desktop {

// Windows speaks UTF-16, the core UTF-8. Bytes that are no UTF-8 become
// U+FFFD; lone surrogates likewise on the way back.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Windows' own words for a system error code (FormatMessageW, in the
// language of the user's Windows), on one line without the closing full
// stop; empty when Windows has none.
std::string SystemErrorText(unsigned long error);

}  // namespace corvina::desktop
