/*
 * Converts text between UTF-8 and UTF-16 with the Windows calls and turns system error codes into
 * one-line texts. Each conversion asks the system twice, first without a buffer to learn the
 * length, then to fill a string of that size.
 */
#include "desktop/Win32Text.h"

#include <algorithm>

#include <windows.h>

namespace corvina::desktop {

std::wstring Utf8ToWide(std::string_view utf8) {
    // The call fails on a length of 0, so empty text is answered here.
    if (utf8.empty()) return {};
    // The call takes its length as an int, so text beyond 2147483647 bytes is cut off.
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 0x7fffffff));
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), 0x7fffffff));
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string SystemErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    // Windows allocates the buffer and stores its address in text, hence the cast; LocalFree gives
    // it back.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n && text ? WideToUtf8(std::wstring_view(text, n)) : std::string();
    LocalFree(text);
    // Some texts run over two lines.
    std::replace_if(words.begin(), words.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    while (!words.empty() && (words.back() == ' ' || words.back() == '.')) words.pop_back();
    // "Access is denied." followed by a line break has become "Access is denied" here.
    return words;
}

}  // namespace corvina::desktop
