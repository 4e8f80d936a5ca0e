/*
 * Settles which device port 2 opens and holds it for the process. ChoosePort takes the first
 * source whose value is not empty once normalized, and only returns it; UsePortDevice stores a
 * name, and DeviceOfPort2 hands it out. TakeOption is the parser shared by --port and --line, and
 * leaves in args whatever it does not recognise.
 */
#include "serial/PortChoice.h"

#include "serial/CommLayer.h"
#include "serial/PortChoicePlatform.h"

#include <mutex>

namespace corvina::serial {

namespace {

// Guards g_device, since a string must not be read while another thread assigns it.
std::mutex g_deviceMutex;
std::string g_device;  // empty: the build's default

}  // namespace

std::string DeviceOfPort2() {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    // Returned by value, so the caller's copy stays good after the lock is released.
    return g_device.empty() ? BuildDefaultDevice() : g_device;
}

void UsePortDevice(const std::string& device) {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    g_device = device;
}

std::string BuildDefaultDevice() { return CORVINA_COM2_DEVICE; }

std::string OriginText(PortSource source, std::string_view option, std::string_view variable,
                       const std::string& settingsFile, std::string_view fallback) {
    switch (source) {
        case PortSource::Option: return "from " + std::string(option);
        case PortSource::Environment: return "from " + std::string(variable);
        case PortSource::SettingsFile: return "from " + settingsFile;
        case PortSource::BuildDefault: break;
    }
    return std::string(fallback);
}

std::string PortChoice::Origin() const {
    return OriginText(source, "--port", kPortVariable, settingsFile, "the build's default");
}

PortChoice ChoosePort(const PortSources& sources) {
    PortChoice choice;
    choice.settingsFile = sources.settingsFile;
    // The first source that names a device wins.
    const auto take = [&choice](const std::optional<std::string>& value, PortSource source) {
        if (!value) return false;
        // Device and source are written even when the value normalizes to nothing; the next try
        // overwrites them, or the default at the end does.
        choice.device = NormalizedDevice(*value);
        choice.source = source;
        return !choice.device.empty();
    };
    if (take(sources.option, PortSource::Option) || take(sources.environment, PortSource::Environment))
        return choice;
    if (!sources.settingsFile.empty()) {
        Settings settings = ReadSettings(sources.settingsFile, sources.faults);
        // Kept before the port key is looked at, so the file's faults reach the caller even when
        // it names no device.
        choice.problems = settings.problems;
        if (take(settings.Value(kPortKey), PortSource::SettingsFile)) return choice;
    }
    // Both fields are set again because a failed try may have changed them: a CORVINA_PORT of
    // blanks leaves an empty device with the source Environment.
    choice.device = BuildDefaultDevice();
    choice.source = PortSource::BuildDefault;
    return choice;
}

PortSources ProcessPortSources(const std::optional<std::string>& option, Faults faults) {
    return PortSources{option, platform::EnvironmentVariable(kPortVariable), SettingsFilePath(), faults};
}

PortChoice ChoosePort(const std::optional<std::string>& option, Faults faults) {
    return ChoosePort(ProcessPortSources(option, faults));
}

std::string NormalizedDevice(const std::string& text) {
    const std::string device = WithoutBlanks(text);
    if (device.empty()) return {};
    return platform::NormalizedDeviceName(device);
}

bool TakeOption(std::vector<std::string>& args, std::string_view name, const std::string& needs,
                std::optional<std::string>& value, std::string& problem,
                const std::function<std::string(const std::string&)>& check) {
    const std::string option(name);
    const std::string joined = option + "=";
    // "--" ends the options: what follows it is the program's, whatever it says.
    for (std::size_t i = 0; i < args.size() && args[i] != "--";) {
        std::optional<std::string> given;
        std::size_t taken = 0;
        if (args[i] == option) {
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
                problem = option + " needs " + needs;
                return false;
            }
            given = args[i + 1];
            taken = 2;
        } else if (args[i].rfind(joined, 0) == 0) {
            // "--port=" gives an empty value here, which only check can refuse.
            given = args[i].substr(joined.size());
            taken = 1;
        }
        if (!taken) {
            ++i;
            continue;
        }
        if (check)
            if (std::string why = check(*given); !why.empty()) {
                problem = std::move(why);
                return false;
            }
        // Also refuses when the caller passes in a value that is already set.
        if (value) {
            problem = option + " is given twice";
            return false;
        }
        value = given;
        // i stays put: with "a", "--port", "X", "b", erasing two arguments at 1 moves "b" to 1,
        // where the loop looks next.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

bool TakePortOption(std::vector<std::string>& args, std::optional<std::string>& port, std::string& problem) {
    const std::string needs = "a device, such as " + BuildDefaultDevice();
    return TakeOption(args, "--port", needs, port, problem, [&needs](const std::string& value) {
        return NormalizedDevice(value).empty() ? "--port needs " + needs : std::string();
    });
}

}  // namespace corvina::serial
