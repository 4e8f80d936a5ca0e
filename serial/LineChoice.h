#pragma once

#include "serial/LineFormat.h"
#include "serial/PortChoice.h"

#include <optional>
#include <string>
#include <vector>

// Which line the LED is driven on (serial/LineFormat.h), chosen as the port
// is: the --line option, then the CORVINA_LINE variable, then the line key of
// the settings file, then the default, 46k.
namespace corvina::serial {

inline constexpr const char* kLineVariable = "CORVINA_LINE";
inline constexpr const char* kLineKey = "line";

// Why a value names no line, for a message that has quoted it: empty when
// it names one.
std::string LineValueProblem(const std::string& value);

struct LineSources {
    std::optional<std::string> option;       // --line's value
    std::optional<std::string> environment;  // CORVINA_LINE's value; empty counts as unset
    std::string settingsFile;                // empty: no settings file
    Faults faults = Faults::VoidTheFile;     // what a faulty line of it does
};

struct LineChoice {
    const LineFormat* line = kLines[0];
    PortSource source = PortSource::BuildDefault;
    std::string settingsFile;
    // A CORVINA_LINE that names no line, which is then passed over, and the
    // settings file's faults, as messages.
    std::vector<std::string> problems;

    // "from --line", "from CORVINA_LINE", "from /home/ann/.config/corvina/
    // corvina.conf", "the default".
    std::string Origin() const;
};

LineChoice ChooseLine(const LineSources& sources);
// The sources of this process: the given --line value, its environment and
// the user's settings file.
LineSources ProcessLineSources(const std::optional<std::string>& option, Faults faults = Faults::VoidTheFile);
// ChooseLine(ProcessLineSources(option)).
LineChoice ChooseLine(const std::optional<std::string>& option, Faults faults = Faults::VoidTheFile);

// The line's problems that the port's choice does not tell already: both
// read the same settings file.
std::vector<std::string> ProblemsBeyond(const LineChoice& line, const PortChoice& port);

// Takes "--line 38k" or "--line=38k" out of args, wherever it stands. False,
// with problem set, when --line comes without a line, with one that is none,
// or twice.
bool TakeLineOption(std::vector<std::string>& args, std::optional<std::string>& line, std::string& problem);

}  // namespace corvina::serial
