#include "serial/PortList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvina::serial {

namespace {

namespace fs = std::filesystem;

// "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" says "FTDI FT232R USB UART
// A50285BI": the bus before the first '-', the interface after the last
// "-if", and '_' for spaces.
std::string AdapterName(std::string link) {
    if (const std::size_t bus = link.find('-'); bus != std::string::npos && bus < 8) link.erase(0, bus + 1);
    if (const std::size_t interface = link.rfind("-if"); interface != std::string::npos) link.erase(interface);
    std::replace(link.begin(), link.end(), '_', ' ');
    return link;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The kernel's name of a driver behind a tty ("ftdi_sio", "cdc_acm").
std::string DriverOf(const std::string& name) {
    std::error_code ec;
    const fs::path driver = fs::read_symlink("/sys/class/tty/" + name + "/device/driver", ec);
    return ec ? std::string() : driver.filename().string();
}

// The UART types of the serial core (PORT_* of linux/serial_core.h) that
// are worth naming; 0 is "unknown", a ttyS with no UART behind it.
std::string UartName(int type) {
    static const char* const kNames[] = {"", "8250", "16450", "16550", "16550A", "Cirrus", "16650", "16650V2",
                                         "16750", "Startech", "16C950", "16654", "16850", "RSA"};
    if (type > 0 && type < static_cast<int>(std::size(kNames))) return std::string(kNames[type]) + " UART";
    return "UART";
}

// The type of UART behind a ttyS: the serial core shows it in sysfs, which
// needs no open of the port (an open raises its modem lines); where it does
// not, TIOCGSERIAL tells. 0 when there is none or it cannot be told.
int UartType(const std::string& name) {
    const std::string shown = FirstLine("/sys/class/tty/" + name + "/type");
    if (!shown.empty()) return std::atoi(shown.c_str());
    const int fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    serial_struct info{};
    const int type = ::ioctl(fd, TIOCGSERIAL, &info) == 0 ? info.type : 0;
    ::close(fd);
    return type;
}

// The number after a tty's prefix, for sorting ttyUSB2 before ttyUSB10.
long NumberOf(const std::string& name, std::size_t prefix) {
    return std::strtol(name.c_str() + prefix, nullptr, 10);
}

std::vector<std::string> TtysNamed(const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() && name.rfind(prefix, 0) == 0 &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return NumberOf(a, prefix.size()) < NumberOf(b, prefix.size());
    });
    return names;
}

}  // namespace

std::vector<PortInfo> ListSerialPorts() {
    std::vector<PortInfo> ports;
    std::error_code ec;
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) links.push_back(entry.path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
        std::error_code broken;
        const fs::path node = fs::canonical(link, broken);
        std::string description = AdapterName(link.filename().string());
        if (!broken) description += " (" + node.filename().string() + ")";
        ports.push_back({link.string(), description});
    }
    for (const std::string& name : TtysNamed("ttyUSB")) {
        const std::string driver = DriverOf(name);
        ports.push_back({"/dev/" + name, "USB serial adapter" + (driver.empty() ? "" : " (" + driver + ")")});
    }
    for (const std::string& name : TtysNamed("ttyACM")) ports.push_back({"/dev/" + name, "USB modem-class serial device"});
    for (const std::string& name : TtysNamed("ttyS"))
        if (const int type = UartType(name); type != PORT_UNKNOWN) ports.push_back({"/dev/" + name, UartName(type)});
    return ports;
}

bool DeviceIsThere(const std::string& device) {
    struct stat st {};
    return ::stat(device.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool SameDevice(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char first[PATH_MAX], second[PATH_MAX];
    if (!::realpath(a.c_str(), first) || !::realpath(b.c_str(), second)) return false;
    return std::string(first) == second;
}

}  // namespace corvina::serial
