#include "serial/Settings.h"

#include "serial/LineChoice.h"
#include "serial/PortChoicePlatform.h"
#include "text/Printable.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace corvina::serial {

namespace {

namespace fs = std::filesystem;

// Longer lines are no settings.
constexpr std::size_t kMaxLineBytes = 4096;
// A larger file is no settings file either; refusing it before it is read
// keeps a file of junk from costing time and memory at every start.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

std::string YesOrNo(const std::string& value) {
    return value == kYes || value == kNo ? std::string() : "it is yes or no";
}

std::string HostCheck(const std::string& value) {
    if (value.size() > 253) return "a host name is at most 253 bytes";
    if (value.find_first_of(" \t") != std::string::npos) return "a host name holds no blanks";
    return {};
}

std::string PortNumberCheck(const std::string& value) {
    if (value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1 ||
        std::stoi(value) > 65535)
        return "a port is a number from 1 to 65535";
    return {};
}

std::string YesNoCheck(const std::string& value) { return value == "yes" || value == "no" ? "" : "say yes or no"; }

// A topic prefix: printable, without the wildcards + and #, without a '/'
// at either end or an empty level, and not under the broker's own $ topics.
std::string TopicPrefixCheck(const std::string& value) {
    if (value.size() > 100) return "a topic prefix is at most 100 bytes";
    if (value.find_first_of("+#") != std::string::npos) return "a topic prefix holds no wildcard (+ or #)";
    if (value.find_first_of(" \t") != std::string::npos) return "a topic prefix holds no blanks";
    if (value.front() == '/' || value.back() == '/' || value.find("//") != std::string::npos)
        return "a topic prefix has no '/' at either end and no empty level";
    if (value.front() == '$') return "topics that begin with '$' are the broker's own";
    return {};
}

std::string ProtocolCheck(const std::string& value) {
    return value == "auto" || value == "5" || value == "3.1.1" ? "" : "say auto, 5 or 3.1.1";
}

std::string DiscoveryCheck(const std::string& value) { return value == "off" ? "" : TopicPrefixCheck(value); }

// The keys Corvina knows, one row each.
const SettingKey kKeys[] = {
    {kPortKey, "port"},
    {kLineKey, "line", LineValueProblem},
    {kAutostartKey, "autostart choice", YesOrNo},
    // corvina-mqtt's broker and topics.
    {"mqtt_host", "broker's host", HostCheck},
    {"mqtt_port", "broker's port", PortNumberCheck},
    {"mqtt_user", "broker's user name"},
    {"mqtt_password", "broker's password", nullptr, true},
    {"mqtt_tls", "choice of TLS", YesNoCheck},
    {"mqtt_ca_file", "CA file"},
    {"mqtt_topic", "topic prefix", TopicPrefixCheck},
    {"mqtt_discovery", "discovery prefix", DiscoveryCheck},
    {"mqtt_protocol", "MQTT version", ProtocolCheck},
};

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasControlCharacter(const std::string& text) {
    for (const unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
    return false;
}

// A line as a message can quote it: short, and on one line whatever it holds.
std::string Excerpt(const std::string& line) {
    constexpr std::size_t kShown = 60;  // characters shown, escapes counted
    std::string shown;
    std::size_t i = 0;
    for (; i < line.size() && shown.size() < kShown; ++i) shown += text::Printable(std::string_view(line).substr(i, 1));
    if (i < line.size()) shown += "...";
    return "\"" + shown + "\"";
}

const SettingKey* Find(std::span<const SettingKey> keys, std::string_view name) {
    for (const SettingKey& key : keys)
        if (name == key.name) return &key;
    return nullptr;
}

// A setting's line as a message quotes it: a secret's value stays unsaid,
// also on a line that names its key but lacks the '='.
std::string Quoted(const std::string& text, const SettingKey* key, std::span<const SettingKey> keys = {}) {
    for (const SettingKey& each : keys) {
        const std::size_t length = std::strlen(each.name);
        if (each.secret && text.compare(0, length, each.name) == 0 && (text.size() == length || IsBlank(text[length])))
            key = &each;
    }
    if (key && key->secret) return Excerpt(std::string(key->name) + " = (not shown)");
    return Excerpt(text);
}

// "(the one key is 'port')", "(the keys are 'port', 'line' and 'autostart')".
std::string KnownKeys(std::span<const SettingKey> keys) {
    if (keys.size() == 1) return std::string("(the one key is '") + keys[0].name + "')";
    std::string list = "(the keys are ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) list += i + 1 == keys.size() ? " and " : ", ";
        list += std::string("'") + keys[i].name + "'";
    }
    return list + ")";
}

const char* const kNotUsed = " Corvina does not use the file until this is mended.";
const char* const kLeftOut = " Corvina leaves the line out until it is mended.";

std::string LineProblem(const std::string& path, std::size_t number, const std::string& what,
                        Faults faults = Faults::VoidTheFile) {
    return "The settings file " + path + ", line " + std::to_string(number) + ": " + what + "." +
           (faults == Faults::VoidTheFile ? kNotUsed : kLeftOut);
}

std::string FileProblem(const std::string& path, const std::string& why) {
    return "Cannot read the settings file " + path + ": " + why + "." + kNotUsed;
}

// One line of the file as it stands in the file, without its line end.
struct Line {
    std::string text;
    std::string end;  // "\n", "\r\n" or "" for a last line without one
    bool tooLong = false;
};

// Where the comment of a line starts with the blanks before it (a '#' that
// begins the line or follows a blank starts one; "/dev/a#1" is a name), or
// the line's length when it has none.
std::size_t CommentStart(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#' || (i > 0 && !IsBlank(text[i - 1]))) continue;
        while (i > 0 && IsBlank(text[i - 1])) --i;
        return i;
    }
    return text.size();
}

// One setting of the file: which line, its key and its value.
struct Setting {
    std::size_t line;  // index into lines
    const SettingKey* key;
    std::string value;
};

// What the file holds, line by line: up to and including its first fault,
// or, with faulty lines left out, the whole of it.
struct Parsed {
    std::vector<Line> lines;
    std::vector<Setting> settings;
    std::string problem;
    // Faulty lines left out after the first, whose problem is above.
    std::size_t moreLeftOut = 0;
    bool missing = false;

    const Setting* Of(std::string_view key) const {
        for (const Setting& setting : settings)
            if (key == setting.key->name) return &setting;
        return nullptr;
    }
};

// The file's bytes cut into lines.
std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < content.size()) {
        Line line;
        const std::size_t end = content.find('\n', at);
        const std::size_t stop = end == std::string::npos ? content.size() : end;
        if (stop - at > kMaxLineBytes) {
            line.tooLong = true;  // a fault, its text not kept
        } else {
            line.text = content.substr(at, stop - at);
        }
        if (end != std::string::npos) {
            line.end = "\n";
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
        }
        lines.push_back(std::move(line));
        at = end == std::string::npos ? content.size() : end + 1;
    }
    return lines;
}

// The fault of one line, or empty when the line is sound; a sound setting
// gives its key and value.
std::string CheckLine(const Line& line, std::span<const SettingKey> keys, const SettingKey*& key, std::string& value) {
    key = nullptr;
    value.clear();
    if (line.tooLong) return "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
    const std::string text = WithoutBlanks(std::string_view(line.text).substr(0, CommentStart(line.text)));
    if (text.empty()) return {};
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return Quoted(text, nullptr, keys) + " is not of the form key = value";
    const std::string name = WithoutBlanks(std::string_view(text).substr(0, equals));
    const std::string setting = WithoutBlanks(std::string_view(text).substr(equals + 1));
    if (name.empty()) return Excerpt(text) + " has no key before '='";
    const SettingKey* known = Find(keys, name);
    if (!known) return Excerpt(text) + " has the unknown key " + Excerpt(name) + " " + KnownKeys(keys);
    if (HasControlCharacter(setting)) return Quoted(text, known) + " holds characters that are no text";
    if (setting.empty()) return Quoted(text, known) + " gives the " + known->noun + " no value";
    if (known->check)
        if (const std::string why = known->check(setting); !why.empty()) return Quoted(text, known) + " is refused: " + why;
    key = known;
    value = setting;
    return {};
}

std::string TooLarge(std::uintmax_t size) {
    return "it is " + std::to_string(size) + " bytes long, more than the " + std::to_string(kMaxFileBytes) +
           " a settings file may hold";
}

// The whole file in one read, or why not. A file that grew past the bound
// since its size was asked is refused all the same.
std::string ReadWhole(const fs::path& file, std::string& content) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int error = errno;
        return error ? std::strerror(error) : "it does not open";
    }
    content.resize(kMaxFileBytes + 1);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) return "a read failed";
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxFileBytes)
        return "it grew past " + std::to_string(kMaxFileBytes) + " bytes, more than a settings file may hold";
    return {};
}

Parsed Parse(const std::string& path, std::span<const SettingKey> keys, Faults faults = Faults::VoidTheFile) {
    Parsed parsed;
    std::error_code ec;
    const fs::path file = PathOf(path);
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        parsed.missing = true;
        return parsed;
    }
    if (ec) {
        parsed.problem = FileProblem(path, ec.message());
        return parsed;
    }
    if (status.type() == fs::file_type::directory) {
        parsed.problem = FileProblem(path, "it is a folder");
        return parsed;
    }
    // A pipe or a device would hold the reader up or never end.
    if (status.type() != fs::file_type::regular) {
        parsed.problem = FileProblem(path, "it is no ordinary file");
        return parsed;
    }
    if (const std::uintmax_t size = fs::file_size(file, ec); !ec && size > kMaxFileBytes) {
        parsed.problem = FileProblem(path, TooLarge(size));
        return parsed;
    }
    std::string content;
    if (const std::string why = ReadWhole(file, content); !why.empty()) {
        parsed.problem = FileProblem(path, why);
        return parsed;
    }
    if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);  // the byte-order mark some Windows editors put first
    for (Line& line : SplitLines(content)) {
        parsed.lines.push_back(std::move(line));
        const std::size_t number = parsed.lines.size();
        const SettingKey* key = nullptr;
        std::string value;
        std::string fault = CheckLine(parsed.lines.back(), keys, key, value);
        if (fault.empty() && key)
            if (const Setting* first = parsed.Of(key->name))
                fault = std::string("the ") + key->noun + " is set a second time (first on line " +
                        std::to_string(first->line + 1) + ")";
        if (!fault.empty()) {
            if (faults == Faults::VoidTheFile) {
                parsed.problem = LineProblem(path, number, fault);
                return parsed;
            }
            if (parsed.problem.empty())
                parsed.problem = LineProblem(path, number, fault, faults);
            else
                ++parsed.moreLeftOut;
            continue;
        }
        if (key) parsed.settings.push_back(Setting{number - 1, key, std::move(value)});
    }
    return parsed;
}

}  // namespace

std::span<const SettingKey> SettingKeys() { return kKeys; }

std::string WithoutBlanks(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> Settings::Value(std::string_view key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::string SettingsFilePath() {
    // A system service is given its file: /etc/corvina/corvina.conf.
    if (auto chosen = platform::EnvironmentVariable("CORVINA_CONFIG")) return *chosen;
    const std::string folder = platform::SettingsFolder();
    if (folder.empty()) return {};
    return folder + platform::kPathSeparator + "corvina.conf";
}

Settings ReadSettings(const std::string& path, Faults faults) { return ReadSettings(path, SettingKeys(), faults); }

Settings ReadSettings(const std::string& path, std::span<const SettingKey> keys, Faults faults) {
    const Parsed parsed = Parse(path, keys, faults);
    Settings settings;
    if (!parsed.problem.empty()) settings.problems.push_back(parsed.problem);
    if (parsed.moreLeftOut > 0)
        settings.problems.push_back("The settings file " + path + " has " + std::to_string(parsed.moreLeftOut) +
                                    (parsed.moreLeftOut == 1 ? " more line" : " more lines") +
                                    " with a fault, left out as well.");
    // Where a fault voids the file, no setting counts; a file that cannot
    // be read has none anyway.
    if (!parsed.problem.empty() && faults == Faults::VoidTheFile) return settings;
    for (const Setting& setting : parsed.settings) settings.values.emplace(setting.key->name, setting.value);
    return settings;
}

std::string WriteSetting(const std::string& path, std::string_view name, const std::string& value) {
    return WriteSetting(path, name, value, SettingKeys());
}

std::string WriteSetting(const std::string& path, std::string_view name, const std::string& value,
                         std::span<const SettingKey> keys) {
    const SettingKey* key = Find(keys, name);
    if (!key) return "Cannot save the setting " + Excerpt(std::string(name)) + ": Corvina knows no such key.";
    const std::string noun = key->noun;
    const auto quoted = [key](const std::string& text) { return key->secret ? std::string() : " " + Excerpt(text); };
    // Kept as the user wrote it; a program makes it what it needs when read.
    const std::string setting = WithoutBlanks(value);
    if (setting.empty()) return "No " + noun + " to save: the name is empty.";
    if (HasControlCharacter(setting) || setting.find('\t') != std::string::npos)
        return "Cannot save the " + noun + quoted(setting) + ": it holds characters that are no text.";
    // Written after "key = ", such a '#' would start a comment when read.
    if (CommentStart(" " + setting) <= setting.size())
        return "Cannot save the " + noun + quoted(setting) + ": a '#' after a space would start a comment.";
    if (key->check)
        if (const std::string why = key->check(setting); !why.empty())
            return "Cannot save the " + noun + quoted(setting) + ": " + why + ".";
    if (path.empty()) return "Cannot save the " + noun + ": the system names no folder for settings (APPDATA or HOME).";

    Parsed parsed = Parse(path, keys);
    if (!parsed.problem.empty())
        return parsed.problem + " The " + noun + " is not saved, so that nothing in the file is lost.";
    const std::string line = std::string(key->name) + " = " + setting;
    std::string content;
    if (parsed.missing) {
        content = std::string("# Corvina's settings (see ") + platform::kSettingsHelp + ").\n" + line + "\n";
    } else {
        const Setting* old = parsed.Of(key->name);
        // The line's own comment stays with it.
        if (old) {
            std::string& text = parsed.lines[old->line].text;
            text = line + text.substr(CommentStart(text));
        }
        for (const Line& each : parsed.lines) content += each.text + each.end;
        if (!old) {
            if (!content.empty() && content.back() != '\n') content += "\n";
            content += line + "\n";
        }
    }
    const std::string error = platform::WriteFileAtomically(path, content);
    if (!error.empty()) return "Cannot save the " + noun + " in " + path + ": " + error + ".";
    return {};
}

std::string WritePortSetting(const std::string& path, const std::string& port) {
    return WriteSetting(path, kPortKey, port);
}

}  // namespace corvina::serial
