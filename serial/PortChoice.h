#pragma once

#include "serial/Settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which serial device the IR LED is on, chosen at run time. Every program
// (the tray program, corvina-send, the LIRC service) asks in the same order:
// the --port option, then the CORVINA_PORT variable, then the user's settings
// file, then the device this build was made with. The chosen device becomes
// the one that every send to port 2 opens.
namespace corvina::serial {

inline constexpr const char* kPortVariable = "CORVINA_PORT";

// Where a device came from, strongest first.
enum class PortSource { Option, Environment, SettingsFile, BuildDefault };

// The sources of a choice, apart from the process so that tests can give them.
struct PortSources {
    std::optional<std::string> option;       // --port's value
    std::optional<std::string> environment;  // CORVINA_PORT's value; empty counts as unset
    std::string settingsFile;                // empty: no settings file
    Faults faults = Faults::VoidTheFile;     // what a faulty line of it does
};

struct PortChoice {
    std::string device;  // the device port 2 opens
    PortSource source = PortSource::BuildDefault;
    std::string settingsFile;           // the file that was (or would have been) read
    std::vector<std::string> problems;  // the settings file's, when it was read

    // Where the device came from, for a user: "from --port",
    // "from CORVINA_PORT", "from /home/ann/.config/corvina/corvina.conf",
    // "the build's default".
    std::string Origin() const;
};

// Where a choice came from, for a user: "from --port", "from CORVINA_PORT",
// "from " the file, or fallback ("the build's default").
std::string OriginText(PortSource source, std::string_view option, std::string_view variable,
                       const std::string& settingsFile, std::string_view fallback);

PortChoice ChoosePort(const PortSources& sources);
// The sources of this process: the given --port value, its environment and
// the user's settings file.
PortSources ProcessPortSources(const std::optional<std::string>& option, Faults faults = Faults::VoidTheFile);
// ChoosePort(ProcessPortSources(option, faults)).
PortChoice ChoosePort(const std::optional<std::string>& option, Faults faults = Faults::VoidTheFile);

// Makes device the one that every send to port 2 opens from now on, in this
// process; an empty one goes back to the build's default.
void UsePortDevice(const std::string& device);
// The device this build was made with for port 2 ("/dev/ttyS1", "COM2").
std::string BuildDefaultDevice();

// A device as the user wrote it, made into the one to open: surrounding
// spaces go; on Linux a bare name ("ttyUSB0") is taken under /dev; on
// Windows "COM5:" is "COM5". Empty when nothing is left.
std::string NormalizedDevice(const std::string& text);

// Takes "NAME VALUE" or "NAME=VALUE" out of args, wherever it stands before
// a "--" (which ends the options and stays), as every program takes the
// options of its choices. False, with problem set, when the option comes
// without a value ("--port needs " + needs), twice, or with a value that
// check refuses (check gives the whole problem; empty when the value will do).
bool TakeOption(std::vector<std::string>& args, std::string_view name, const std::string& needs,
                std::optional<std::string>& value, std::string& problem,
                const std::function<std::string(const std::string&)>& check = {});

// Takes "--port DEVICE" or "--port=DEVICE" out of args, wherever it stands
// before a "--" (which ends the options and stays).
// False, with problem set, when --port comes without a device or twice.
bool TakePortOption(std::vector<std::string>& args, std::optional<std::string>& port, std::string& problem);

}  // namespace corvina::serial
