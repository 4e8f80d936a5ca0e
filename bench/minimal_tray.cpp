// corvina-bench-tray: the yardstick for the tray program's start and idle
// memory. A Qt program that shows one tray icon and does nothing else.

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPixmap picture(22, 22);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    return app.exec();
}
