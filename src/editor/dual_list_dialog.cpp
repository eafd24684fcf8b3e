/*
 * Lets the user sort entry names between two lists, and chosenItems reads the result from the
 * right one. The single-item handlers for a button and for a double click are the same: note the
 * first selected row, transfer the selection, then focus the row that moved up into its place. The
 * handlers that move everything empty one list into the other. Each of them ends in FocusItemAt,
 * which also refreshes the four move buttons.
 */
#include "editor/dual_list_dialog.h"

#include <QEvent>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tr {

namespace {

// Client area of the dialog, in pixels.
constexpr int ClientWidth = 346;
constexpr int ClientHeight = 255;

QPushButton* moveButton(QWidget* parent, const char* name, const QString& caption, int top)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setGeometry(160, top, 24, 24);
    // Inside a dialog a push button with the focus would otherwise become the default one and take
    // the Enter key from OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TDualListDlg::TDualListDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("TDualListDlg");
    setWindowTitle("Choose resources to export");
    setFixedSize(ClientWidth, ClientHeight);

    auto* srcLabel = new QLabel("Available resources:", this);
    srcLabel->setObjectName("SrcLabel");
    srcLabel->setGeometry(8, 8, 145, 16);
    auto* dstLabel = new QLabel("Resources to export:", this);
    dstLabel->setObjectName("DstLabel");
    dstLabel->setGeometry(192, 8, 145, 16);

    srcList_ = new QListWidget(this);
    srcList_->setObjectName("SrcList");
    srcList_->setGeometry(8, 24, 144, 185);
    dstList_ = new QListWidget(this);
    dstList_->setObjectName("DstList");
    dstList_->setGeometry(192, 24, 144, 185);
    // Both lists exist before a filter is installed, because eventFilter reads both pointers. The
    // filter sits on the viewport, which is the widget that receives a list's mouse events.
    for (QListWidget* list : {srcList_, dstList_}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A double click anywhere in a list moves, also over empty space.
        list->viewport()->installEventFilter(this);
    }
    setTabOrder(srcList_, dstList_);

    includeBtn_ = moveButton(this, "IncludeBtn", ">", 32);
    incAllBtn_ = moveButton(this, "IncAllBtn", ">>", 64);
    excludeBtn_ = moveButton(this, "ExcludeBtn", "<", 96);
    exAllBtn_ = moveButton(this, "ExAllBtn", "<<", 128);
    // The right list starts empty, so there is nothing to move back until the first transfer
    // updates the buttons.
    excludeBtn_->setEnabled(false);
    exAllBtn_->setEnabled(false);

    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKBtn");
    okBtn_->setGeometry(75, 220, 75, 25);
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    cancelBtn_->setGeometry(195, 220, 75, 25);

    connect(includeBtn_, &QPushButton::clicked, this, &TDualListDlg::IncludeBtnClick);
    connect(incAllBtn_, &QPushButton::clicked, this, &TDualListDlg::IncAllBtnClick);
    connect(excludeBtn_, &QPushButton::clicked, this, &TDualListDlg::ExcludeBtnClick);
    connect(exAllBtn_, &QPushButton::clicked, this, &TDualListDlg::ExcAllBtnClick);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TDualListDlg::chosenItems() const
{
    QStringList items;
    for (int i = 0; i < dstList_->count(); ++i)
        items << dstList_->item(i)->text();
    return items;
}

void TDualListDlg::IncludeBtnClick()
{
    // Taken before the transfer, which removes the selected rows. With rows 1 and 2 of five
    // selected, index is 1, and afterwards row 1 holds what was row 3.
    const int index = FirstSelectedIndex(*srcList_);
    TransferSelection(*srcList_, *dstList_);
    FocusItemAt(*srcList_, index);
}

void TDualListDlg::ExcludeBtnClick()
{
    const int index = FirstSelectedIndex(*dstList_);
    TransferSelection(*dstList_, *srcList_);
    FocusItemAt(*dstList_, index);
}

void TDualListDlg::IncAllBtnClick()
{
    // Taking row 0 each time keeps the items' order. takeItem hands ownership to the caller and
    // addItem passes it on to the other list.
    while (srcList_->count() > 0)
        dstList_->addItem(srcList_->takeItem(0));
    FocusItemAt(*srcList_, 0);
}

void TDualListDlg::ExcAllBtnClick()
{
    while (dstList_->count() > 0)
        srcList_->addItem(dstList_->takeItem(0));
    FocusItemAt(*dstList_, 0);
}

void TDualListDlg::TransferSelection(QListWidget& source, QListWidget& destination)
{
    // Runs backwards because taking row i shifts only the rows after it, which have been visited
    // already. From A, B, C with A and C selected, C is appended first and then A.
    for (int i = source.count() - 1; i >= 0; --i) {
        if (!source.item(i)->isSelected())
            continue;
        QListWidgetItem* item = source.takeItem(i);
        item->setSelected(false);
        destination.addItem(item);
    }
}

int TDualListDlg::FirstSelectedIndex(const QListWidget& list)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            return i;
    // No selection gives -1, which FocusItemAt turns into row 0.
    return -1;
}

void TDualListDlg::FocusItemAt(QListWidget& list, int index)
{
    list.setFocus();
    // An empty list is left without a current row; its upper bound would be -1, below the lower
    // one, which std::clamp does not allow.
    if (list.count() > 0) {
        index = std::clamp(index, 0, list.count() - 1);
        // The row is selected as well as made current, so pressing the same move button again
        // moves the next item.
        list.setCurrentRow(index, QItemSelectionModel::Select);
    }
    UpdateMoveButtons();
}

// The buttons depend on whether a list holds items, not on whether one is selected.
void TDualListDlg::UpdateMoveButtons()
{
    const bool sourceHasItems = srcList_->count() > 0;
    const bool destinationHasItems = dstList_->count() > 0;
    includeBtn_->setEnabled(sourceHasItems);
    incAllBtn_->setEnabled(sourceHasItems);
    excludeBtn_->setEnabled(destinationHasItems);
    exAllBtn_->setEnabled(destinationHasItems);
}

bool TDualListDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == srcList_->viewport()) {
            IncludeBtnClick();
            // The event ends here, so the list itself does not handle the double click too.
            return true;
        }
        if (watched == dstList_->viewport()) {
            ExcludeBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tr
