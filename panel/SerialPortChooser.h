#pragma once

#include "desktop/Desktop.h"
#include "serial/LineFormat.h"
#include "serial/PortList.h"

#include <functional>
#include <string>
#include <vector>

namespace corvina::panel {

// What the Serial Port window does, whichever toolkit draws it: the ports
// of the machine, a test send to one, and the choice saved and used.
class SerialPortChooser {
public:
    // The test's send is paced and waits as every send does, on these.
    // chosen, when given, hears of every device saved.
    explicit SerialPortChooser(desktop::Services services, std::function<void(const std::string&)> chosen = {})
        : services_(services), chosen_(std::move(chosen)) {}

    // The machine's ports, listed when the window opens.
    const std::vector<serial::PortInfo>& Ports() const { return ports_; }
    void ListPorts() { ports_ = serial::ListSerialPorts(); }
    // A list entry as it shows: "/dev/ttyUSB0  (USB serial adapter)".
    static std::string EntryText(const serial::PortInfo& port);
    // The device that the program's sends go to now, and their line.
    static std::string DeviceInUse();
    static const serial::LineFormat& LineInUse();
    // The lines the window offers, the default first, with their labels.
    static constexpr auto& Lines() { return serial::kLines; }

    // Sends MD stop, which is harmless on the deck, to what the user wrote,
    // on the line given, without choosing either; the sentence for the
    // window: whether the line went out, with the device and the reason when
    // not.
    std::string Test(const std::string& written, const serial::LineFormat& line);
    // Saves what the user wrote and the line in the settings file and makes
    // them the device and line of every send from now on; a device that is
    // not there now is saved only when the user says so. Empty on success,
    // else the message to show; nothing is used then.
    std::string Save(const std::string& written, const serial::LineFormat& line);

    static constexpr const char* kTitle = "Serial Port";
    static constexpr const char* kLineCaption = "Line:";
    // Where the tray program's "Cannot open port" says the port is chosen.
    static constexpr const char* kWhereToChoose = "Choose another port with \"Serial Port...\" in the tray menu.";

private:
    desktop::Services services_;
    std::function<void(const std::string&)> chosen_;
    std::vector<serial::PortInfo> ports_;
};

}  // namespace corvina::panel
