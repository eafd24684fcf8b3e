// The main window's imports and their undo.
#include "editor/main_window.h"
#include "editor/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "editor/import_command.h"
#include "editor/resource_listing.h"
#include "editor/undo_history.h"
#include "io/error.h"
#include "journal/edit_journal.h"

#include <QAction>

namespace tr {

// ------------------------------------------------------ import commands

void MainWindow::importIntoCurrentTexture(bool withAlpha, const std::optional<std::filesystem::path>& picture)
{
    if (!hasCurrentTexture() || rxm_.current() < 0)
        return;
    // A write that failed half way still left an edit to take back.
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    if (runImportCommand(this, dataFile_, resourceEntryAt(rxm_, rxm_.current()),
                         textureEntryAt(queryTxd_, queryTxd_.current()), withAlpha, picture))
        QueryTXDAfterScroll();
}

void MainWindow::BtnImportClick() { importIntoCurrentTexture(false); }

void MainWindow::BtnImportAlphaClick() { importIntoCurrentTexture(true); }

void MainWindow::updateUndoItem()
{
    bool undoable = false;
    if (!dataFile_.empty()) {
        try {
            undoable = newestEdit(dataFile_).has_value();
        } catch (const Error&) {
            // An unreadable journal offers nothing; undo would refuse it anyway.
        }
    }
    action("BtnUndoImport")->setEnabled(undoable);
}

void MainWindow::BtnUndoImportClick()
{
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    const std::optional<JournalEdit> edit = dataFile_.empty() ? std::nullopt : newestEdit(dataFile_);
    if (!edit)
        return;
    if (!userDialogs().confirm(this, latin1(undoQuestion(*edit))))
        return;
    {
        // The edit the user agreed to, not whatever another program may
        // have added to the journal while the question was open.
        HourglassCursor hourglass;
        undoNewestEdit(dataFile_, edit->label);
    }
    reloadTextures();
}

void MainWindow::reloadTextures()
{
    if (rxm_.current() < 0)
        return;
    const std::optional<int32_t> shownPos =
        hasCurrentTexture() ? std::optional<int32_t>(queryTxd_.integer(TextureField::Pos)) : std::nullopt;
    TableSuspend textureViews(queryTxd_);
    RxMAfterScroll();
    if (!shownPos || queryTxd_.isEmpty())
        return;
    int row = -1;
    for (int r = 0; r < queryTxd_.count() && row < 0; ++r)
        if (queryTxd_.integer(r, TextureField::Pos) == *shownPos)
            row = r;
    if (row < 0 || row == queryTxd_.current())
        return;
    {
        // Shown once, below, not also by the move itself.
        LockGuard quiet(txdLock_);
        queryTxd_.setCurrent(row);
    }
    QueryTXDAfterScroll();
}

} // namespace tr
