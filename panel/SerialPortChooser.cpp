#include "panel/SerialPortChooser.h"

#include "ir/DeviceCodes.h"
#include "ir/modSonyIR.h"
#include "serial/CommLayer.h"
#include "serial/PortChoice.h"

namespace corvina::panel {

namespace {

// The messages of the test's send, kept for the window instead of a box.
class KeptMessages final : public desktop::Messages {
public:
    void ShowMessage(const std::string& text) override { texts.push_back(text); }
    bool AskYesNo(const std::string&) override { return false; }
    std::vector<std::string> texts;
};

}  // namespace

std::string SerialPortChooser::EntryText(const serial::PortInfo& port) {
    return port.device + "  (" + port.description + ")";
}

std::string SerialPortChooser::DeviceInUse() { return serial::PlatformDeviceOfPort(2); }

std::string SerialPortChooser::Test(const std::string& written) {
    const std::string device = serial::NormalizedDevice(written);
    if (device.empty()) return "Enter a port to test.";
    KeptMessages kept;
    const std::unique_ptr<serial::CommLayer> comm = serial::PlatformCommLayerOn(device);
    ir::modSonyIR ir({services_.clock, services_.events, services_.pointer, kept}, *comm);
    ir.SendCode(ir::kMdStop);
    if (kept.texts.empty()) return "MD stop went out on " + device + ".";
    std::string why;
    for (const std::string& text : kept.texts) why += (why.empty() ? "" : "\n") + text;
    return "MD stop did not go out on " + device + ":\n" + why;
}

std::string SerialPortChooser::Save(const std::string& written) {
    const std::string device = serial::NormalizedDevice(written);
    if (device.empty()) return "Enter a port, or choose one of the list.";
    if (std::string problem = serial::WritePortSetting(serial::SettingsFilePath(), written); !problem.empty())
        return problem;
    serial::UsePortDevice(device);
    if (chosen_) chosen_(device);
    return {};
}

}  // namespace corvina::panel
