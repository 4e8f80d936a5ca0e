/*
 * Tries the sources of a line in order of strength and stops at the first whose value LineNamed
 * knows. A value it does not know leaves the choice as it was, so the default that LineChoice
 * starts with stands when no source names a line. The result is only returned: sends change line
 * when UseLine is called with it.
 */
#include "serial/LineChoice.h"

#include "serial/PortChoicePlatform.h"
#include "serial/Settings.h"

#include <algorithm>

namespace corvina::serial {

std::string LineValueProblem(const std::string& value) {
    if (LineNamed(WithoutBlanks(value))) return {};
    return "the line is " + LineNames();
}

std::string LineChoice::Origin() const {
    return OriginText(source, "--line", kLineVariable, settingsFile, "the default");
}

LineChoice ChooseLine(const LineSources& sources) {
    LineChoice choice;
    choice.settingsFile = sources.settingsFile;
    // Writes to choice only on a match, so a refused value cannot disturb the default line or its
    // source.
    const auto take = [&choice](const std::optional<std::string>& value, PortSource source) {
        if (!value) return false;
        const LineFormat* line = LineNamed(WithoutBlanks(*value));
        if (line) {
            choice.line = line;
            choice.source = source;
        }
        return line != nullptr;
    };
    if (take(sources.option, PortSource::Option)) return choice;
    // The blank test comes first so that a variable of nothing but blanks counts as unset and adds
    // no problem. A value such as "50k" does add one, and the search goes on to the file.
    if (sources.environment && !WithoutBlanks(*sources.environment).empty()) {
        if (take(sources.environment, PortSource::Environment)) return choice;
        choice.problems.push_back(std::string(kLineVariable) + "=\"" + *sources.environment +
                                  "\" is not used: " + LineValueProblem(*sources.environment) + ".");
    }
    // A value the file's check refused makes the whole file count for
    // nothing, or its line alone, as the sources say.
    if (!sources.settingsFile.empty()) {
        const Settings settings = ReadSettings(sources.settingsFile, sources.faults);
        choice.problems.insert(choice.problems.end(), settings.problems.begin(), settings.problems.end());
        // The result needs no check: without a usable line key, choice still holds the default.
        take(settings.Value(kLineKey), PortSource::SettingsFile);
    }
    return choice;
}

std::vector<std::string> ProblemsBeyond(const LineChoice& line, const PortChoice& port) {
    std::vector<std::string> beyond;
    // Messages match only when their whole text is identical; those left over keep their order.
    for (const std::string& problem : line.problems)
        if (std::find(port.problems.begin(), port.problems.end(), problem) == port.problems.end())
            beyond.push_back(problem);
    return beyond;
}

LineSources ProcessLineSources(const std::optional<std::string>& option, Faults faults) {
    return LineSources{option, platform::EnvironmentVariable(kLineVariable), SettingsFilePath(), faults};
}

LineChoice ChooseLine(const std::optional<std::string>& option, Faults faults) {
    return ChooseLine(ProcessLineSources(option, faults));
}

bool TakeLineOption(std::vector<std::string>& args, std::optional<std::string>& line, std::string& problem) {
    const std::string needs = "a line, " + LineNames();
    return TakeOption(args, "--line", needs, line, problem, [&needs](const std::string& value) {
        return LineNamed(WithoutBlanks(value)) ? std::string() : "--line needs " + needs + ", not '" + value + "'";
    });
}

}  // namespace corvina::serial
