/*
 * Fills a read-only grid with one row per search result, in the order given, and turns a picked
 * row into the dialog's answer. The button and the double click both end in goTo; Cancel leaves
 * the answer empty. The answer is an index into the caller's list, so that list must keep its
 * order until the answer is used.
 */
#include "editor/window/found_textures_dialog.h"
#include "editor/window/main_window_text.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tr {

FoundTexturesDialog::FoundTexturesDialog(QWidget* parent, const std::vector<FoundTexture>& found, const QString& text)
    : QDialog(parent)
{
    setObjectName("FoundTextures");
    setWindowTitle("Find texture");
    auto* layout = new QVBoxLayout(this);
    // The search text goes in last, so a "%1" typed in it is shown as it is and not replaced.
    layout->addWidget(new QLabel(QString("%1 found for \"%2\"; double-click one to go to it:")
                                     .arg(found.size() == 1 ? QString("One texture") : QString("%1 textures").arg(found.size()))
                                     .arg(text)));
    table_ = new QTableWidget(int(found.size()), 4, this);
    table_->setObjectName("FoundGrid");
    table_->setHorizontalHeaderLabels({"Dictionary", "Texture", "Type", "Dimensions"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the buttons instead of stepping through its cells.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < int(found.size()); ++row) {
        const FoundTexture& f = found[size_t(row)];
        const QString cells[] = {latin1(f.dictionary), latin1(f.texture.name), latin1(f.texture.type),
                                 latin1(f.texture.dimensions)};
        for (int column = 0; column < 4; ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table_->resizeColumnsToContents();
    // With a row current from the start, the default button can go to the first result at once.
    if (!found.empty())
        table_->selectRow(0);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* go = buttons->addButton("&Go to", QDialogButtonBox::AcceptRole);
    go->setObjectName("GoTo");
    go->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, [this] { goTo(table_->currentRow()); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row) { goTo(row); });
    resize(560, 360);
}

void FoundTexturesDialog::goTo(int row)
{
    // A grid without a current row, such as an empty one, gives -1; the dialog then stays open.
    if (row < 0)
        return;
    chosen_ = row;
    accept();
}

} // namespace tr
