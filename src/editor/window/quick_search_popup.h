#pragma once
// The quick-search popup of both grids (object name "TSchnellsucheForm"). A character typed
// in a grid opens it beside the current cell with that character as the
// first of the search text; each change of the text moves the grid's table
// to the first row whose field (the grid's current column) matches, and a
// character that no row continues with is taken back at once. Enter or
// Escape closes it on the row found; the arrow and page keys close it too.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QKeyEvent;
class QLineEdit;

namespace tr {

class DataGrid;
class RecordTable;

// Where the popup goes for a cell (screen coordinates): beside the cell's
// right edge, or to its left when it would pass the screen's width.
QPoint quickSearchPosition(const QRect& cellOnScreen, const QSize& popupSize, int screenWidth);

class QuickSearchPopup : public QDialog {
    Q_OBJECT
public:
    explicit QuickSearchPopup(QWidget* parent = nullptr);

    // Sets SearchTable, SearchField and SearchGrid from the grid and posts
    // the key so that it becomes the first character typed.
    void prepare(DataGrid& grid, const QKeyEvent& key);

    QLineEdit* searchEdit() const { return searchEdit_; }
    DataGrid* searchGrid() const { return searchGrid_; }
    bool closing() const { return closing_; }

    void SetPosition();

    // The popup's size in pixels, and the longest text a number field takes.
    static constexpr int PopupWidth = 122;
    static constexpr int PopupHeight = 21;
    static constexpr int NumberTextLength = 10;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void KSChange(const QString& text);

    QLineEdit* searchEdit_;
    RecordTable* searchTable_ = nullptr;
    int searchField_ = -1;
    DataGrid* searchGrid_ = nullptr;
    bool closing_ = false;
};

} // namespace tr
