#include "titler/frmTitler.h"

#include "assets/Pictures.h"
#include "desktop/Twips.h"
#include "titler/TitlerLayout.h"
#include "titler/TitlingRun.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace corvina::titler {

namespace {

constexpr int kTracks = 30;

QRect ToPixels(const TwipsRect& r) {
    using desktop::TwipsToPixels;
    return {TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width), TwipsToPixels(r.height)};
}

// A click in the title box selects the title from its start, so that typing
// replaces it. Done after the line edit's own handling of the release, which
// would otherwise clear a selection that the click landed on.
class TitleBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLineEdit::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            setSelection(0, 1000);
    }
};

class ListOfTitles final : public TitleList {
public:
    explicit ListOfTitles(const QListWidget& list) : list_(list) {}
    int Count() const override { return list_.count(); }
    bool Checked(int index) const override { return list_.item(index)->checkState() == Qt::Checked; }
    std::string Text(int index) const override { return list_.item(index)->text().toStdString(); }

private:
    const QListWidget& list_;
};

bool IsEnterRelease(QEvent* event) {
    if (event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return !key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

}  // namespace

frmTitler::frmTitler(ir::modSonyIR& ir, QWidget* parent)
    : QWidget(parent), ir_(ir) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("MD Titler");
    setWindowIcon(assets::MiniDiscIcon());

    lstTracks = new QListWidget(this);
    txtTitle = new TitleBox(this);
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
        auto* item = new QListWidgetItem(QString("Track #%1").arg(n), lstTracks);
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
    connect(cmdGo, &QPushButton::clicked, this, &frmTitler::Go);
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

bool frmTitler::eventFilter(QObject* watched, QEvent* event) {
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

void frmTitler::Go() {
    if (Running_ || WaitingForOther_) return;
    Running_ = true;
    UpdateGo();
    // The first codes go out back to back without handling events, so Go!
    // would look pressable for seconds; it shows disabled from the start.
    cmdGo->repaint();
    const ListOfTitles titles(*lstTracks);
    TitleCheckedTracks(ir_, titles, [this] { return Closing_; });
    Running_ = false;
    UpdateGo();
    // Closed during the run: only now may the window go.
    if (Closing_) deleteLater();
}

void frmTitler::closeEvent(QCloseEvent* event) {
    if (!Running_) {
        QWidget::closeEvent(event);
        return;
    }
    // The run under way still reads this window; it stops before its next
    // item and then disposes of the window.
    Closing_ = true;
    event->ignore();
    hide();
}

void frmTitler::WaitForRunOf(frmTitler* other) {
    if (!other) return;
    WaitingForOther_ = true;
    UpdateGo();
    connect(other, &QObject::destroyed, this, [this] {
        WaitingForOther_ = false;
        UpdateGo();
    });
}

void frmTitler::UpdateGo() {
    cmdGo->setEnabled(!Running_ && !WaitingForOther_);
}

frmTitler* MakeTitler(ir::modSonyIR& ir, QWidget* closing) {
    auto* fresh = new frmTitler(ir);
    fresh->WaitForRunOf(qobject_cast<frmTitler*>(closing));
    return fresh;
}

}  // namespace corvina::titler
