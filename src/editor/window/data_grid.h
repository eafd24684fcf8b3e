#pragma once
// A grid bound to a RecordTable: it shows chosen fields as columns, follows
// the table's current row and moves it when the user picks a row. Column
// titles are buttons that report the clicked column; the window that sorts
// sets the marker. Cells are never edited, and the selection stays visible
// without focus. A grid may let the user select several rows (Shift and
// Ctrl); the table's current row is the one the user reached last.
//
// The columns are fitted to the grid's width: each time the visible width
// changes they share it in proportion to their chosen widths, which are the
// declared widths until the user drags a column border and then the widths
// the user left. A cell too narrow for its text shows the whole text as its
// tooltip.
//
// A grid may show a picture per row in a strip left of its columns (see
// row_picture_strip); its rows are then as high as the pictures.
#include "table/record_table_model.h"

#include <QTableView>
#include <functional>
#include <vector>

namespace tr {

class RowPictureStrip;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(RecordTable& table, std::vector<RecordTableModel::Column> columns, QWidget* parent = nullptr);

    RecordTable& table() const { return model_->table(); }
    RecordTableModel* recordModel() const { return model_; }
    // The field shown in the current column (the first column when none).
    int currentField() const;
    // The current cell's rectangle in screen coordinates.
    QRect currentCellOnScreen() const;
    // Makes a row current as a user's click would.
    void selectRow(int row, int column = 0);
    // Several rows at once (Shift and Ctrl clicks, Shift with the arrows).
    void allowSeveralRows();
    // The selected rows, top to bottom; the current row when none is.
    std::vector<int> selectedRowsInOrder() const;
    // The title's arrow on a column (-1: none).
    void showSortMarker(int column, bool descending);

    // The strip of row pictures, fitted into squares of `edge` pixels, each
    // asked of `picture` as its row is painted; hidden until shown.
    void setRowPictures(int edge, std::function<QImage(int row)> picture);
    void showRowPictures(bool shown);
    bool rowPicturesShown() const;
    // Null until setRowPictures.
    RowPictureStrip* rowPictureStrip() const { return pictures_; }
    // Repaints the pictures (one has arrived).
    void updateRowPictures();

    // Runs the grid's reactions (row picked, title clicked) inside the
    // window's error handler; set by the window that owns the grid.
    std::function<void(const std::function<void()>&)> runner;

    // The whole text of the cell at a viewport point when its column cuts
    // it, else empty (what the tooltip shows).
    QString cutCellText(const QPoint& at) const;

signals:
    void titleClicked(int column);

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void fitColumns();
    void rememberUserWidths();
    void followTable(int row);
    void userMovedTo(const QModelIndex& current);
    void run(const std::function<void()>& step);

    RecordTableModel* model_;
    bool following_ = false;
    bool userMoving_ = false;       // the table's row is moving to where the user went
    std::vector<int> chosenWidths_; // proportions the columns share the width in
    bool fitting_ = false;          // column widths being set by the fit
    int textRowHeight_ = 0;         // a row's height without pictures
    RowPictureStrip* pictures_ = nullptr;
};

// The row colour of both grids: light blue-grey.
inline constexpr QRgb GridRowColour = 0xFFC8D3E8;

} // namespace tr
