#include "serial/PortChoice.h"

#include "serial/CommLayer.h"
#include "serial/PortChoicePlatform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace corvina::serial {

namespace {

namespace fs = std::filesystem;

// Longer lines are no settings; stopping there keeps a large file of junk
// from being read whole.
constexpr std::size_t kMaxLineBytes = 4096;

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool HasControlCharacter(const std::string& text) {
    for (const unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    return false;
}

// A line as a message can quote it: short, and bytes that are no text shown
// as \xNN.
std::string Excerpt(const std::string& line) {
    constexpr std::size_t kShown = 60;
    std::string shown;
    for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (line.size() > kShown) shown += "...";
    return "\"" + shown + "\"";
}

const char* const kNotUsed = " Corvina does not use the file until this is mended.";

std::string LineProblem(const std::string& path, std::size_t number, const std::string& what) {
    return "The settings file " + path + ", line " + std::to_string(number) + ": " + what + "." + kNotUsed;
}

// One line of the file as it stands in the file, without its line end.
struct Line {
    std::string text;
    std::string end;  // "\n", "\r\n" or "" for a last line without one
    bool tooLong = false;
};

// What the file holds, line by line, up to and including its first fault.
struct Parsed {
    std::vector<Line> lines;
    std::optional<std::string> port;
    std::optional<std::size_t> portLine;  // index into lines
    std::string problem;
    bool missing = false;
};

// Reads the next line of in, at most kMaxLineBytes of it.
bool NextLine(std::istream& in, Line& line) {
    line = Line{};
    char c;
    bool any = false;
    while (in.get(c)) {
        any = true;
        if (c == '\n') {
            line.end = "\n";
            break;
        }
        if (line.text.size() == kMaxLineBytes) {
            line.tooLong = true;
            break;
        }
        line.text += c;
    }
    if (line.end == "\n" && !line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.end = "\r\n";
    }
    return any;
}

// The fault of one line, or empty when the line is sound; a sound port line
// gives its value.
std::string CheckLine(const Line& line, std::optional<std::string>& value) {
    value.reset();
    if (line.tooLong) return "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
    const std::string text = Trimmed(line.text);
    if (text.empty() || text[0] == '#') return {};
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return Excerpt(text) + " is not of the form key = value";
    const std::string key = Trimmed(text.substr(0, equals));
    const std::string setting = Trimmed(text.substr(equals + 1));
    if (key.empty()) return Excerpt(text) + " has no key before '='";
    if (key != kPortKey)
        return Excerpt(text) + " has the unknown key " + Excerpt(key) + " (the one key is '" + kPortKey + "')";
    if (HasControlCharacter(setting)) return Excerpt(text) + " holds characters that are no text";
    if (setting.empty()) return Excerpt(text) + " gives the port no value";
    value = setting;
    return {};
}

Parsed Parse(const std::string& path) {
    Parsed parsed;
    std::error_code ec;
    const fs::path file = PathOf(path);
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        parsed.missing = true;
        return parsed;
    }
    if (ec) {
        parsed.problem = "Cannot read the settings file " + path + ": " + ec.message() + "." + kNotUsed;
        return parsed;
    }
    if (status.type() == fs::file_type::directory) {
        parsed.problem = "Cannot read the settings file " + path + ": it is a folder." + kNotUsed;
        return parsed;
    }
    // A pipe or a device would hold the reader up or never end.
    if (status.type() != fs::file_type::regular) {
        parsed.problem = "Cannot read the settings file " + path + ": it is no ordinary file." + kNotUsed;
        return parsed;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int error = errno;
        parsed.problem = "Cannot read the settings file " + path + ": " +
                         (error ? std::strerror(error) : "it does not open") + "." + kNotUsed;
        return parsed;
    }
    Line line;
    while (NextLine(in, line)) {
        if (parsed.lines.empty() && line.text.rfind("\xEF\xBB\xBF", 0) == 0)
            line.text.erase(0, 3);  // the byte-order mark some Windows editors put first
        parsed.lines.push_back(line);
        const std::size_t number = parsed.lines.size();
        std::optional<std::string> value;
        std::string fault = CheckLine(line, value);
        if (fault.empty() && value && parsed.port)
            fault = "the port is set a second time (first on line " + std::to_string(*parsed.portLine + 1) + ")";
        if (!fault.empty()) {
            parsed.problem = LineProblem(path, number, fault);
            return parsed;
        }
        if (value) {
            parsed.port = value;
            parsed.portLine = number - 1;
        }
    }
    if (in.bad()) parsed.problem = "Cannot read the settings file " + path + ": a read failed." + kNotUsed;
    return parsed;
}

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

std::string SettingsFilePath() {
    const std::string folder = platform::SettingsFolder();
    if (folder.empty()) return {};
    return folder + platform::kPathSeparator + "corvina.conf";
}

Settings ReadSettings(const std::string& path) {
    Parsed parsed = Parse(path);
    Settings settings;
    if (!parsed.problem.empty())
        settings.problems.push_back(parsed.problem);
    else
        settings.port = parsed.port;
    return settings;
}

std::string WritePortSetting(const std::string& path, const std::string& port) {
    // Kept as the user wrote it; it is made into a device when read.
    const std::string device = Trimmed(port);
    if (device.empty()) return "No port to save: the name is empty.";
    if (HasControlCharacter(device) || device.find('\t') != std::string::npos)
        return "Cannot save the port " + Excerpt(device) + ": it holds characters that are no text.";
    if (path.empty()) return "Cannot save the port: the system names no folder for settings (APPDATA or HOME).";

    Parsed parsed = Parse(path);
    if (!parsed.problem.empty()) return parsed.problem + " The port is not saved, so that nothing in the file is lost.";
    const std::string setting = std::string(kPortKey) + " = " + device;
    std::string content;
    if (parsed.missing) {
        content = "# Corvina's settings: the serial device of the infrared LED (see corvina(1)).\n" + setting + "\n";
    } else {
        if (parsed.portLine) parsed.lines[*parsed.portLine].text = setting;
        for (const Line& line : parsed.lines) content += line.text + line.end;
        if (!parsed.portLine) {
            if (!content.empty() && content.back() != '\n') content += "\n";
            content += setting + "\n";
        }
    }
    const std::string error = platform::WriteFileAtomically(path, content);
    if (!error.empty()) return "Cannot save the port in " + path + ": " + error + ".";
    return {};
}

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
    if (sources.option) {
        if (std::string device = NormalizedDevice(*sources.option); !device.empty()) {
            choice.device = device;
            choice.source = PortSource::Option;
            return choice;
        }
    }
    if (sources.environment) {
        if (std::string device = NormalizedDevice(*sources.environment); !device.empty()) {
            choice.device = device;
            choice.source = PortSource::Environment;
            return choice;
        }
    }
    if (!sources.settingsFile.empty()) {
        Settings settings = ReadSettings(sources.settingsFile);
        choice.problems = settings.problems;
        if (settings.port) {
            if (std::string device = NormalizedDevice(*settings.port); !device.empty()) {
                choice.device = device;
                choice.source = PortSource::SettingsFile;
                return choice;
            }
        }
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
    const std::string device = Trimmed(text);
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
