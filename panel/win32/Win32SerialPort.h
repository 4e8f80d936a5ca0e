#pragma once

#include "desktop/win32/Win32Windowing.h"
#include "panel/SerialPortChooser.h"

#include <string>
#include <vector>

namespace corvina::panel {

// The Serial Port window on Win32: the machine's ports, a field for the
// device, Test, the line, and OK / Cancel. What it does is SerialPortChooser's. Made
// afresh at every opening; it owns itself and goes when closed.
class Win32SerialPort final : public desktop::Win32Window {
public:
    // chosen hears of the device saved with OK.
    explicit Win32SerialPort(desktop::Services services, std::function<void(const std::string&)> chosen = {});

    HWND lstPorts = nullptr;
    HWND txtPort = nullptr;
    HWND cmdTest = nullptr;
    HWND lblStatus = nullptr;
    // One for each of SerialPortChooser::Lines(), in their order.
    std::vector<HWND> optLines;
    HWND cmdOk = nullptr;
    HWND cmdCancel = nullptr;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RunTest();
    void Save();
    void SetStatus(const std::string& text);
    std::string Written() const;
    const serial::LineFormat& ChosenLine() const;

    SerialPortChooser chooser_;
    std::vector<std::string> devices_;  // of the list's entries, in order
    // While the test's send runs, messages are handled: the window stays
    // until it returns.
    bool testing_ = false;
};

}  // namespace corvina::panel
