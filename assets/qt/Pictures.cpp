#include "assets/qt/Pictures.h"

#include <QBitmap>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>

#include <QResource>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace corvina::assets {

namespace {

// The picture in `pixels` device pixels, for `scale` of them per logical
// pixel, its proportions kept and centred in pixels of others. Read through
// Qt's SVG image plugin, which is loaded with the first picture drawn.
QPixmap Render(const QString& file, const QSize& pixels, qreal scale) {
    QImageReader reader(file);
    const QSize drawn = reader.size().scaled(pixels, Qt::KeepAspectRatio);
    reader.setScaledSize(drawn);
    QImage picture = reader.read();
    if (picture.isNull()) qWarning("corvina: cannot draw %s: %s", qPrintable(file), qPrintable(reader.errorString()));
    if (picture.size() != pixels) {
        QImage placed(pixels, QImage::Format_ARGB32_Premultiplied);
        placed.fill(Qt::transparent);
        QPainter(&placed).drawImage((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2,
                                    picture);
        picture = std::move(placed);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(picture));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// An icon drawn afresh from its SVG at every size and scale it is asked for.
class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(const QString& file) : file_(file) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pixmap = scaledPixmap(rect.size() * scale, mode, state, scale);
        painter->drawPixmap(rect, pixmap);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // QIcon asks in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        return Render(file_, size, scale);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // Its drawn size first, then larger ones for window managers that show
    // icons bigger; any other size is drawn as well when asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        const QSize drawn = QImageReader(file_).size();
        return {drawn, drawn * 2, drawn * 4};
    }
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("corvina-svg"); }

private:
    QString file_;
};

// An icon from the sizes drawn when the program was built, as pixels ready
// for a QImage: neither an image reader (which loads every image plugin) nor
// an SVG is needed to show it. A size in between is the next larger scaled
// down, or the largest scaled up.
class RenderedIconEngine final : public QIconEngine {
public:
    RenderedIconEngine(const char* name, std::initializer_list<int> sizes)
        : name_(QLatin1String(name)), sizes_(sizes) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // QIcon asks in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        const int wanted = std::min(size.width(), size.height());
        if (wanted <= 0) return {};
        auto drawn = std::find_if(sizes_.begin(), sizes_.end(), [wanted](int s) { return s >= wanted; });
        const int side = drawn == sizes_.end() ? sizes_.back() : *drawn;
        const QResource resource(QStringLiteral(":/assets/icons/%1-%2.argb").arg(name_).arg(side));
        const QByteArray data = resource.uncompressedData();
        quint32 header[2] = {0, 0};
        if (data.size() >= static_cast<qsizetype>(sizeof header)) std::memcpy(header, data.constData(), sizeof header);
        if (header[0] != static_cast<quint32>(side) || header[1] != static_cast<quint32>(side) ||
            data.size() != static_cast<qsizetype>(sizeof header) + qsizetype{side} * side * 4) {
            qWarning("corvina: the %s icon at %d pixels is missing from the program", qPrintable(name_), side);
            return {};
        }
        QImage image = QImage(reinterpret_cast<const uchar*>(data.constData()) + sizeof header, side, side,
                              QImage::Format_ARGB32_Premultiplied)
                           .copy();
        if (image.width() != wanted) image = image.scaled(wanted, wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A notification area may hand a square icon a slot wider than it is
        // tall: the square goes in the middle.
        if (image.size() != size) {
            QImage placed(size, QImage::Format_ARGB32_Premultiplied);
            placed.fill(Qt::transparent);
            QPainter(&placed).drawImage((size.width() - wanted) / 2, (size.height() - wanted) / 2, image);
            image = std::move(placed);
        }
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int s : sizes_) sizes.append(QSize(s, s));
        return sizes;
    }
    QIconEngine* clone() const override { return new RenderedIconEngine(*this); }
    QString key() const override { return QStringLiteral("corvina-rendered"); }

private:
    QString name_;
    std::vector<int> sizes_;  // ascending
};

}  // namespace

QPixmap Handset(qreal devicePixelRatio) {
    const QString file = QStringLiteral(":/assets/handset.svg");
    return Render(file, (QSizeF(QImageReader(file).size()) * devicePixelRatio).toSize(), devicePixelRatio);
}

QRegion HandsetShape() {
    const QImage picture = Handset().toImage();
    return QRegion(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
}

// The sizes are those assets/CMakeLists.txt draws.
QIcon TrayIcon() {
    return QIcon(new RenderedIconEngine("tray", {16, 22, 24, 32, 48, 64}));
}

QIcon ProgramIcon() {
    return QIcon(new RenderedIconEngine("corvina", {16, 22, 24, 32, 33, 48, 64, 66, 128}));
}

QIcon MiniDiscIcon() {
    return QIcon(new SvgIconEngine(QStringLiteral(":/assets/minidisc.svg")));
}

}  // namespace corvina::assets
