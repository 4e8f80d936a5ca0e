#pragma once

#include <optional>
#include <string>

// What the port choice needs of the operating system; one file per platform
// (PortChoicePosix.cpp, PortChoiceWin32.cpp).
namespace corvina::serial {

// The device that port 2 opens: the one chosen, else the build's default.
std::string DeviceOfPort2();

namespace platform {

extern const char kPathSeparator;
// Where the user reads about the settings file, as its first comment says.
extern const char* const kSettingsHelp;

// The folder of Corvina's settings, as UTF-8; empty when the system names none.
std::string SettingsFolder();
// A variable of the environment, as UTF-8; nothing when unset or empty.
std::optional<std::string> EnvironmentVariable(const char* name);
// A device name, trimmed and not empty, in the form this platform opens.
std::string NormalizedDeviceName(const std::string& device);
// Puts content in place of the file at path (UTF-8) in one step, creating
// its folder when needed. Empty on success, else why not.
std::string WriteFileAtomically(const std::string& path, const std::string& content);

}  // namespace platform
}  // namespace corvina::serial
