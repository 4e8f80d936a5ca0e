/*
 * Gives the choice of port what it needs from Windows: the settings folder, environment variables,
 * the plain form of a device name and a way to replace a file whole. Callers see UTF-8 strings
 * throughout, while Wide and Utf8 convert at the border to the wide-character calls. Failures come
 * back as values: no value for a variable, an empty string for a folder, and an error text from
 * WriteFileAtomically, where empty means success.
 */
#include "serial/PortChoicePlatform.h"
#include "serial/win32/Win32Comm.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvina::serial::platform {

namespace {

std::wstring Wide(const std::string& utf8) {
    // The conversion call takes a length of 0 for an error, so empty text never reaches it. For
    // the rest, the first call counts the characters and the second fills them in.
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace

const char kPathSeparator = '\\';
// README.txt goes into Corvina's folder with the programs.
const char* const kSettingsHelp = "README.txt in Corvina's program folder";

std::string SettingsFolder() {
    const auto appData = EnvironmentVariable("APPDATA");
    if (!appData) return {};
    return *appData + "\\Corvina";
}

std::optional<std::string> EnvironmentVariable(const char* name) {
    const wchar_t* value = ::_wgetenv(Wide(name).c_str());
    // A variable that is set but empty counts as not set.
    if (!value || !*value) return std::nullopt;
    return Utf8(value);
}

std::string NormalizedDeviceName(const std::string& device) {
    // "COM5:" is how some programs write the port; the device is "COM5".
    if (device.size() > 4 && device.back() == ':' && (device.rfind("COM", 0) == 0 || device.rfind("com", 0) == 0))
        return device.substr(0, device.size() - 1);
    return device;
}

std::string WriteFileAtomically(const std::string& path, const std::string& content) {
    const std::wstring target = Wide(path);
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    std::error_code ec;
    // A bare file name has no parent and needs no folder. A folder that already exists is no error
    // here.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) return "cannot make the folder " + Utf8(folder.wstring()) + ": " + ec.message();

    // Beside the target, so that the move stays on one volume, and with the process id, so that
    // two processes do not write the same temporary file. Process 1234 writes "<path>.new-1234".
    const std::wstring temporary = target + L".new-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Win32ErrorText(::GetLastError());
    DWORD written = 0;
    DWORD error = 0;
    if (!::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr))
        error = ::GetLastError();
    else if (written != content.size())
        error = ERROR_WRITE_FAULT;
    // Flushed before the move, or the target's name could come to stand for content that has not
    // reached the disk.
    if (!error && !::FlushFileBuffers(file)) error = ::GetLastError();
    ::CloseHandle(file);
    // The target is untouched up to here. Each step runs only while error is still 0, so the first
    // failure is the one reported.
    if (!error && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error) {
        ::DeleteFileW(temporary.c_str());
        return Win32ErrorText(error);
    }
    return {};
}

}  // namespace corvina::serial::platform
