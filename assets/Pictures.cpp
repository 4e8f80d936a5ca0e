/*
 * Loads pictures from Qt resources by path; the tray picture also has its silver background keyed
 * out.
 */
#include "assets/Pictures.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace corvina::assets {

QPixmap Handset() {
    return QPixmap(QStringLiteral(":/assets/handset.png"));
}

QPixmap TrayPicture() {
    // An indexed image would take setPixel's value as a palette index, and one without alpha could
    // not hold transparency.
    QImage image = QImage(QStringLiteral(":/assets/tray.png")).convertToFormat(QImage::Format_ARGB32);
    // qRgb gives alpha 255, so only opaque, exact matches are cleared: (192, 192, 193) stays.
    const QRgb silver = qRgb(192, 192, 192);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == silver) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
}

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/assets/corvina.png"));
}

QIcon MiniDiscIcon() {
    return QIcon(QStringLiteral(":/assets/minidisc.png"));
}

}  // namespace corvina::assets
