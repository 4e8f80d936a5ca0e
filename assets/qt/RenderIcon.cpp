// corvina-render-icon: draws an icon from its SVG at one size when the
// programs are built, as the pixels a QImage holds, so that a program shows
// its icons from the start without reading an image or drawing an SVG.
//
//     corvina-render-icon SVG ELEMENT SIZE OUTPUT
//
// ELEMENT is the id of the part drawn, "-" for the whole picture. OUTPUT
// holds the width and height (32 bits each) and then the premultiplied ARGB
// pixels, row by row, in this machine's byte order.

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: corvina-render-icon SVG ELEMENT SIZE OUTPUT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    const QString element = QString::fromLocal8Bit(argv[2]) == QLatin1String("-") ? QString() : QString::fromLocal8Bit(argv[2]);
    const int size = QByteArray(argv[3]).toInt();
    if (!svg.isValid() || size <= 0 || (!element.isEmpty() && !svg.elementExists(element))) {
        std::fprintf(stderr, "corvina-render-icon: cannot draw %s of %s at %s pixels\n", argv[2], argv[1], argv[3]);
        return 1;
    }
    // The whole picture, its proportions kept, centred in the square; an
    // element where it lies in the whole.
    const QRectF all(0, 0, size, size);
    const QSizeF fitted = QSizeF(svg.defaultSize()).scaled(all.size(), Qt::KeepAspectRatio);
    const QRectF target(all.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        if (element.isEmpty()) {
            svg.render(&painter, target);
        } else {
            const QRectF view = svg.viewBoxF(), bounds = svg.boundsOnElement(element);
            const qreal sx = target.width() / view.width(), sy = target.height() / view.height();
            svg.render(&painter, element,
                       {target.x() + (bounds.x() - view.x()) * sx, target.y() + (bounds.y() - view.y()) * sy,
                        bounds.width() * sx, bounds.height() * sy});
        }
    }
    QFile out(QString::fromLocal8Bit(argv[4]));
    const quint32 header[2] = {static_cast<quint32>(size), static_cast<quint32>(size)};
    if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(header), sizeof header) != sizeof header ||
        out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes()) {
        std::fprintf(stderr, "corvina-render-icon: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
