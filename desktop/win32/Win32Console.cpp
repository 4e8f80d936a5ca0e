#include "desktop/win32/Win32Console.h"

#include "desktop/Desktop.h"
#include "text/win32/Utf16.h"

#include <windows.h>

#include <string>

namespace corvina::desktop {

namespace {

bool Usable(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Hands the whole of data to write(from, count, written) in as many calls
// as it takes; false once one fails or writes nothing.
template <typename Char, typename Write>
bool WriteAll(const std::basic_string<Char>& data, Write write) {
    for (std::size_t at = 0; at < data.size();) {
        DWORD written = 0;
        if (!write(data.data() + at, static_cast<DWORD>(data.size() - at), &written) || written == 0) return false;
        at += written;
    }
    return true;
}

// The whole text to a console (as UTF-16) or to a file or pipe (as UTF-8).
bool WriteAll(HANDLE handle, const std::string& text) {
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        std::wstring wide;
        for (const wchar_t c : text::Utf8ToWide(text)) {
            if (c == L'\n') wide += L'\r';
            wide += c;
        }
        return WriteAll(wide, [handle](const wchar_t* from, DWORD count, DWORD* written) {
            return WriteConsoleW(handle, from, count, written, nullptr) != FALSE;
        });
    }
    return WriteAll(text, [handle](const char* from, DWORD count, DWORD* written) {
        return WriteFile(handle, from, count, written, nullptr) != FALSE;
    });
}

}  // namespace

void TellUser(const std::string& text, bool error, bool box) {
    const HANDLE own = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (Usable(own) && WriteAll(own, text)) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        // The prompt came back as the program started: the text begins on a
        // line of its own.
        const bool told = console != INVALID_HANDLE_VALUE && WriteAll(console, "\n" + text);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (told) return;
    }
    if (!box) return;
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    MessageBoxW(nullptr, text::Utf8ToWide(shown).c_str(), text::Utf8ToWide(kApplicationName).c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace corvina::desktop
