#include "serial/PortChoice.h"

#include "serial/CommLayer.h"
#include "serial/PortChoicePlatform.h"

#include <mutex>

namespace corvina::serial {

namespace {

std::mutex g_deviceMutex;
std::string g_device;  // empty: the build's default

}  // namespace

std::string DeviceOfPort2() {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    return g_device.empty() ? BuildDefaultDevice() : g_device;
}

void UsePortDevice(const std::string& device) {
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    g_device = device;
}

std::string BuildDefaultDevice() { return CORVINA_COM2_DEVICE; }

std::string PortChoice::Origin() const {
    switch (source) {
        case PortSource::Option: return "from --port";
        case PortSource::Environment: return std::string("from ") + kPortVariable;
        case PortSource::SettingsFile: return "from " + settingsFile;
        case PortSource::BuildDefault: break;
    }
    return "the build's default";
}

PortChoice ChoosePort(const PortSources& sources) {
    PortChoice choice;
    choice.settingsFile = sources.settingsFile;
    // The first source that names a device wins.
    const auto take = [&choice](const std::optional<std::string>& value, PortSource source) {
        if (!value) return false;
        choice.device = NormalizedDevice(*value);
        choice.source = source;
        return !choice.device.empty();
    };
    if (take(sources.option, PortSource::Option) || take(sources.environment, PortSource::Environment))
        return choice;
    if (!sources.settingsFile.empty()) {
        Settings settings = ReadSettings(sources.settingsFile);
        choice.problems = settings.problems;
        if (take(settings.Value(kPortKey), PortSource::SettingsFile)) return choice;
    }
    choice.device = BuildDefaultDevice();
    choice.source = PortSource::BuildDefault;
    return choice;
}

PortSources ProcessPortSources(const std::optional<std::string>& option) {
    return PortSources{option, platform::EnvironmentVariable(kPortVariable), SettingsFilePath()};
}

PortChoice ChoosePort(const std::optional<std::string>& option) { return ChoosePort(ProcessPortSources(option)); }

std::string NormalizedDevice(const std::string& text) {
    const std::string device = WithoutBlanks(text);
    if (device.empty()) return {};
    return platform::NormalizedDeviceName(device);
}

bool TakePortOption(std::vector<std::string>& args, std::optional<std::string>& port, std::string& problem) {
    for (std::size_t i = 0; i < args.size();) {
        std::optional<std::string> value;
        std::size_t taken = 0;
        if (args[i] == "--port") {
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
                problem = "--port needs a device, such as " + BuildDefaultDevice();
                return false;
            }
            value = args[i + 1];
            taken = 2;
        } else if (args[i].rfind("--port=", 0) == 0) {
            value = args[i].substr(7);
            taken = 1;
        }
        if (!taken) {
            ++i;
            continue;
        }
        if (NormalizedDevice(*value).empty()) {
            problem = "--port needs a device, such as " + BuildDefaultDevice();
            return false;
        }
        if (port) {
            problem = "--port is given twice";
            return false;
        }
        port = value;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

}  // namespace corvina::serial
