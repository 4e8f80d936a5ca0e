/*
 * Keeps the choice in the settings file and makes the session entry follow it, reading the file
 * anew at each call.
 */
#include "panel/Autostart.h"

#include "serial/Settings.h"

namespace corvina::panel {

bool Autostart::Chosen() const {
    // An absent key gives an empty optional, which equals no string, so it counts as not chosen.
    return serial::ReadSettings(settingsFile_, serial::Faults::LeaveOutTheLine).Value(serial::kAutostartKey) ==
           std::string(serial::kYes);
}

std::string Autostart::Follow(bool on) {
    const std::string why = entry_.Write(on);
    if (why.empty()) return {};
    return on ? "Corvina cannot make Windows start it: " + why + "."
              : "Corvina cannot stop Windows from starting it: " + why + ".";
}

std::string Autostart::Toggle() {
    const bool on = !Chosen();
    if (const std::string problem =
            serial::WriteSetting(settingsFile_, serial::kAutostartKey, on ? serial::kYes : serial::kNo);
        !problem.empty())
        return problem;
    // If this fails the saved choice stays, and Restore() tries again at the next start.
    return Follow(on);
}

std::string Autostart::Restore() {
    const serial::Settings settings = serial::ReadSettings(settingsFile_, serial::Faults::LeaveOutTheLine);
    const auto value = settings.Value(serial::kAutostartKey);
    if (!value) return {};
    if (*value == serial::kYes && entry_.Stands()) return {};
    return Follow(*value == serial::kYes);
}

}  // namespace corvina::panel
