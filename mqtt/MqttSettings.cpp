/*
 * Turns the mqtt_* keys of a parsed settings file into a BrokerSettings and gathers what is wrong
 * as messages. The values come first, and an absent key leaves its default in place. The checks
 * across settings then run on the finished struct, so they judge the values in effect and not the
 * order of the keys in the file. The settings are returned whatever was found: only the problems
 * list tells the caller that they do not go together.
 */
#include "mqtt/MqttSettings.h"

#include <cstdio>

namespace corvina::mqtt {

BrokerSettings BrokerSettingsFrom(const serial::Settings& file, const std::string& path,
                                  const std::optional<FileAccess>& access, std::vector<std::string>& problems) {
    BrokerSettings settings;
    // The values are checked as the file is read: what is here is sound.
    if (auto v = file.Value("mqtt_host")) settings.host = *v;
    if (auto v = file.Value("mqtt_tls")) settings.tls = *v == "yes";
    // This default needs tls already read, and mqtt_port has to be read after it to win. With
    // mqtt_tls = yes alone the port is 8883; with mqtt_port = 1884 as well it is 1884.
    settings.port = settings.tls ? 8883 : 1883;
    if (auto v = file.Value("mqtt_port")) settings.port = std::stoi(*v);
    if (auto v = file.Value("mqtt_user")) settings.user = *v;
    if (auto v = file.Value("mqtt_password")) settings.password = *v;
    if (auto v = file.Value("mqtt_ca_file")) settings.caFile = *v;
    if (auto v = file.Value("mqtt_topic")) settings.topic = *v;
    if (auto v = file.Value("mqtt_discovery")) settings.discovery = *v == "off" ? "" : *v;
    if (auto v = file.Value("mqtt_protocol")) settings.protocol = *v;

    const std::string where = "The settings file " + path;
    if (!settings.password.empty() && settings.user.empty())
        problems.push_back(where + " sets mqtt_password without mqtt_user: a login needs both.");
    if (!settings.caFile.empty() && !settings.tls)
        problems.push_back(where + " sets mqtt_ca_file while mqtt_tls is not yes: set mqtt_tls = yes, so that "
                                   "the broker is reached through TLS, or remove mqtt_ca_file.");
    // The system services read root's file through their group: root alone
    // writes it, and no one outside the group reads it.
    const bool system = access && access->ownedByRoot && !access->ownedByUser;
    // 027 covers writing by the group and every right of others: 0640 & 027 is 0 and passes, 0644
    // leaves 04 and is reported. Without access nothing is known of the file, and neither branch
    // judges it.
    if (!settings.password.empty() && access && system && (access->mode & 027) != 0) {
        char mode[8];
        // Masked with 07777 the mode has at most four octal digits, so it fits the buffer with its
        // end mark.
        std::snprintf(mode, sizeof mode, "%04o", access->mode & 07777);
        problems.push_back(where + " holds mqtt_password, so only root may write it and only its group read it "
                                   "(mode 0640), but it has mode " + mode +
                           ". corvina-mqtt does not start until this is mended: chmod 640 " + path);
    } else if (!settings.password.empty() && access && !system && (!access->ownedByUser || (access->mode & 077) != 0)) {
        // A file that is both root's and the user's own comes here too, when root runs the
        // program. Any right of group or others counts, so 0640, fine above, leaves 040 and is a
        // problem.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", access->mode & 07777);
        problems.push_back(where + " holds mqtt_password, so it must be yours alone (mode 0600), but " +
                           (access->ownedByUser ? std::string("others may read it (mode ") + mode + ")"
                                                : std::string("it belongs to another user")) +
                           ". corvina-mqtt does not start until this is mended: chmod 600 " + path);
    }
    // An empty discovery prefix means discovery is off, so there is nothing for it to clash with.
    if (settings.discovery == settings.topic && !settings.discovery.empty())
        problems.push_back(where + " gives mqtt_topic and mqtt_discovery the same prefix; they must differ.");
    return settings;
}

std::string SettingsHelp() {
    return R"(  mqtt_host       the broker's host (localhost)
  mqtt_port       its port (1883, or 8883 with TLS)
  mqtt_user       the user name to log in with (none: no login)
  mqtt_password   its password; the file must then be yours alone (chmod 600)
  mqtt_tls        yes: reach the broker through TLS and check its certificate (no)
  mqtt_ca_file    the CA certificate that signed the broker's (the system's CAs)
  mqtt_topic      the prefix of corvina-mqtt's topics (corvina)
  mqtt_discovery  the prefix of Home Assistant's discovery (homeassistant), or off
  mqtt_protocol   the MQTT version: 5, 3.1.1, or auto for 5 and else 3.1.1 (auto)
)";
}

}  // namespace corvina::mqtt
