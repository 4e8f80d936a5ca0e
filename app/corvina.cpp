// corvina: the tray program. Its icon in the notification area shows the
// remote panel on a left click and the menu on any other.

#include "panel/mdlMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Under Wayland a program cannot place its own windows, and the panel has
    // a fixed place on the screen: go through XWayland where there is one,
    // unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvina"));
    QApplication::setDesktopFileName(QStringLiteral("corvina"));
    return corvina::panel::Main();
}
