#pragma once

#include "desktop/Desktop.h"
#include "ir/modSonyIR.h"
#include "panel/ButtonGrid.h"
#include "panel/RemotePanel.h"

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QMenu;

namespace corvina::panel {

// The remote panel: a borderless window showing the handset picture, whose
// buttons send their codes, with the program's icon in the notification
// area and the icon's menu. It stays loaded for the whole run. What it does
// is RemotePanel's; this is its face on Qt.
class frmSimpleRemote final : public QWidget, private PanelWindow {
public:
    frmSimpleRemote(ir::modSonyIR& ir, desktop::InputBox& input, desktop::Timers& timers,
                    desktop::Ending& ending);
    ~frmSimpleRemote() override;

    // Fills the button tables and puts the icon into the notification area;
    // the panel itself stays hidden.
    void Load();

    // Its behaviour, whose ShowRecorder and ShowTitler the menu's Recorder
    // and Titler entries run.
    RemotePanel& panel() { return panel_; }

    // The icon's mouse event: 1 is the left button, anything else pops up
    // the menu.
    void TrayIcon1_MouseEvent(std::int16_t button);

    const ButtonGrid& grid() const { return panel_.grid(); }
    QWidget* shpButtonHighlight() const { return shpButtonHighlight_; }
    desktop::Timer& tmrDisappearance() const { return panel_.tmrDisappearance(); }
    QSystemTrayIcon* TrayIcon1() const { return TrayIcon1_; }
    QMenu* mnuTrayIcon() const { return mnuTrayIcon_.get(); }
    // The IR window is lit: a code is on the line.
    bool IrWindowLit() const { return irLit_; }
    // The IR window's place on the panel, in logical pixels.
    static QRectF IrWindowRect();

    // Where the panel goes within a screen's available area: at its fixed
    // place, moved just as far as it must be to lie inside.
    static QPoint PlaceWithin(const QRect& available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void TrayIcon1_Activated(QSystemTrayIcon::ActivationReason reason);
    void ShowPanel() override;
    void HidePanel() override;
    void ShowHighlight(int row, int column) override;
    void HideHighlight() override;
    void PopUpMenu() override;
    void RemoveTrayIcon() override;
    void MenuChanged() override;
    void ShowIrWindowLit(bool lit) override;
    void ShowPressed(bool pressed) override;

    RemotePanel panel_;
    QPixmap picture_;
    QWidget* shpButtonHighlight_;
    QSystemTrayIcon* TrayIcon1_;
    std::unique_ptr<QMenu> mnuTrayIcon_;
    bool irLit_ = false;
};

}  // namespace corvina::panel
