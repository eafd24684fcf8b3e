/*
 * Keeps a Qt table view and the current row of a RecordTable in step, and shares the view's width
 * among its columns. A move by the user arrives as the selection model's currentChanged and passes
 * through run into the table's setCurrent; the model's currentRowChanged then brings it back to
 * followTable. Flags tell the directions apart: following_ marks a move coming from the table,
 * userMoving_ one coming from the user, and fitting_ separates widths set by code from widths
 * dragged by the user.
 */
#include "editor/window/data_grid.h"

#include "desktop/command_guards.h"
#include "editor/window/row_picture_strip.h"

#include <QHeaderView>
#include <algorithm>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyle>
#include <QToolTip>

namespace tr {

namespace {

// The narrowest a fitted column gets, in pixels; a grid narrower than its
// columns at this width scrolls instead.
constexpr int MinimumColumnWidth = 16;

} // namespace

DataGrid::DataGrid(RecordTable& table, std::vector<RecordTableModel::Column> columns, QWidget* parent)
    : QTableView(parent), model_(new RecordTableModel(table, std::move(columns), this))
{
    setModel(model_);
    setEditTriggers(NoEditTriggers);
    // Tab and Shift+Tab move the focus to the next control, not the next cell.
    setTabKeyNavigation(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(true);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    textRowHeight_ = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(textRowHeight_);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(MinimumColumnWidth);
    fitting_ = true;
    for (int c = 0; c < model_->columnCount(); ++c) {
        setColumnWidth(c, model_->column(c).width);
        chosenWidths_.push_back(model_->column(c).width);
    }
    fitting_ = false;

    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgb(GridRowColour));
    // Selected rows take their focused colours in an inactive window too, so the selection does
    // not fade.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    connect(model_, &RecordTableModel::currentRowChanged, this, &DataGrid::followTable);
    // Must come after setModel, which creates the selection model connected here.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userMovedTo(current); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!fitting_)
            rememberUserWidths();
    });
}

void DataGrid::setRowPictures(int edge, std::function<QImage(int row)> picture)
{
    pictures_ = new RowPictureStrip(edge, this);
    // The grid's row colours, not a header's.
    pictures_->setPalette(palette());
    pictures_->picture = std::move(picture);
    pictures_->setMinimumSectionSize(textRowHeight_);
    pictures_->setDefaultSectionSize(textRowHeight_);
    pictures_->hide();
    // The grid takes the strip as its row header, which it owns from now on.
    setVerticalHeader(pictures_);
    // The corner above the strip would select every row at a click.
    setCornerButtonEnabled(false);
}

void DataGrid::showRowPictures(bool shown)
{
    if (!pictures_ || shown == rowPicturesShown())
        return;
    // Pictures can only raise the rows: an edge smaller than the text still leaves the text
    // height.
    pictures_->setDefaultSectionSize(shown ? std::max(textRowHeight_, pictures_->edge() + 2 * RowPictureStrip::Margin)
                                           : textRowHeight_);
    pictures_->setVisible(shown);
    // The new row height shifts the rows, which could leave the current one out of view.
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

// Asks isHidden, not isVisible, so the answer holds even while the grid's own window is not on
// screen.
bool DataGrid::rowPicturesShown() const { return pictures_ && !pictures_->isHidden(); }

void DataGrid::updateRowPictures()
{
    if (rowPicturesShown())
        pictures_->viewport()->update();
}

// Takes over every column's present width, not just the dragged one's, so the next fit keeps the
// proportions the user sees.
void DataGrid::rememberUserWidths()
{
    for (int c = 0; c < int(chosenWidths_.size()); ++c)
        chosenWidths_[size_t(c)] = columnWidth(c);
}

void DataGrid::fitColumns()
{
    const int available = viewport()->width();
    int64_t chosen = 0;
    for (int width : chosenWidths_)
        chosen += width;
    // Also keeps the division below from dividing by zero.
    if (available <= 0 || chosen <= 0)
        return;
    // Each column ends where its share of the width so far ends, so the
    // rounding never adds up to more or less than the width.
    fitting_ = true;
    int64_t before = 0;
    int left = 0;
    for (int c = 0; c < int(chosenWidths_.size()); ++c) {
        before += chosenWidths_[size_t(c)];
        // Half of chosen is added to round to nearest. Widths 40, 110, 110, 110 (370 in all) in
        // 400 pixels end at 43, 162, 281 and 400, so the columns get 43, 119, 119 and 119.
        const int right = int((before * available + chosen / 2) / chosen);
        setColumnWidth(c, right - left);
        left = right;
    }
    fitting_ = false;
}

QString DataGrid::cutCellText(const QPoint& at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    // The item delegate's margin on each side of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int needed = fontMetrics().horizontalAdvance(text) + 2 * margin;
    // A text that fits exactly is not cut: one needing 106 pixels gives no tooltip at width 106
    // but does at 105.
    return needed > columnWidth(index.column()) ? text : QString();
}

bool DataGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // The view handles the resize first, so the fit works on a settled layout.
        const bool handled = QTableView::viewportEvent(event);
        fitColumns();
        return handled;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = cutCellText(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        // Handled here in both cases, so the view never adds a tooltip of its own.
        return true;
    }
    return QTableView::viewportEvent(event);
}

int DataGrid::currentField() const
{
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model_->fieldOfColumn(column);
}

QRect DataGrid::currentCellOnScreen() const
{
    QModelIndex index = currentIndex();
    // Without a current cell, the first cell of the table's current row stands in; with neither,
    // the rectangle is empty.
    if (!index.isValid() && table().current() >= 0)
        index = model_->index(table().current(), 0);
    const QRect cell = visualRect(index);
    return QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

// Since following_ is not set here, the change reaches userMovedTo and moves the table as well.
void DataGrid::selectRow(int row, int column) { setCurrentIndex(model_->index(row, column)); }

void DataGrid::allowSeveralRows() { setSelectionMode(ExtendedSelection); }

std::vector<int> DataGrid::selectedRowsInOrder() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no order, and Ctrl clicks can pick rows in any sequence.
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && table().current() >= 0)
        rows.push_back(table().current());
    return rows;
}

void DataGrid::showSortMarker(int column, bool descending)
{
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// A negative row means the table has no current row. While this runs, following_ stops userMovedTo
// from sending the change back to the table.
void DataGrid::followTable(int row)
{
    following_ = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else if (userMoving_ && currentIndex().isValid() && currentIndex().row() == row) {
        // The user's own move (a Ctrl or Shift click among them): the
        // selection the user made stays.
        scrollTo(currentIndex());
    } else {
        // Keeps the user's column: from row 4, column 2, a table move to row 9 lands on row 9,
        // column 2.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = model_->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    following_ = false;
}

void DataGrid::userMovedTo(const QModelIndex& current)
{
    if (following_ || !current.isValid() || current.row() == table().current())
        return;
    // Copied out, since the step should not depend on the caller's index reference.
    const int row = current.row();
    run([this, row] {
        userMoving_ = true;
        // Resets the flag even when setCurrent throws; left set, a later move by the table to the
        // grid's current row would keep an old selection.
        AtScopeEnd moved([this] { userMoving_ = false; });
        table().setCurrent(row);
    });
}

// Without a runner the step runs directly, and whatever it throws reaches the caller.
void DataGrid::run(const std::function<void()>& step)
{
    if (runner)
        runner(step);
    else
        step();
}

} // namespace tr
