#include "panel/qt/mdlMain.h"

#include "assets/qt/Pictures.h"
#include "desktop/qt/QtDesktop.h"
#include "desktop/qt/QtNotices.h"
#include "desktop/qt/QtWindowing.h"
#include "desktop/RunReports.h"
#include "desktop/qt/SingleInstance.h"
#include "ir/modSonyIR.h"
#include "panel/RemotePanel.h"
#include "panel/qt/frmSerialPort.h"
#include "panel/qt/frmSimpleRemote.h"
#include "recorder/qt/frmMdRecorder.h"
#include "titler/qt/frmTitler.h"
#include "serial/CommLayer.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace corvina::panel {

int Main(const serial::PortChoice& port) {
    // The program has no main window: closing the recorder or the titler,
    // or a message box, must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(assets::ProgramIcon());

    // A second start on the same display shows the first one's panel, as a
    // left click on its icon would, and ends.
    frmSimpleRemote* shown = nullptr;
    bool showWanted = false;
    desktop::SingleInstance instance(desktop::SingleInstance::CurrentDisplay());
    instance.ShowRequested = [&] {
        if (shown) shown->TrayIcon1_MouseEvent(1);
        else showWanted = true;  // still waiting for a notification area
    };
    switch (instance.ClaimOrTell()) {
    case desktop::SingleInstance::Claim::Told:
        if (port.source == serial::PortSource::Option)
            std::fprintf(stderr, "corvina: Corvina already runs on this display and keeps its port; "
                                 "choose another with Serial Port in its menu.\n");
        return 0;
    case desktop::SingleInstance::Claim::NoAnswer:
        std::fprintf(stderr, "corvina: Corvina already runs on this display but does not answer; "
                             "end it (or wait for it) and start it again.\n");
        return 1;
    case desktop::SingleInstance::Claim::First:
        break;
    }

    desktop::QtDesktop desktop;
    desktop::QtInputBox input;
    desktop::QtTimers timers;
    // Close takes the instance's lock and socket files away with it.
    desktop::QtEnding ending([&instance] { instance.Release(); });

    if (!WaitForNotificationArea([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                                 desktop.services().clock, desktop, kNotificationAreaWaitSeconds)) {
        // Said on standard error too, for a start from a terminal or a
        // session's log; the box goes by itself, so that a start nobody
        // watches still ends.
        std::fprintf(stderr, "corvina: %s\n", kNoNotificationArea);
        QTimer::singleShot(std::chrono::seconds(kNoNotificationAreaMessageSeconds), [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        desktop.ShowMessage(kNoNotificationArea);
        return 1;
    }

    ir::modSonyIR ir(desktop.services(), serial::PlatformCommLayer());
    ir.SetPortChoiceHint(SerialPortChooser::kWhereToChoose);
    frmSimpleRemote panel(ir, input, timers, ending);
    desktop::QtNotices notices(*panel.TrayIcon1());
    desktop::RunReports reports(notices);
    reports.AtRest(RemotePanel::AtRestText(port.device));
    panel.panel().SetReports(&reports);

    // The recorder and titler windows are made afresh at each opening.
    desktop::QtWindowSlot recorder([&](const std::vector<QWidget*>& finishing) {
        return recorder::MakeRecorder(ir, desktop.services(), finishing, &reports);
    });
    desktop::QtWindowSlot titler(
        [&](const std::vector<QWidget*>& finishing) { return titler::MakeTitler(ir, finishing, &reports); });
    desktop::QtWindowSlot serialPort([&](const std::vector<QWidget*>&) {
        return new frmSerialPort(desktop.services(),
                                 [&reports](const std::string& device) { reports.AtRest(RemotePanel::AtRestText(device)); });
    });

    panel.panel().ShowRecorder = [&recorder] { recorder.Show(); };
    panel.panel().ShowTitler = [&titler] { titler.Show(); };
    panel.panel().ShowSerialPort = [&serialPort] { serialPort.Show(); };
    panel.Load();
    shown = &panel;
    if (showWanted) panel.TrayIcon1_MouseEvent(1);
    for (const std::string& problem : port.problems) desktop.ShowMessage(problem);

    return QApplication::exec();
}

}  // namespace corvina::panel
