#pragma once

#include "mqtt/Topics.h"
#include "serial/Settings.h"

#include <optional>
#include <string>
#include <vector>

// corvina-mqtt's settings: the mqtt_* keys of the settings file, with their
// defaults.
namespace corvina::mqtt {

struct BrokerSettings {
    std::string host = "localhost";
    int port = 1883;  // 8883 with TLS, unless mqtt_port says otherwise
    std::string user;
    std::string password;  // a secret: never logged, never shown
    bool tls = false;
    std::string caFile;  // empty: the system's certificate authorities
    std::string topic = kDefaultPrefix;
    std::string discovery = kDefaultDiscoveryPrefix;  // empty: no discovery ("off")
    std::string protocol = "auto";  // or "5", "3.1.1"
};

// Who may read the settings file, as the system tells it.
struct FileAccess {
    bool ownedByUser = true;
    unsigned mode = 0600;  // the permission bits
    bool ownedByRoot = false;
};

// The settings a sound file gives. A file with a password must be the
// user's alone (mode 0600 or stricter), or root's, read by its group and
// written by root alone (0640, the system services' file); that and the
// settings that do not go together are problems, as messages that name the
// file.
BrokerSettings BrokerSettingsFrom(const serial::Settings& file, const std::string& path,
                                  const std::optional<FileAccess>& access, std::vector<std::string>& problems);

// The settings as corvina-mqtt --help lists them.
std::string SettingsHelp();

}  // namespace corvina::mqtt
