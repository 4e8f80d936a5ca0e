#include "desktop/win32/Win32Console.h"

#include "desktop/Desktop.h"
#include "text/win32/Utf16.h"

#include <windows.h>

namespace corvina::desktop {

namespace {

bool Usable(HANDLE handle) {
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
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
        for (std::size_t at = 0; at < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(wide.size() - at), &written, nullptr) ||
                written == 0)
                return false;
            at += written;
        }
        return true;
    }
    for (std::size_t at = 0; at < text.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr) ||
            written == 0)
            return false;
        at += written;
    }
    return true;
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
