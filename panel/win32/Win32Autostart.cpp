/*
 * Writes, deletes and checks the per-user registry value that starts this program at logon. Write
 * stores the running executable's quoted path or removes the value, and returns an empty string on
 * success, else the reason as text. Stands reads the value back, cuts the program out of the
 * command and asks whether that file exists, without comparing it to the running one.
 */
#include "panel/win32/Win32Autostart.h"

#include "text/win32/ErrorText.h"

#include <windows.h>

namespace corvina::panel {

namespace {

// This program's path, however long.
std::wstring ProgramPath() {
    // A length equal to size means the path was cut off, so the buffer doubles from 260; the last
    // try is 33280 characters, then the result is empty.
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) return {};
        if (length < size) {
            path.resize(length);
            return path;
        }
        if (size > 32768) return {};
    }
}

std::string Reason(LSTATUS status) {
    const std::string text = text::SystemErrorText(static_cast<unsigned long>(status));
    return text.empty() ? "error " + std::to_string(status) : text;
}

}  // namespace

std::wstring ProgramOfCommand(const std::wstring& command) {
    std::size_t begin = command.find_first_not_of(L" \t");
    if (begin == std::wstring::npos) return {};
    if (command[begin] == L'"') {
        const std::size_t end = command.find(L'"', begin + 1);
        // Without a closing quote, the rest of the command is taken.
        return end == std::wstring::npos ? command.substr(begin + 1) : command.substr(begin + 1, end - begin - 1);
    }
    const std::size_t end = command.find_first_of(L" \t", begin);
    return command.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

bool Win32RunEntry::Stands() const {
    wchar_t command[4096];
    DWORD size = sizeof command;
    // A value of another type, or one too long for the buffer, fails here and counts as no entry.
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, command, &size) != ERROR_SUCCESS)
        return false;
    const std::wstring program = ProgramOfCommand(command);
    if (program.empty()) return false;
    const DWORD attributes = GetFileAttributesW(program.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Win32RunEntry::Write(bool on) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return Reason(status);
    if (on) {
        const std::wstring path = ProgramPath();
        if (path.empty()) {
            RegCloseKey(key);
            return "Windows does not say where this program is";
        }
        // Quoted, as the path may hold spaces.
        const std::wstring command = L"\"" + path + L"\"";
        // The size is in bytes and includes the terminating null.
        status = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, kRunValue);
        // A value already absent is the wanted state, so switching off twice succeeds.
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string() : Reason(status);
}

}  // namespace corvina::panel
