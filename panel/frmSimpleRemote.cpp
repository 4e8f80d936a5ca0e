#include "panel/frmSimpleRemote.h"

#include "assets/Pictures.h"
#include "desktop/Twips.h"

#include <QAction>
#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace corvina::panel {

namespace {

using desktop::PixelsToTwips;
using desktop::TwipsToPixels;

// The pixel at or right after a position in twips. A cell's square starts
// there, so the ring lies on the cell's pixels.
int PixelAtOrAfter(std::int16_t twips) {
    return static_cast<int>(std::ceil(twips / static_cast<double>(desktop::kTwipsPerPixel)));
}

// A green ring that marks the button under the mouse; the button shows
// through it, and the mouse goes through it to the panel.
class ButtonHighlight final : public QWidget {
public:
    explicit ButtonHighlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName("shpButtonHighlight");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 255, 0), kBorder));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so the ring's outside edge is the square's.
        const qreal inset = kBorder / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    static constexpr int kBorder = 2;
};

}  // namespace

frmSimpleRemote::frmSimpleRemote(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers,
                                 desktop::Ending& ending)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      ir_(ir),
      input_(input),
      ending_(ending),
      picture_(assets::Handset()),
      shpButtonHighlight_(new ButtonHighlight(this)),
      tmrDisappearance_(timers.MakeTimer(kDisappearanceMs, [this] { tmrDisappearance_Timer(); })),
      TrayIcon1_(new QSystemTrayIcon(this)),
      mnuTrayIcon_(std::make_unique<QMenu>()) {
    setObjectName("frmSimpleRemote");
    setWindowTitle(QString::fromUtf8(desktop::kApplicationName));
    setWindowIcon(assets::ProgramIcon());
    setFixedSize(kWidthPixels, kHeightPixels);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    shpButtonHighlight_->hide();
    shpButtonHighlight_->move(PixelAtOrAfter(310), PixelAtOrAfter(415));

    QAction* mnuText = mnuTrayIcon_->addAction(QStringLiteral("Send Te&xt"));
    QAction* mnuRecorder = mnuTrayIcon_->addAction(QStringLiteral("&Recorder"));
    QAction* mnuTitler = mnuTrayIcon_->addAction(QStringLiteral("&Titler"));
    mnuTrayIcon_->addSeparator();
    QAction* mnuClose = mnuTrayIcon_->addAction(QStringLiteral("&Close Corvina"));
    connect(mnuText, &QAction::triggered, this, [this] { mnuText_Click(); });
    connect(mnuRecorder, &QAction::triggered, this, [this] {
        if (ShowRecorder) ShowRecorder();
    });
    connect(mnuTitler, &QAction::triggered, this, [this] {
        if (ShowTitler) ShowTitler();
    });
    connect(mnuClose, &QAction::triggered, this, [this] { mnuClose_Click(); });

    connect(TrayIcon1_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { TrayIcon1_Activated(reason); });
}

frmSimpleRemote::~frmSimpleRemote() {
    // The menu goes before the icon, which is a child of the window.
    TrayIcon1_->setContextMenu(nullptr);
}

void frmSimpleRemote::Load() {
    grid_.Fill();
    const int cell = TwipsToPixels(ButtonGrid::kCellTwips);
    shpButtonHighlight_->resize(cell, cell);
    TrayIcon1_->setIcon(QIcon(assets::TrayPicture()));
    // Notification areas that draw the menu themselves (over D-Bus) take it
    // from here; on X11 Qt pops it up on a right click.
    TrayIcon1_->setContextMenu(mnuTrayIcon_.get());
    TrayIcon1_->show();
}

QPoint frmSimpleRemote::PlaceWithin(const QRect& available) {
    const int right = available.x() + available.width() - kWidthPixels;
    const int bottom = available.y() + available.height() - kHeightPixels;
    return {std::max(available.x(), std::min(kLeftPixels, right)),
            std::max(available.y(), std::min(kTopPixels, bottom))};
}

void frmSimpleRemote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void frmSimpleRemote::mouseMoveEvent(QMouseEvent* event) {
    std::int16_t row = -1, column = -1;
    if (grid_.HitTest(PixelsToTwips(event->position().x()), PixelsToTwips(event->position().y()), row, column)) {
        shpButtonHighlight_->move(PixelAtOrAfter(grid_.ButtonLeft(column)), PixelAtOrAfter(grid_.ButtonTop(row)));
        shpButtonHighlight_->show();
    } else {
        shpButtonHighlight_->hide();
    }
    tmrDisappearance_->Restart();
}

void frmSimpleRemote::mouseReleaseEvent(QMouseEvent* event) {
    // Every mouse button sends.
    std::int16_t row = -1, column = -1;
    if (grid_.HitTest(PixelsToTwips(event->position().x()), PixelsToTwips(event->position().y()), row, column))
        ir_.SendCode(grid_.ButtonCode(row, column));
    tmrDisappearance_->Restart();
}

void frmSimpleRemote::tmrDisappearance_Timer() {
    hide();
    tmrDisappearance_->Disable();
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
    if (button == 1) {
        ShowPanel();
        tmrDisappearance_->Enable();
    } else if (!mnuTrayIcon_->isVisible()) {
        // On X11 Qt has already popped the menu up for a right click.
        mnuTrayIcon_->popup(QCursor::pos());
    }
}

void frmSimpleRemote::ShowPanel() {
    QScreen* screen = QGuiApplication::screenAt(QPoint(kLeftPixels, kTopPixels));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) move(PlaceWithin(screen->availableGeometry()));
    show();
    raise();
}

void frmSimpleRemote::mnuText_Click() {
    const bool wasEnabled = tmrDisappearance_->IsEnabled();
    // A showing panel stays up while the user types.
    tmrDisappearance_->Disable();
    const std::string text = input_.AskText("Enter text to send:");
    ir_.SendText(text);
    tmrDisappearance_->SetEnabled(wasEnabled);
}

void frmSimpleRemote::mnuClose_Click() {
    TrayIcon1_->hide();
    ending_.EndProgramNow();
}

}  // namespace corvina::panel
