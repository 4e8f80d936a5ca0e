#pragma once

#include <string>

namespace corvina::panel {

// The system's entry that starts the tray program with the user's session
// (on Windows a value under HKCU\...\CurrentVersion\Run).
class SessionEntry {
public:
    virtual ~SessionEntry() = default;
    // Writes the entry (on) or removes it (off; no entry is no fault).
    // Empty on success, else the system's reason.
    virtual std::string Write(bool on) = 0;
    // The entry is there and names a program that is there (this copy or
    // another one of the user's).
    virtual bool Stands() const = 0;
};

// "Start with Windows": the choice is the settings file's "autostart = yes"
// and the system's entry follows it.
class Autostart {
public:
    Autostart(std::string settingsFile, SessionEntry& entry) : settingsFile_(std::move(settingsFile)), entry_(entry) {}

    // The file says "autostart = yes".
    bool Chosen() const;
    // Saves the other choice and makes the entry match. Empty on success,
    // else the one message to show; a choice that could not be saved leaves
    // the entry as it was.
    std::string Toggle();
    // At each start: writes the entry again when the file says yes and the
    // entry is gone or names a program no longer there (an upgrade or a
    // cleaner may have lost it), never over another copy's (the settings
    // file is the same for an installed copy and an unpacked one); removes
    // it when the file says no. A file that names no choice changes nothing.
    // Empty, or the message to show.
    std::string Restore();

    static constexpr const char* kCaption = "Start with &Windows";

private:
    std::string Follow(bool on);

    std::string settingsFile_;
    SessionEntry& entry_;
};

}  // namespace corvina::panel
