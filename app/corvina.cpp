// corvina: the tray program. Its icon in the notification area shows the
// remote panel on a left click and the menu on any other.

#include "panel/mdlMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvina"));
    QApplication::setDesktopFileName(QStringLiteral("corvina"));
    return corvina::panel::Main();
}
