/*
 * Shows a record table as a grid of whole-row selections and keeps the grid's current row and the
 * table's current row the same in both directions. A change in the table arrives through
 * followTable, which moves the selection; a move in the grid arrives through userMovedTo, which
 * sets the table's row by way of run. The flag following_ separates the two directions, so that a
 * move made by followTable is not sent back to the table.
 */
#include "editor/data_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace tr {

DataGrid::DataGrid(RecordTable& table, std::vector<RecordTableModel::Column> columns, QWidget* parent)
    : QTableView(parent), model_(new RecordTableModel(table, std::move(columns), this))
{
    // Must come before the column widths and the selectionModel() connection below: setting a
    // model creates the header's sections and a new selection model.
    setModel(model_);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(true);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < model_->columnCount(); ++c)
        setColumnWidth(c, model_->column(c).width);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgb(GridRowColour));
    // The selected row keeps its active colours when the window loses the focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    connect(model_, &RecordTableModel::currentRowChanged, this, &DataGrid::followTable);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userMovedTo(current); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
}

int DataGrid::currentField() const
{
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model_->fieldOfColumn(column);
}

QRect DataGrid::currentCellOnScreen() const
{
    QModelIndex index = currentIndex();
    // With no current cell in the view, the first column of the table's current row stands in;
    // without a row either, the result is an empty rectangle.
    if (!index.isValid() && table().current() >= 0)
        index = model_->index(table().current(), 0);
    const QRect cell = visualRect(index);
    return QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

// Goes through the view's current index, so the table follows by userMovedTo.
void DataGrid::selectRow(int row, int column) { setCurrentIndex(model_->index(row, column)); }

void DataGrid::followTable(int row)
{
    following_ = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        // Keeps the user's column while the row changes, or takes column 0 when no cell was
        // current.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = model_->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    following_ = false;
}

void DataGrid::userMovedTo(const QModelIndex& current)
{
    // A move sideways within the table's current row changes no record, so it stops here.
    if (following_ || !current.isValid() || current.row() == table().current())
        return;
    const int row = current.row();
    run([this, row] { table().setCurrent(row); });
}

void DataGrid::run(const std::function<void()>& step)
{
    if (runner)
        runner(step);
    else
        step();
}

} // namespace tr
