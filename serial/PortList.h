#pragma once

#include <string>
#include <vector>

namespace corvina::serial {

// A serial port of this machine: the name to give --port or the settings
// ("/dev/ttyUSB0", "COM5"), and what it is ("FTDI FT232R USB UART",
// "16550A UART").
struct PortInfo {
    std::string device;
    std::string description;
};

// The machine's serial ports. Linux: the stable names under
// /dev/serial/by-id first, then ttyUSB*, ttyACM* and the ttyS* that are real
// UARTs. Windows: the "Ports (COM & LPT)" class's serial ports, then any
// other that the registry's SERIALCOMM map names. Empty when there are none.
std::vector<PortInfo> ListSerialPorts();

// Whether the device is on the machine now (a USB adapter may be unplugged);
// true when the system does not say it is missing.
bool DeviceIsThere(const std::string& device);

// Whether two names lead to the same device (a by-id link and its ttyUSB
// node, say).
bool SameDevice(const std::string& a, const std::string& b);

// The list as corvina-send --list-ports prints it, one port a line, the one
// named inUse marked; a sentence when there are none.
std::string PortListText(const std::vector<PortInfo>& ports, const std::string& inUse);

}  // namespace corvina::serial
