#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The user's settings file, corvina.conf: lines of "key = value", comments
// after '#', blank lines. Every key it knows is one row of a table; a line
// with any other key, a bad value or a key set twice is a fault. For the
// services a fault makes the whole file count for nothing (they must not run
// on other settings than the user wrote); the tray program and corvina-send
// leave the faulty line out and take every sound one.
namespace corvina::serial {

inline constexpr const char* kPortKey = "port";
// "autostart = yes": the program starts with the user's session (Windows).
inline constexpr const char* kAutostartKey = "autostart";
inline constexpr const char* kYes = "yes";
inline constexpr const char* kNo = "no";

// One key the settings file knows.
struct SettingKey {
    const char* name;  // as written in the file: "port"
    const char* noun;  // as messages name its value: "port" ("No port to save")
    // Checks a value (trimmed, not empty, text only). Empty when the value is
    // sound, else what is wrong, to follow the quoted line in a message:
    // "sets line to neither 46k nor 38k". Null: any text will do.
    std::string (*check)(const std::string& value) = nullptr;
    // A secret (a password): messages never quote its value.
    bool secret = false;
};

// The keys of Corvina's settings file.
std::span<const SettingKey> SettingKeys();

// The text without the spaces and tabs around it, as a value is read.
std::string WithoutBlanks(std::string_view text);

// The settings file as read.
struct Settings {
    // Each key the file sets, with its value; empty when the file is
    // missing or has a fault.
    std::map<std::string, std::string, std::less<>> values;
    // What is wrong with the file, as messages that name the file and the
    // line; empty when the file is sound or missing. One when the file
    // counts for nothing; with faulty lines left out, the first and, when
    // there are more, how many more.
    std::vector<std::string> problems;

    // The value the file gives key; nothing when it gives none.
    std::optional<std::string> Value(std::string_view key) const;
};

// The settings file: the one CORVINA_CONFIG names (the system services'
// /etc/corvina/corvina.conf), else the user's, $XDG_CONFIG_HOME/corvina/corvina.conf
// (else ~/.config/corvina/corvina.conf) on Linux, %APPDATA%\Corvina\corvina.conf on
// Windows. Empty when the system names no such folder.
std::string SettingsFilePath();

// What a faulty line does: the file counts for nothing, or the line alone
// is left out. A file that cannot be read counts for nothing either way.
enum class Faults { VoidTheFile, LeaveOutTheLine };

// Reads the file at path, knowing the keys given (Corvina's own when none
// are). A missing file is no fault: it sets nothing.
Settings ReadSettings(const std::string& path, Faults faults = Faults::VoidTheFile);
Settings ReadSettings(const std::string& path, std::span<const SettingKey> keys,
                      Faults faults = Faults::VoidTheFile);

// Makes value the file's setting of key. Replaces the file in one step (a
// new file renamed over the old one), so that a crash leaves the old file or
// the new one, never half of one; its other lines (comments, other keys) are
// kept. Refuses to touch a file that cannot be read or has a fault, since
// writing it would lose what the user put there. Empty on success, else the
// message to show.
std::string WriteSetting(const std::string& path, std::string_view key, const std::string& value);
std::string WriteSetting(const std::string& path, std::string_view key, const std::string& value,
                         std::span<const SettingKey> keys);
// WriteSetting(path, "port", port).
std::string WritePortSetting(const std::string& path, const std::string& port);

}  // namespace corvina::serial
