#pragma once

#include "panel/Autostart.h"

#include <string>

namespace corvina::panel {

// The value "Corvina" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run:
// Windows starts the program it names (this one, quoted) when the user logs on.
class Win32RunEntry final : public SessionEntry {
public:
    std::string Write(bool on) override;
};

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValue = L"Corvina";

}  // namespace corvina::panel
