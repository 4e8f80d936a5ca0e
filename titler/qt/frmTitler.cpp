#include "titler/qt/frmTitler.h"

#include "assets/qt/Pictures.h"
#include "desktop/Twips.h"
#include "titler/TitlerLayout.h"
#include "titler/TitlingRun.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvina::titler {

namespace {

QRect ToPixels(const TwipsRect& r) {
    using desktop::TwipsToPixels;
    return {TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width), TwipsToPixels(r.height)};
}

// A click in the title box selects the title from its start, so that typing
// replaces it. Done after the line edit's own handling of the release, which
// would otherwise clear a selection that the click landed on.
class TitleBox final : public QLineEdit {
public:
    // pasteLines is offered every paste first; true when it took the text.
    TitleBox(QWidget* parent, std::function<bool(const QString&)> pasteLines)
        : QLineEdit(parent), pasteLines_(std::move(pasteLines)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        const std::unique_ptr<QMenu> menu(createStandardContextMenu());
        if (QAction* action = menu->findChild<QAction*>("edit-paste")) {
            disconnect(action, nullptr, this, nullptr);
            connect(action, &QAction::triggered, this, [this] {
                if (!pasteLines_(QGuiApplication::clipboard()->text())) paste();
            });
        }
        menu->exec(event->globalPos());
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            setSelection(0, 1000);
    }

private:
    std::function<bool(const QString&)> pasteLines_;
};

bool IsPaste(QEvent* event) {
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
}

bool IsEnterRelease(QEvent* event) {
    if (event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return !key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

}  // namespace

frmTitler::frmTitler(ir::modSonyIR& ir, QWidget* parent)
    : QWidget(parent),
      ir_(ir),
      run_(ir, *this, *this, std::make_unique<desktop::QtWindowHook>(*this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitlerCaption);
    setWindowIcon(assets::MiniDiscIcon());

    lstTracks = new QListWidget(this);
    txtTitle = new TitleBox(this, [this](const QString& text) { return PasteLines(text); });
    cmdGo = new QPushButton("Go!", this);

    // One column in view at a time; further items continue in columns to the
    // right and the list scrolls sideways.
    lstTracks->setFlow(QListView::TopToBottom);
    lstTracks->setWrapping(true);
    lstTracks->setViewMode(QListView::ListMode);
    lstTracks->setResizeMode(QListView::Adjust);
    lstTracks->setUniformItemSizes(true);
    lstTracks->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    lstTracks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int n = 1; n <= kTracks; ++n) {
        auto* item = new QListWidgetItem(QString::fromStdString(DefaultTitle(n)), lstTracks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // No item is current until the user chooses one, also once the list has
    // the focus, so the title box stays disabled until then.
    lstTracks->setCurrentIndex(QModelIndex());

    txtTitle->setEnabled(false);
    // Enter belongs to the title box and the list; it never presses Go!.
    cmdGo->setDefault(false);
    cmdGo->setAutoDefault(false);

    setTabOrder(lstTracks, txtTitle);
    setTabOrder(txtTitle, cmdGo);
    lstTracks->setFocus();

    Margin = MarginTwips();
    resize(desktop::TwipsToPixels(kDesignClientWidth), desktop::TwipsToPixels(kDesignClientHeight));

    connect(lstTracks, &QListWidget::currentItemChanged, this, &frmTitler::ChooseItem);
    // A click on an item's check box toggles it without making the item
    // current; the click chooses the item all the same.
    connect(lstTracks, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        lstTracks->setCurrentItem(item);
        ChooseItem();
    });
    connect(txtTitle, &QLineEdit::textChanged, this, &frmTitler::EditTitle);
    connect(cmdGo, &QPushButton::clicked, this, [this] { run_.Go(); });
    txtTitle->installEventFilter(this);
    lstTracks->installEventFilter(this);
}

void frmTitler::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const TitlerLayout l = LayOutTitler(desktop::PixelsToTwips(width()), desktop::PixelsToTwips(height()), Margin);
    txtTitle->setGeometry(ToPixels(l.title));
    lstTracks->setGeometry(ToPixels(l.tracks));
    cmdGo->setGeometry(ToPixels(l.go));
    // A column as wide as the list, so that one column shows at a time.
    lstTracks->setGridSize(QSize(std::max(lstTracks->contentsRect().width(), 1),
                                 std::max(lstTracks->sizeHintForRow(0), 1)));
    // Another height moves the items into other columns; the one being
    // edited must not slide out of view.
    if (QListWidgetItem* item = lstTracks->currentItem()) lstTracks->scrollToItem(item);
}

void frmTitler::ChooseItem() {
    if (QListWidgetItem* item = lstTracks->currentItem()) {
        txtTitle->setText(item->text());
        txtTitle->setEnabled(true);
    } else {
        txtTitle->setText(QString());
        txtTitle->setEnabled(false);
    }
}

void frmTitler::EditTitle() {
    QListWidgetItem* item = lstTracks->currentItem();
    // Choosing an item fills in its own text, which must not check it.
    if (!item || txtTitle->text() == item->text()) return;
    item->setText(txtTitle->text());
    item->setCheckState(Qt::Checked);
}

bool frmTitler::PasteLines(const QString& text) {
    const std::optional<int> first =
        PasteTitles(text.toStdString(), lstTracks->currentRow(), lstTracks->count(),
                    [this](int index, const std::string& title) {
                        QListWidgetItem* item = lstTracks->item(index);
                        item->setText(QString::fromStdString(title));
                        item->setCheckState(Qt::Checked);
                    });
    if (!first) return false;
    lstTracks->setCurrentRow(*first);
    ChooseItem();
    return true;
}

bool frmTitler::eventFilter(QObject* watched, QEvent* event) {
    // A track list pasted into the list or the title box fills one track a
    // line; a single line pastes as usual.
    if ((watched == txtTitle || watched == lstTracks) && IsPaste(event) &&
        PasteLines(QGuiApplication::clipboard()->text()))
        return true;
    if (IsEnterRelease(event)) {
        if (watched == txtTitle) {
            lstTracks->setFocus();
        } else if (watched == lstTracks && txtTitle->isEnabled()) {
            txtTitle->setFocus();
            txtTitle->setSelection(0, static_cast<int>(txtTitle->text().size()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTitler::closeEvent(QCloseEvent* event) {
    if (run_.WindowClosing())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

int frmTitler::Count() const { return lstTracks->count(); }
bool frmTitler::Checked(int index) const { return lstTracks->item(index)->checkState() == Qt::Checked; }
std::string frmTitler::Text(int index) const { return lstTracks->item(index)->text().toStdString(); }

void frmTitler::ShowProgress(int index, const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
    // Selected, not made current: the title box stays with the item that
    // the user chose, who may be editing one further down meanwhile.
    if (QListWidgetItem* item = index >= 0 ? lstTracks->item(index) : nullptr) {
        lstTracks->selectionModel()->select(lstTracks->indexFromItem(item), QItemSelectionModel::ClearAndSelect);
        lstTracks->scrollToItem(item);
    }
}

bool frmTitler::InView() { return desktop::InView(*this); }
void frmTitler::EnableGo(bool enabled) { cmdGo->setEnabled(enabled); }
void frmTitler::ShowNow() { cmdGo->repaint(); }

frmTitler* MakeTitler(ir::modSonyIR& ir, const std::vector<QWidget*>& finishing, desktop::RunReports* reports) {
    auto* fresh = new frmTitler(ir);
    fresh->SetReports(reports);
    fresh->WaitFor(finishing);
    return fresh;
}

}  // namespace corvina::titler
