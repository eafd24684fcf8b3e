/*
 * Searches a grid's table while the user types into a small frameless dialog. prepare has to run
 * before the popup is shown: it binds the table, column and grid that the other methods use, and
 * queues the first key. From then on each change of the text goes through KSChange, which either
 * moves the table and the popup or shortens the text.
 */
#include "editor/window/quick_search_popup.h"

#include "desktop/command_guards.h"
#include "editor/window/data_grid.h"
#include "table/record_table.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace tr {

QPoint quickSearchPosition(const QRect& cellOnScreen, const QSize& popupSize, int screenWidth)
{
    int left = cellOnScreen.left() + cellOnScreen.width();
    // For a popup 122 wide on a screen of 1000, a cell at 900 with width 50 gives 950 + 122 =
    // 1072, which is too far, so left becomes 900 - 122 = 778.
    if (left + popupSize.width() > screenWidth)
        left = cellOnScreen.left() - popupSize.width();
    return QPoint(left, cellOnScreen.top());
}

QuickSearchPopup::QuickSearchPopup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), searchEdit_(new QLineEdit(this))
{
    setObjectName("TSchnellsucheForm");
    setWindowTitle("Suche nach:");
    setFixedSize(PopupWidth, PopupHeight);
    searchEdit_->setObjectName("KS");
    searchEdit_->setGeometry(0, 0, PopupWidth, PopupHeight);
    searchEdit_->installEventFilter(this);
    connect(searchEdit_, &QLineEdit::textChanged, this, &QuickSearchPopup::KSChange);
}

void QuickSearchPopup::prepare(DataGrid& grid, const QKeyEvent& key)
{
    searchTable_ = &grid.table();
    searchField_ = grid.currentField();
    searchGrid_ = &grid;
    // Posted, not sent, so the key waits for the event loop and can arrive after showEvent has
    // cleared closing_. The event queue takes ownership of the new event.
    QCoreApplication::postEvent(searchEdit_, new QKeyEvent(QEvent::KeyPress, key.key(), key.modifiers(), key.text()));
}

void QuickSearchPopup::showEvent(QShowEvent* event)
{
    // The previous closing left this set, and KSChange would ignore all typing.
    closing_ = false;
    SetPosition();
    if (searchTable_ && searchField_ >= 0) {
        const FieldDef& field = searchTable_->fields().at(size_t(searchField_));
        searchEdit_->setMaxLength(field.type == FieldType::Text ? field.width + 1 : NumberTextLength);
    }
    searchEdit_->setFocus();
    QDialog::showEvent(event);
}

void QuickSearchPopup::SetPosition()
{
    if (!searchGrid_)
        return;
    QScreen* screen = searchGrid_->screen() ? searchGrid_->screen() : QGuiApplication::primaryScreen();
    move(quickSearchPosition(searchGrid_->currentCellOnScreen(), size(), screen->geometry().width()));
}

void QuickSearchPopup::KSChange(const QString& text)
{
    // The empty text also ends the chain of shortened searches started below.
    if (closing_ || text.isEmpty() || !searchTable_)
        return;
    bool found = false;
    // A row reached in the texture grid is shown at once; should showing it
    // fail, the message appears and the search goes on.
    runCommand(parentWidget(), [&] { found = searchTable_->locate(searchField_, text.toLatin1().toStdString()); });
    if (found) {
        SetPosition();
        return;
    }
    // Taking the character back is itself a change and searches again
    // with the shorter text.
    searchEdit_->setText(text.chopped(1));
    searchEdit_->setCursorPosition(int(searchEdit_->text().size()));
}

bool QuickSearchPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchEdit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            closing_ = true;
            // Only these keys clear the grid; after an arrow or page key searchGrid() still
            // returns it, which tells the two ways of closing apart.
            searchGrid_ = nullptr;
            accept();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void QuickSearchPopup::done(int result)
{
    // Set before the edit is cleared, because clearing emits textChanged and must not start a
    // search.
    closing_ = true;
    searchEdit_->clear();
    QDialog::done(result);
}

} // namespace tr
