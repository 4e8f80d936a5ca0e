/*
 * Tries out and stores a choice of serial port and line, both starting from the name as the user
 * typed it. A test sends through a comm layer and sender of its own that last for that one call.
 * Saving writes the settings file first and only then switches the running program over and tells
 * the callback.
 */
#include "panel/SerialPortChooser.h"

#include "ir/DeviceCodes.h"
#include "ir/modSonyIR.h"
#include "serial/CommLayer.h"
#include "serial/LineChoice.h"
#include "serial/PortChoice.h"
#include "text/Printable.h"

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

const serial::LineFormat& SerialPortChooser::LineInUse() { return serial::LineInUse(); }

std::string SerialPortChooser::Test(const std::string& written, const serial::LineFormat& line) {
    const std::string device = serial::NormalizedDevice(written);
    if (device.empty()) return "Enter a port to test.";
    KeptMessages kept;
    const std::unique_ptr<serial::CommLayer> comm = serial::PlatformCommLayerOn(device);
    // Takes kept in place of the window's message service, so a failed send leaves its reasons in
    // texts. It refers to kept and *comm, so both are declared before it and outlive it.
    ir::modSonyIR ir({services_.clock, services_.events, services_.pointer, kept}, *comm);
    ir.UseLine(line);
    ir.SendCode(ir::kMdStop);
    // Silence is the only sign of success: a single kept message makes the test a failure, and two
    // are joined as "a\nb".
    if (kept.texts.empty()) return "MD stop went out on " + device + ".";
    std::string why;
    for (const std::string& text : kept.texts) why += (why.empty() ? "" : "\n") + text;
    return "MD stop did not go out on " + device + ":\n" + why;
}

// line must be an element of serial::kLines, not a copy, because the default is recognised by its
// address.
std::string SerialPortChooser::Save(const std::string& written, const serial::LineFormat& line) {
    const std::string device = serial::NormalizedDevice(written);
    if (device.empty()) return "Enter a port, or choose one of the list.";
    // An adapter that is unplugged now is fine to choose; a name mistyped is not.
    if (!serial::DeviceIsThere(device)) {
        const std::string missing = text::Printable(device) + " is not there now";
        if (!services_.messages.AskYesNo(missing + "; save it anyway?")) return "Not saved: " + missing + ".";
    }
    const std::string path = serial::SettingsFilePath();
    // A failed write returns before UsePortDevice and UseLine, so the running program keeps its
    // port and line.
    if (std::string problem = serial::WritePortSetting(path, written); !problem.empty()) return problem;
    // A file that names no line keeps naming none while the default is chosen.
    if (&line != serial::kLines[0] || serial::ReadSettings(path).Value(serial::kLineKey))
        if (std::string problem = serial::WriteSetting(path, serial::kLineKey, std::string(line.name)); !problem.empty())
            return problem;
    serial::UsePortDevice(device);
    serial::UseLine(line);
    if (chosen_) chosen_(device);
    return {};
}

}  // namespace corvina::panel
