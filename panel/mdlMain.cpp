#include "panel/mdlMain.h"

#include "assets/Pictures.h"
#include "desktop/QtDesktop.h"
#include "desktop/QtWindowing.h"
#include "ir/modSonyIR.h"
#include "panel/frmSimpleRemote.h"
#include "recorder/frmMdRecorder.h"
#include "titler/frmTitler.h"
#include "serial/CommLayer.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <algorithm>

namespace corvina::panel {

bool WaitForNotificationArea(const std::function<bool()>& available, desktop::Clock& clock,
                             desktop::Events& events, double seconds) {
    constexpr double kLookEvery = 0.25;
    ir::DaySpan waited(clock.TimeOfDay());
    while (!available()) {
        const double elapsed = waited.ElapsedAt(clock.TimeOfDay());
        if (elapsed >= seconds) return false;
        events.WaitForEvents(std::min(kLookEvery, seconds - elapsed));
    }
    return true;
}

int Main() {
    // The program has no main window: closing the recorder or the titler,
    // or a message box, must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(assets::ProgramIcon());

    desktop::QtDesktop desktop;
    desktop::QtInputBox input;
    desktop::QtTimers timers;
    desktop::QtEnding ending;

    if (!WaitForNotificationArea([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                                 desktop.services().clock, desktop, kNotificationAreaWaitSeconds)) {
        desktop.ShowMessage(kNoNotificationArea);
        return 1;
    }

    ir::modSonyIR ir(desktop.services(), serial::PlatformCommLayer());

    // The recorder and titler windows are made afresh at each opening.
    desktop::QtWindowSlot recorder([&](QWidget* closing) {
        return recorder::MakeRecorder(ir, desktop.services(), closing);
    });
    desktop::QtWindowSlot titler([&](QWidget* closing) { return titler::MakeTitler(ir, closing); });

    frmSimpleRemote panel(ir, input, timers, ending);
    panel.ShowRecorder = [&recorder] { recorder.Show(); };
    panel.ShowTitler = [&titler] { titler.Show(); };
    panel.Load();

    return QApplication::exec();
}

}  // namespace corvina::panel
