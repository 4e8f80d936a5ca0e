#pragma once

#include "ir/modSonyIR.h"

#include <QWidget>

#include <cstdint>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvina::titler {

// The titler window: 30 track titles to edit and check, and Go!, which
// titles every checked track of the disc in the deck. Made afresh at every
// opening and destroyed when closed (see MakeTitler).
class frmTitler final : public QWidget {
    Q_OBJECT

public:
    explicit frmTitler(ir::modSonyIR& ir, QWidget* parent = nullptr);

    // Keeps Go! disabled until `other`, a window that was closed during its
    // run, is gone; two runs at once would garble the deck's title entry.
    void WaitForRunOf(frmTitler* other);

    bool Running() const { return Running_; }
    bool Closing() const { return Closing_; }

    QLineEdit* txtTitle;
    QListWidget* lstTracks;
    QPushButton* cmdGo;
    std::int16_t Margin;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseItem();
    void EditTitle();
    void Go();
    void UpdateGo();

    ir::modSonyIR& ir_;
    bool Running_ = false;
    bool Closing_ = false;
    bool WaitingForOther_ = false;
};

// A fresh titler window with the 30 default titles, for the tray menu's
// window slot, which shows it modeless and without an owner. closing is a
// titler closed during its run and still finishing it, or nullptr.
frmTitler* MakeTitler(ir::modSonyIR& ir, QWidget* closing);

}  // namespace corvina::titler
