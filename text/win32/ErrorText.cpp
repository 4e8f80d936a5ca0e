#include "text/win32/ErrorText.h"

#include "text/win32/Utf16.h"

#include <algorithm>

#include <windows.h>

namespace corvina::text {

std::string SystemErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n && text ? WideToUtf8(std::wstring_view(text, n)) : std::string();
    LocalFree(text);
    // Some texts run over two lines.
    std::replace_if(words.begin(), words.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    while (!words.empty() && (words.back() == ' ' || words.back() == '.')) words.pop_back();
    return words;
}

}  // namespace corvina::text
