/*
 * Lays the ports out in two columns, the second starting two spaces after the longest device name.
 */
#include "serial/PortList.h"

#include <algorithm>

namespace corvina::serial {

std::string PortListText(const std::vector<PortInfo>& ports, const std::string& inUse) {
    if (ports.empty()) return "No serial ports found.\n";
    std::size_t width = 0;
    for (const PortInfo& port : ports) width = std::max(width, port.device.size());
    std::string text;
    for (const PortInfo& port : ports) {
        // width is at least every name's length, so the subtraction cannot wrap: "COM5" beside
        // "COM10" gets 5 - 4 + 2 = 3 spaces.
        text += port.device + std::string(width - port.device.size() + 2, ' ') + port.description;
        if (!inUse.empty() && SameDevice(port.device, inUse)) text += "  (in use)";
        text += '\n';
    }
    return text;
}

}  // namespace corvina::serial
