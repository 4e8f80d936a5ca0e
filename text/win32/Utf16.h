#pragma once

#include <string>
#include <string_view>

namespace corvina::text {

// Windows speaks UTF-16, the core UTF-8. Bytes that are no UTF-8 become
// U+FFFD; lone surrogates likewise on the way back.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace corvina::text
