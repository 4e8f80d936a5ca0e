#pragma once

#include "desktop/qt/QtWindowing.h"
#include "ir/modSonyIR.h"
#include "titler/TitlingRun.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace corvina::titler {

// The titler window: 30 track titles to edit and check, and Go!, which
// titles every checked track of the disc in the deck. Made afresh at every
// opening and destroyed when closed (see MakeTitler).
class frmTitler final : public QWidget, private TitleList, private TitlingView {
    Q_OBJECT

public:
    explicit frmTitler(ir::modSonyIR& ir, QWidget* parent = nullptr);

    // Keeps Go! disabled until each of these windows, titlers closed during
    // their runs, is gone.
    void WaitFor(const std::vector<QWidget*>& finishing) { run_.WaitFor(desktop::QtWindowHooks(finishing, this)); }
    // Where the run's end is told when the window is not in view.
    void SetReports(desktop::RunReports* reports) { run_.SetReports(reports); }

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
    // A text of several lines fills the chosen track and the ones after it,
    // a line each, and checks them; false for a single line, left to the
    // usual paste.
    bool PasteLines(const QString& text);

    int Count() const override;
    bool Checked(int index) const override;
    std::string Text(int index) const override;
    void ShowProgress(int index, const std::string& caption) override;
    bool InView() override;
    void EnableGo(bool enabled) override;
    void ShowNow() override;

    ir::modSonyIR& ir_;
    TitlingRun run_;
};

// A fresh titler window with the 30 default titles, for the tray menu's
// window slot, which shows it modeless and without an owner. Its Go! waits
// until every titler closed before it (finishing) has gone.
frmTitler* MakeTitler(ir::modSonyIR& ir, const std::vector<QWidget*>& finishing,
                      desktop::RunReports* reports = nullptr);

}  // namespace corvina::titler
