#include "panel/win32/Win32Main.h"

#include "desktop/win32/Win32Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "ir/modSonyIR.h"
#include "panel/RemotePanel.h"
#include "panel/win32/Win32Panel.h"
#include "panel/win32/Win32SerialPort.h"
#include "recorder/win32/Win32Player.h"
#include "recorder/win32/Win32Recorder.h"
#include "serial/CommLayer.h"
#include "serial/LineChoice.h"
#include "serial/PortChoice.h"
#include "titler/win32/Win32Titler.h"
#include "text/win32/Utf16.h"

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <shellapi.h>

namespace corvina::panel {

namespace {

// The program's arguments, as UTF-8, without its name.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) args.push_back(text::WideToUtf8(wide[i]));
        LocalFree(wide);
    }
    return args;
}

}  // namespace

int Win32Main() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    desktop::Win32Desktop desktop;
    // The serial port: --port, else CORVINA_PORT, else the settings file,
    // else the build's default; the line the same way.
    std::vector<std::string> args = Arguments();
    std::optional<std::string> portOption, lineOption;
    std::string problem;
    if (!serial::TakePortOption(args, portOption, problem) || !serial::TakeLineOption(args, lineOption, problem)) {
        desktop.ShowMessage("Corvina cannot start: " + problem + ".");
        return 2;
    }
    const serial::PortChoice port = serial::ChoosePort(portOption);
    serial::UsePortDevice(port.device);
    const serial::LineChoice line = serial::ChooseLine(lineOption);
    serial::UseLine(*line.line);

    desktop::Win32InputBox input;
    desktop::Win32Timers timers;
    desktop::Win32Ending ending;
    ir::modSonyIR ir(desktop.services(), serial::PlatformCommLayer());
    ir.SetPortChoiceHint(SerialPortChooser::kWhereToChoose);

    Win32Panel panel(ir, input, timers, ending);
    if (!panel.hwnd()) {
        desktop.ShowMessage(desktop::kNoWindow);
        return 1;
    }
    desktop::RunReports reports(panel);
    reports.AtRest(RemotePanel::AtRestText(port.device));
    panel.panel().SetReports(&reports);
    // The titler and the recorder are made afresh at each opening.
    desktop::Win32WindowSlot titler(desktop, [&ir, &reports](const std::vector<desktop::Win32Window*>& finishing) {
        return titler::MakeWin32Titler(ir, finishing, &reports);
    });
    desktop::Win32WindowSlot recorder(
        desktop, [&ir, &desktop, &reports](const std::vector<desktop::Win32Window*>& closing) {
            return recorder::MakeWin32Recorder(ir, desktop.services(), std::make_unique<recorder::Win32Player>(),
                                               closing, &reports);
        });
    desktop::Win32WindowSlot serialPort(desktop, [&desktop, &reports](const std::vector<desktop::Win32Window*>&) {
        return new Win32SerialPort(desktop.services(),
                                   [&reports](const std::string& device) { reports.AtRest(RemotePanel::AtRestText(device)); });
    });
    panel.panel().ShowTitler = [&titler] { titler.Show(); };
    panel.panel().ShowRecorder = [&recorder] { recorder.Show(); };
    panel.panel().ShowSerialPort = [&serialPort] { serialPort.Show(); };
    panel.panel().Load();
    if (!WaitForNotificationArea([&panel] { return panel.AddTrayIcon(); }, desktop.services().clock, desktop)) {
        desktop.ShowMessage(kNoNotificationArea);
        return 1;
    }
    for (const std::string& fault : port.problems) desktop.ShowMessage(fault);
    for (const std::string& fault : serial::ProblemsBeyond(line, port)) desktop.ShowMessage(fault);
    return desktop::RunMessageLoop();
}

}  // namespace corvina::panel
