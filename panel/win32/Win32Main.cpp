/*
 * Runs the tray program from the claim on the user's session to the end of the message loop. It
 * sets the port and the line, builds the panel over `ir`, and makes a slot for each of the three
 * other windows, which the panel opens through callbacks. These objects are locals of one function
 * and the lambdas refer to them, so they must be declared before the lambdas that use them and
 * last until the loop returns. The icon goes in only after the callbacks are set, and the
 * settings' faults are shown after that.
 */
#include "panel/win32/Win32Main.h"

#include "desktop/win32/Win32Desktop.h"
#include "desktop/win32/Win32Windowing.h"
#include "ir/modSonyIR.h"
#include "desktop/win32/Win32Console.h"
#include "panel/Autostart.h"
#include "panel/RemotePanel.h"
#include "panel/win32/Win32Autostart.h"
#include "panel/win32/Win32Instance.h"
#include "panel/win32/Win32Panel.h"
#include "panel/win32/Win32SerialPort.h"
#include "recorder/win32/Win32Player.h"
#include "recorder/win32/Win32Recorder.h"
#include "serial/CommLayer.h"
#include "serial/LineChoice.h"
#include "serial/PortChoice.h"
#include "titler/win32/Win32Titler.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

namespace corvina::panel {

int Win32Main(const serial::PortChoice& port, const std::optional<std::string>& lineOption) {
    // A second start in the user's session shows the first one's panel, as a
    // left click on its icon would, and ends.
    Win32Instance instance;
    switch (instance.ClaimOrTell()) {
    case Win32Instance::Claim::Told:
        // The running instance keeps its own port, so a port given as an option to this start has
        // no effect and the user is told. With a port from another source this start ends without
        // a word.
        if (port.source == serial::PortSource::Option)
            desktop::TellUser("corvina: Corvina already runs and keeps its port; "
                              "choose another with Serial Port in its menu.\n",
                              true);
        return 0;
    case Win32Instance::Claim::NoAnswer:
        desktop::TellUser("corvina: Corvina already runs but does not answer; "
                          "end it (or wait for it) and start it again.\n",
                          true);
        return 1;
    case Win32Instance::Claim::First:
        break;
    }

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    desktop::Win32Desktop desktop;
    serial::UsePortDevice(port.device);
    // Faults found here do not stop the start: they stay in `line` and are shown once the icon is
    // in place.
    const serial::LineChoice line = serial::ChooseLine(lineOption, serial::Faults::LeaveOutTheLine);
    serial::UseLine(*line.line);

    desktop::Win32InputBox input;
    desktop::Win32Timers timers;
    desktop::Win32Ending ending;
    ir::modSonyIR ir(desktop.services(), serial::PlatformCommLayer());
    ir.SetPortChoiceHint(SerialPortChooser::kWhereToChoose);

    Win32Panel panel(ir, input, timers, ending);
    // A constructor returns no result, so a missing window handle is the sign of failure. The
    // icon's messages and a later start's request both go to this window.
    if (!panel.hwnd()) {
        desktop.ShowMessage(desktop::kNoWindow);
        return 1;
    }
    // `reports` is built on the panel, and the panel then gets a pointer back to it, so the panel
    // has to come first.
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
    // The callback gets the device from the chooser and renews the at-rest text, which was first
    // set from port.device above.
    desktop::Win32WindowSlot serialPort(desktop, [&desktop, &reports](const std::vector<desktop::Win32Window*>&) {
        return new Win32SerialPort(desktop.services(),
                                   [&reports](const std::string& device) { reports.AtRest(RemotePanel::AtRestText(device)); });
    });
    panel.panel().ShowTitler = [&titler] { titler.Show(); };
    panel.panel().ShowRecorder = [&recorder] { recorder.Show(); };
    panel.panel().ShowSerialPort = [&serialPort] { serialPort.Show(); };
    // Start with Windows: the settings file's choice, which the Run value
    // follows, written again at each start.
    Win32RunEntry runEntry;
    Autostart autostart(serial::SettingsFilePath(), runEntry);
    // The panel calls the first function at each opening of the menu, so the tick shows the choice
    // as it then stands. An empty text from Toggle means that it worked.
    panel.SetStartWithWindows({[&autostart] { return autostart.Chosen(); },
                               [&autostart, &desktop] {
                                   if (const std::string problem = autostart.Toggle(); !problem.empty())
                                       desktop.ShowMessage(problem);
                               }});
    panel.panel().Load();
    // AddTrayIcon can be called again and again: it tries anew while the icon is out, and just
    // returns true once it is in.
    if (!WaitForNotificationArea([&panel] { return panel.AddTrayIcon(); }, desktop.services().clock, desktop)) {
        desktop.ShowMessage(kNoNotificationArea);
        return 1;
    }
    // The settings file's faults: the program goes on without them.
    for (const std::string& fault : port.problems) desktop.ShowMessage(fault, desktop::MessageKind::Warning);
    for (const std::string& fault : serial::ProblemsBeyond(line, port))
        desktop.ShowMessage(fault, desktop::MessageKind::Warning);
    if (const std::string problem = autostart.Restore(); !problem.empty()) desktop.ShowMessage(problem);
    return desktop::RunMessageLoop();
}

}  // namespace corvina::panel
