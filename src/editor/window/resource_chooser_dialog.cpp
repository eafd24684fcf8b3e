/*
 * Lets the user move text items between two lists and hands back the ones on the right. The
 * constructor places the controls and ties each move button to a slot; a double click reaches two
 * of the same slots through the event filter. Moving a selection notes the first selected row,
 * transfers the items, then puts focus and selection back near that row. The four slots all end in
 * FocusItemAt, which also refreshes the move buttons from the two counts.
 */
#include "editor/window/resource_chooser_dialog.h"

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
    // Push buttons in a QDialog are auto-default, so a focused move button would otherwise take
    // Enter from OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ResourceChooserDialog::ResourceChooserDialog(QWidget* parent) : QDialog(parent)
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

    availableList_ = new QListWidget(this);
    availableList_->setObjectName("SrcList");
    availableList_->setGeometry(8, 24, 144, 185);
    chosenList_ = new QListWidget(this);
    chosenList_->setObjectName("DstList");
    chosenList_->setGeometry(192, 24, 144, 185);
    for (QListWidget* list : {availableList_, chosenList_}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A double click anywhere in a list moves, also over empty space.
        list->viewport()->installEventFilter(this);
    }
    setTabOrder(availableList_, chosenList_);

    includeButton_ = moveButton(this, "IncludeBtn", ">", 32);
    includeAllButton_ = moveButton(this, "IncAllBtn", ">>", 64);
    excludeButton_ = moveButton(this, "ExcludeBtn", "<", 96);
    excludeAllButton_ = moveButton(this, "ExAllBtn", "<<", 128);
    // The right list starts empty, so nothing can be moved back yet. No signal here reports items
    // added from outside; after such a change the buttons follow only once UpdateMoveButtons runs.
    excludeButton_->setEnabled(false);
    excludeAllButton_->setEnabled(false);

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("OKBtn");
    okButton_->setGeometry(75, 220, 75, 25);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("CancelBtn");
    cancelButton_->setGeometry(195, 220, 75, 25);

    connect(includeButton_, &QPushButton::clicked, this, &ResourceChooserDialog::IncludeBtnClick);
    connect(includeAllButton_, &QPushButton::clicked, this, &ResourceChooserDialog::IncAllBtnClick);
    connect(excludeButton_, &QPushButton::clicked, this, &ResourceChooserDialog::ExcludeBtnClick);
    connect(excludeAllButton_, &QPushButton::clicked, this, &ResourceChooserDialog::ExcAllBtnClick);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// Goes by the rows from top to bottom and does not look at how the dialog was closed: a caller has
// to check for acceptance itself.
QStringList ResourceChooserDialog::chosenItems() const
{
    QStringList items;
    for (int i = 0; i < chosenList_->count(); ++i)
        items << chosenList_->item(i)->text();
    return items;
}

void ResourceChooserDialog::IncludeBtnClick()
{
    // Read before the transfer, which takes away the selected rows. With rows 2 and 4 of six
    // selected it is 2, and afterwards row 2 is the old row 3.
    const int index = FirstSelectedIndex(*availableList_);
    TransferSelection(*availableList_, *chosenList_);
    FocusItemAt(*availableList_, index);
}

void ResourceChooserDialog::ExcludeBtnClick()
{
    const int index = FirstSelectedIndex(*chosenList_);
    TransferSelection(*chosenList_, *availableList_);
    FocusItemAt(*chosenList_, index);
}

void ResourceChooserDialog::IncAllBtnClick()
{
    // Taking row 0 each time keeps the order, unlike TransferSelection. takeItem gives up
    // ownership and addItem hands it to the other list.
    while (availableList_->count() > 0)
        chosenList_->addItem(availableList_->takeItem(0));
    FocusItemAt(*availableList_, 0);
}

void ResourceChooserDialog::ExcAllBtnClick()
{
    while (chosenList_->count() > 0)
        availableList_->addItem(chosenList_->takeItem(0));
    FocusItemAt(*chosenList_, 0);
}

void ResourceChooserDialog::TransferSelection(QListWidget& source, QListWidget& destination)
{
    // Counts down because takeItem shifts the rows behind the taken one, and those were visited
    // already. From A B C D with B and D selected, D is moved first, then B.
    for (int i = source.count() - 1; i >= 0; --i) {
        if (!source.item(i)->isSelected())
            continue;
        QListWidgetItem* item = source.takeItem(i);
        item->setSelected(false);
        destination.addItem(item);
    }
}

int ResourceChooserDialog::FirstSelectedIndex(const QListWidget& list)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            return i;
    return -1;
}

void ResourceChooserDialog::FocusItemAt(QListWidget& list, int index)
{
    list.setFocus();
    if (list.count() > 0) {
        // A row past the end falls back to the last one: index 5 with five items left gives 4. The
        // -1 of an empty selection gives 0. The count check keeps the upper bound from dropping
        // below the lower, which std::clamp does not allow.
        index = std::clamp(index, 0, list.count() - 1);
        list.setCurrentRow(index, QItemSelectionModel::Select);
    }
    UpdateMoveButtons();
}

void ResourceChooserDialog::UpdateMoveButtons()
{
    const bool sourceHasItems = availableList_->count() > 0;
    const bool destinationHasItems = chosenList_->count() > 0;
    includeButton_->setEnabled(sourceHasItems);
    includeAllButton_->setEnabled(sourceHasItems);
    excludeButton_->setEnabled(destinationHasItems);
    excludeAllButton_->setEnabled(destinationHasItems);
}

bool ResourceChooserDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Mouse events over a list arrive at its viewport, so the viewport is compared, not the
        // list.
        if (watched == availableList_->viewport()) {
            IncludeBtnClick();
            return true;
        }
        if (watched == chosenList_->viewport()) {
            ExcludeBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tr
