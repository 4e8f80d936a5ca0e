#include "panel/qt/frmSimpleRemote.h"

#include "panel/RemotePanel.h"

#include "assets/qt/Pictures.h"
#include "desktop/Twips.h"
#include "desktop/qt/QtWindowing.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <optional>
#include <string>

namespace corvina::panel {

namespace {

using desktop::PixelsToTwips;
using desktop::TwipsToPixels;

constexpr int kPanelLeft = TwipsToPixels(kPanelLeftTwips);
constexpr int kPanelTop = TwipsToPixels(kPanelTopTwips);
constexpr int kPanelWidth = TwipsToPixels(kPanelWidthTwips);
constexpr int kPanelHeight = TwipsToPixels(kPanelHeightTwips);

// The pixel at or right after a position in twips. A cell's square starts
// there, so the ring lies on the cell's pixels.
int PixelAtOrAfter(std::int16_t twips) {
    return static_cast<int>(std::ceil(twips / static_cast<double>(desktop::kTwipsPerPixel)));
}

// The IR window's red while a code is on the line.
const QColor kIrLit(255, 32, 24);

// A green ring that marks the button under the mouse; the button shows
// through it, and the mouse goes through it to the panel.
class ButtonHighlight final : public QWidget {
public:
    explicit ButtonHighlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("shpButtonHighlight");
    }
    void SetPressed(bool pressed) {
        if (pressed_ == pressed) return;
        pressed_ = pressed;
        setProperty("pressed", pressed);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 255, 0), kBorder));
        // Held down, the button sinks: shaded inside the ring.
        painter.setBrush(pressed_ ? QBrush(QColor(0, 0, 0, 110)) : QBrush(Qt::NoBrush));
        // The pen is centred on the path, so the ring's outside edge is the square's.
        const qreal inset = kBorder / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    static constexpr int kBorder = 2;
    bool pressed_ = false;
};

}  // namespace

frmSimpleRemote::frmSimpleRemote(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers,
                                 desktop::Ending& ending)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      panel_(ir, input, timers, ending, *this),
      shpButtonHighlight_(new ButtonHighlight(this)),
      TrayIcon1_(new QSystemTrayIcon(this)),
      mnuTrayIcon_(std::make_unique<QMenu>()) {
    setObjectName("frmSimpleRemote");
    setWindowTitle(QString::fromUtf8(desktop::kApplicationName));
    setWindowIcon(assets::ProgramIcon());
    setFixedSize(kPanelWidth, kPanelHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Shown, it takes the keyboard focus: the arrows, Return, Space and Esc.
    setFocusPolicy(Qt::StrongFocus);

    shpButtonHighlight_->hide();
    shpButtonHighlight_->move(PixelAtOrAfter(310), PixelAtOrAfter(415));

    int entry = 0;
    for (const char* caption : RemotePanel::kMenu) {
        if (std::string(caption) == "-")
            mnuTrayIcon_->addSeparator();
        else
            connect(mnuTrayIcon_->addAction(QString::fromUtf8(caption)), &QAction::triggered, this,
                    [this, entry] { panel_.RunMenuEntry(entry); });
        ++entry;
    }

    connect(TrayIcon1_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { TrayIcon1_Activated(reason); });
}

frmSimpleRemote::~frmSimpleRemote() {
    // The menu goes before the icon, which is a child of the window.
    TrayIcon1_->setContextMenu(nullptr);
}

void frmSimpleRemote::Load() {
    panel_.Load();
    const int cell = TwipsToPixels(ButtonGrid::kCellTwips);
    shpButtonHighlight_->resize(cell, cell);
    TrayIcon1_->setIcon(assets::TrayIcon());
    // Notification areas that draw the menu themselves (over D-Bus) take it
    // from here; on X11 Qt pops it up on a right click.
    TrayIcon1_->setContextMenu(mnuTrayIcon_.get());
    TrayIcon1_->show();
}

QPoint frmSimpleRemote::PlaceWithin(const QRect& available) {
    const ScreenPoint at = panel::PlaceWithin(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight, available.x(),
                                              available.y(), available.width(), available.height());
    return {at.x, at.y};
}

void frmSimpleRemote::paintEvent(QPaintEvent*) {
    // Drawn from the vector source for this screen's density, once per density.
    if (picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF())
        picture_ = assets::Handset(devicePixelRatioF());
    QPainter painter(this);
    // The edge's part-transparent pixels inside the outline blend into the rim.
    painter.fillRect(rect(), QColor::fromRgb(assets::kHandsetRim));
    painter.drawPixmap(0, 0, picture_);
    if (irLit_) {
        // Red, as a handset's LED lights behind its window.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kIrLit);
        const qreal radius = kIrWindowRadiusTwips / static_cast<qreal>(desktop::kTwipsPerPixel);
        painter.drawRoundedRect(IrWindowRect(), radius, radius);
    }
}

QRectF frmSimpleRemote::IrWindowRect() {
    constexpr qreal kTwips = desktop::kTwipsPerPixel;
    return {kIrWindowLeftTwips / kTwips, kIrWindowTopTwips / kTwips, kIrWindowWidthTwips / kTwips,
            kIrWindowHeightTwips / kTwips};
}

void frmSimpleRemote::ShowIrWindowLit(bool lit) {
    if (irLit_ == lit) return;
    irLit_ = lit;
    if (!isVisible()) return;
    // Painted now: the line goes out without the event loop.
    repaint(IrWindowRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void frmSimpleRemote::MenuChanged() {
    const QList<QAction*> entries = mnuTrayIcon_->actions();
    if (!entries.isEmpty()) entries.front()->setText(QString::fromUtf8(panel_.MenuCaption(0)));
}

void frmSimpleRemote::mouseMoveEvent(QMouseEvent* event) {
    panel_.MouseMove(PixelsToTwips(event->position().x()), PixelsToTwips(event->position().y()));
}

void frmSimpleRemote::mousePressEvent(QMouseEvent* event) {
    panel_.MouseDown(PixelsToTwips(event->position().x()), PixelsToTwips(event->position().y()));
}

namespace {
std::optional<PanelKey> KeyOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Left: return PanelKey::Left;
    case Qt::Key_Right: return PanelKey::Right;
    case Qt::Key_Up: return PanelKey::Up;
    case Qt::Key_Down: return PanelKey::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return PanelKey::Send;
    case Qt::Key_Escape: return PanelKey::Hide;
    default: return std::nullopt;
    }
}
}  // namespace

void frmSimpleRemote::keyPressEvent(QKeyEvent* event) {
    const auto key = KeyOf(*event);
    if (!key) return QWidget::keyPressEvent(event);
    // A held Return sends once, at its release; the arrows repeat.
    if (!event->isAutoRepeat() || *key != PanelKey::Send) panel_.KeyDown(*key);
}

void frmSimpleRemote::keyReleaseEvent(QKeyEvent* event) {
    const auto key = KeyOf(*event);
    if (!key) return QWidget::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) panel_.KeyUp(*key);
}

void frmSimpleRemote::ShowPressed(bool pressed) {
    static_cast<ButtonHighlight*>(shpButtonHighlight_)->SetPressed(pressed);
}

void frmSimpleRemote::mouseReleaseEvent(QMouseEvent* event) {
    panel_.MouseUp(PixelsToTwips(event->position().x()), PixelsToTwips(event->position().y()),
                   event->buttons() != Qt::NoButton);
}

void frmSimpleRemote::ShowHighlight(int row, int column) {
    shpButtonHighlight_->move(PixelAtOrAfter(grid().ButtonLeft(column)), PixelAtOrAfter(grid().ButtonTop(row)));
    shpButtonHighlight_->show();
}

void frmSimpleRemote::HideHighlight() {
    shpButtonHighlight_->hide();
}

void frmSimpleRemote::HidePanel() {
    hide();
    // The picture and the window's buffer are made again at the next show,
    // in a few milliseconds; meanwhile the program holds no more than at
    // rest. The window goes after the event now handled, which may be its own.
    picture_ = QPixmap();
    QTimer::singleShot(0, this, [this] {
        if (!isHidden()) return;
        destroy();
        desktop::ReturnFreedMemorySoon();
    });
}

void frmSimpleRemote::TrayIcon1_Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        TrayIcon1_MouseEvent(1);
        break;
    case QSystemTrayIcon::Context:
        TrayIcon1_MouseEvent(2);
        break;
    case QSystemTrayIcon::MiddleClick:
        TrayIcon1_MouseEvent(4);
        break;
    default:
        break;
    }
}

void frmSimpleRemote::TrayIcon1_MouseEvent(std::int16_t button) {
    panel_.TrayIcon1_MouseEvent(button);
}

void frmSimpleRemote::PopUpMenu() {
    // On X11 Qt has already popped the menu up for a right click.
    if (!mnuTrayIcon_->isVisible()) mnuTrayIcon_->popup(QCursor::pos());
}

void frmSimpleRemote::ShowPanel() {
    QScreen* screen = QGuiApplication::screenAt(QPoint(kPanelLeft, kPanelTop));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) move(PlaceWithin(screen->availableGeometry()));
    // The window takes the handset's shape: its rounded corners show what
    // lies beneath. Made at the first show, as the picture is, so that the
    // program at rest has drawn neither. The mask is in logical pixels, so
    // it holds at any scale.
    if (mask().isEmpty()) setMask(assets::HandsetShape());
    show();
    raise();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

void frmSimpleRemote::RemoveTrayIcon() {
    TrayIcon1_->hide();
}

}  // namespace corvina::panel
