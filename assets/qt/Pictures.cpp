#include "assets/qt/Pictures.h"

#include <QBitmap>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <memory>

namespace corvina::assets {

namespace {

// Where `element` of the picture lands when the whole picture fills `target`.
QRectF PlaceOfElement(const QSvgRenderer& svg, const QString& element, const QRectF& target) {
    const QRectF view = svg.viewBoxF();
    const QRectF bounds = svg.boundsOnElement(element);
    const qreal sx = target.width() / view.width(), sy = target.height() / view.height();
    return {target.x() + (bounds.x() - view.x()) * sx, target.y() + (bounds.y() - view.y()) * sy,
            bounds.width() * sx, bounds.height() * sy};
}

// Draws the picture, or just one element of it, into `target`.
void Draw(QSvgRenderer& svg, QPainter& painter, const QRectF& target, const QString& element) {
    if (element.isEmpty())
        svg.render(&painter, target);
    else
        svg.render(&painter, element, PlaceOfElement(svg, element, target));
}

// The largest part of `target` with the picture's proportions, centred: a
// notification area may hand a square icon a slot wider than it is tall.
QRectF Fitted(const QSvgRenderer& svg, const QRectF& target) {
    const QSizeF size = QSizeF(svg.defaultSize()).scaled(target.size(), Qt::KeepAspectRatio);
    return {target.center() - QPointF(size.width() / 2, size.height() / 2), size};
}

// The picture in `pixels` device pixels, for `scale` of them per logical
// pixel; `fit` keeps its proportions in pixels of others.
QPixmap Render(QSvgRenderer& svg, const QSize& pixels, qreal scale, const QString& element = {}, bool fit = false) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const QRectF all(QPointF(0, 0), QSizeF(image.size()));
        Draw(svg, painter, fit ? Fitted(svg, all) : all, element);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

// An icon drawn afresh from its SVG at every size and scale it is asked for;
// up to 16 device pixels from a drawing of its own for that size, where
// there is one.
class SvgIconEngine final : public QIconEngine {
public:
    SvgIconEngine(const QString& file, const QString& element, const QString& small)
        : element_(element), svg_(std::make_shared<QSvgRenderer>(file)),
          small_(small.isEmpty() ? nullptr : std::make_shared<QSvgRenderer>(small)) {}

    // Straight from the vectors at the painter's density.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (Small(rect.size()))
            Draw(*small_, *painter, Fitted(*small_, rect), {});
        else
            Draw(*svg_, *painter, Fitted(*svg_, rect), element_);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // QIcon asks in device pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        if (Small(size)) return Render(*small_, size, scale, {}, true);
        return Render(*svg_, size, scale, element_, true);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // Its drawn size first, then larger ones for window managers that show
    // icons bigger; any other size is drawn as well when asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        const QSize drawn = svg_->defaultSize();
        QList<QSize> sizes{drawn, drawn * 2, drawn * 4};
        if (small_ && small_->defaultSize() != drawn) sizes.append(small_->defaultSize());
        return sizes;
    }
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("corvina-svg"); }

private:
    bool Small(const QSize& size) const {
        return small_ && size.width() <= small_->defaultSize().width() &&
               size.height() <= small_->defaultSize().height();
    }

    QString element_;
    std::shared_ptr<QSvgRenderer> svg_;
    std::shared_ptr<QSvgRenderer> small_;  // none: the one drawing serves every size
};

QIcon SvgIcon(const char* file, const char* element = "", const char* small = "") {
    return QIcon(
        new SvgIconEngine(QString::fromLatin1(file), QString::fromLatin1(element), QString::fromLatin1(small)));
}

}  // namespace

QPixmap Handset(qreal devicePixelRatio) {
    QSvgRenderer svg(QStringLiteral(":/assets/handset.svg"));
    return Render(svg, (QSizeF(svg.defaultSize()) * devicePixelRatio).toSize(), devicePixelRatio);
}

QRegion HandsetShape() {
    const QImage picture = Handset().toImage();
    return QRegion(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
}

// The glyph is everything of tray.svg but its silver background.
QIcon TrayIcon() {
    return SvgIcon(":/assets/tray.svg", "glyph");
}

QIcon ProgramIcon() {
    return SvgIcon(":/assets/corvina.svg", "", ":/assets/corvina-16.svg");
}

QIcon MiniDiscIcon() {
    return SvgIcon(":/assets/minidisc.svg");
}

}  // namespace corvina::assets
