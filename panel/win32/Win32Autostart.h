#pragma once

#include "panel/Autostart.h"

#include <string>

namespace corvina::panel {

// The value "Corvina" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run:
// Windows starts the program it names (this one, quoted) when the user logs on.
class Win32RunEntry final : public SessionEntry {
public:
    std::string Write(bool on) override;
    bool Stands() const override;
};

// The program a Run value's command names: its first quoted part, or else
// up to the first blank.
std::wstring ProgramOfCommand(const std::wstring& command);

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValue = L"Corvina";

}  // namespace corvina::panel
