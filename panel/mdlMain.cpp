#include "panel/mdlMain.h"

#include "assets/Pictures.h"
#include "desktop/QtDesktop.h"
#include "desktop/QtWindowing.h"
#include "desktop/SingleInstance.h"
#include "ir/modSonyIR.h"
#include "panel/RemotePanel.h"
#include "panel/frmSimpleRemote.h"
#include "recorder/frmMdRecorder.h"
#include "titler/frmTitler.h"
#include "serial/CommLayer.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace corvina::panel {

int Main() {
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
    desktop::QtEnding ending;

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

    // The recorder and titler windows are made afresh at each opening.
    desktop::QtWindowSlot recorder([&](const std::vector<QWidget*>& finishing) {
        return recorder::MakeRecorder(ir, desktop.services(), finishing);
    });
    desktop::QtWindowSlot titler(
        [&](const std::vector<QWidget*>& finishing) { return titler::MakeTitler(ir, finishing); });

    frmSimpleRemote panel(ir, input, timers, ending);
    panel.panel().ShowRecorder = [&recorder] { recorder.Show(); };
    panel.panel().ShowTitler = [&titler] { titler.Show(); };
    panel.Load();
    shown = &panel;
    if (showWanted) panel.TrayIcon1_MouseEvent(1);

    return QApplication::exec();
}

}  // namespace corvina::panel
