// The main window's imports and their undo.
#include "editor/window/main_window.h"
#include "editor/window/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "editor/window/command_progress.h"
#include "editor/core/edited_textures.h"
#include "editor/window/export_list_window.h"
#include "editor/core/folder_import.h"
#include "editor/window/folder_import_progress.h"
#include "editor/window/import_command.h"
#include "editor/core/resource_listing.h"
#include "editor/core/undo_history.h"
#include "io/error.h"
#include "journal/edit_journal.h"

#include <QAction>

namespace tr {

// ------------------------------------------------------ import commands

void MainWindow::importIntoCurrentTexture(bool withAlpha, const std::optional<std::filesystem::path>& picture)
{
    // The target below is built from the current row of both tables, so without a directory row
    // and a texture the command ends here.
    if (!hasCurrentTexture() || rxm_.current() < 0)
        return;
    // A write that failed half way still left an edit to take back.
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    const ImportTarget target{dataFile_, chosenFile_, resourceEntryAt(rxm_, rxm_.current()),
                              textureEntryAt(queryTxd_, queryTxd_.current())};
    // A drop passes the picture's path; the two import buttons leave it out.
    const ImportOutcome outcome = runImportCommand(this, target, withAlpha, picture);
    // After an import in place the listed rows still hold, so only the current texture is shown
    // again. An outcome other than these two leaves the views as they are.
    if (outcome == ImportedAnew)
        reloadTextures(); // the dictionary's rows moved and changed
    else if (outcome == ImportedInPlace)
        QueryTXDAfterScroll();
}

void MainWindow::BtnImportClick() { importIntoCurrentTexture(false); }

void MainWindow::BtnImportAlphaClick() { importIntoCurrentTexture(true); }

// Both actions depend on one condition: the journal of the open data file holds at least one edit.
// The commands call this through AtScopeEnd, so it also runs while a failed command's exception is
// passing through; an Error from the journal is therefore caught here and does not leave the
// guard.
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
    action("BtnAddEdits")->setEnabled(undoable);
}

void MainWindow::BtnUndoImportClick()
{
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    // With no file open the journal is not asked, and the empty result ends the command below.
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
    // This also drops the texture index, whose names the undo may have changed back.
    reloadTextures();
}

// ------------------------------------------------------ texture packs

namespace {

// Picks the wording by number: for "picture names" and "pictures name", 1 gives "1 picture names"
// and 3 gives "3 pictures name". Zero takes the plural.
QString countText(size_t count, const char* one, const char* many)
{
    return QString::number(count) + ' ' + (count == 1 ? one : many);
}

// What the user confirms before a folder import writes anything.
QString folderSummary(const FolderImportPlan& plan, const std::string& dictionary)
{
    QString text = countText(plan.matched.size(), "picture names", "pictures name") + " a texture of "
                   + latin1(dictionary) + ".";
    if (!plan.unmatched.empty()) {
        text += "\n" + countText(plan.unmatched.size(), "picture names", "pictures name") + " no texture:";
        // At most ten names are shown, to keep the question short: 12 names give ten lines and
        // "...", exactly 10 give no dots. The two lists below follow the same rule.
        for (size_t i = 0; i < plan.unmatched.size() && i < 10; ++i)
            text += "\n    " + shownPath(plan.unmatched[i].filename());
        if (plan.unmatched.size() > 10)
            text += "\n    ...";
    }
    if (!plan.skipped.empty()) {
        text += "\n" + countText(plan.skipped.size(), "picture name is", "picture names are")
                + " on no regular file (skipped):";
        for (size_t i = 0; i < plan.skipped.size() && i < 10; ++i)
            text += "\n    " + shownPath(plan.skipped[i].filename());
        if (plan.skipped.size() > 10)
            text += "\n    ...";
    }
    const std::vector<std::filesystem::path> unreadable = plan.unreadablePictures();
    if (!unreadable.empty()) {
        text += "\n" + countText(unreadable.size(), "picture cannot be read", "pictures cannot be read")
                + " and will be refused:";
        for (size_t i = 0; i < unreadable.size() && i < 10; ++i)
            text += "\n    " + shownPath(unreadable[i].filename());
        if (unreadable.size() > 10)
            text += "\n    ...";
    }
    if (const size_t resampled = plan.resampledCount())
        text += "\n" + countText(resampled, "picture is", "pictures are")
                + " of another size than its texture and will be resampled to it.";
    return text + "\n\nImport them as one edit (one undo takes all of it back)?";
}

} // namespace

// Works in two stages: planFolderImport matches the folder's pictures with the dictionary's
// textures, and importFolderShowingProgress carries out that same plan once the user has agreed to
// its summary. A return before that point skips the import.
void MainWindow::importFolder()
{
    if (dataFile_.empty() || rxm_.current() < 0 || queryTxd_.isEmpty())
        return;
    // Taken once, before the dialogs open, so the plan, the summary and the messages all speak of
    // the same dictionary.
    const ResourceEntry dictionary = resourceEntryAt(rxm_, rxm_.current());
    const std::optional<QString> chosen = userDialogs().chooseFolder(this, "Import folder", QString());
    if (!chosen)
        return;
    FolderImportPlan plan;
    {
        // The block ends the hourglass before a message or question opens.
        HourglassCursor hourglass;
        plan = planFolderImport(dataFile_, dictionary, pathOf(*chosen));
    }
    if (plan.matched.empty()) {
        userDialogs().message(this, "No picture in " + *chosen + " is named after a texture of "
                                        + latin1(dictionary.name) + ".");
        return;
    }
    if (!userDialogs().confirm(this, folderSummary(plan, dictionary.name)))
        return;
    // Set up only after the last question, so a cancelled import does not read the journal again.
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    const FolderImportOutcome outcome = importFolderShowingProgress(this, plan);
    // Done whatever the outcome, because a stopped import may already have written some pictures.
    reloadTextures();
    QString notice = outcome.label.empty() ? QString("Nothing was imported.") : latin1(outcome.label) + ": done.";
    // Counts the pictures handled, refused ones included: stopping after 3 of 8 matches reads
    // "Stopped after 3 of 8 pictures".
    if (outcome.stopped)
        notice += "\nStopped after " + QString::number(outcome.items.size()) + " of "
                  + QString::number(plan.matched.size()) + " pictures; what was done is one edit.";
    for (const FolderImportOutcome::Item& item : outcome.items)
        if (!item.refusal.empty())
            notice += "\n" + latin1(item.refusal);
    userDialogs().message(this, notice);
}

void MainWindow::addEditsToExportList()
{
    if (dataFile_.empty())
        return;
    // The journal belongs to the whole data file, so every directory row goes along, not just the
    // current one.
    std::vector<ResourceEntry> entries;
    for (int row = 0; row < rxm_.count(); ++row)
        entries.push_back(resourceEntryAt(rxm_, row));
    std::vector<ExportItem> items;
    {
        HourglassCursor hourglass;
        items = editedTextureItems(dataFile_, entries);
    }
    if (items.empty()) {
        userDialogs().message(this, "The undo journal of " + shownPath(dataFile_.filename()) +
                                        " holds no edit of a texture.");
        return;
    }
    for (ExportItem& item : items)
        exportWindow_->addTexture(std::move(item));
}

// Lists the directory and the current dictionary anew, then goes back to the texture that was
// shown, found by its Pos value because its row may have changed.
void MainWindow::reloadTextures()
{
    // An edit may have changed what a dictionary holds.
    textureIndex_.reset();
    // The index is dropped before this return, so the next texture search reads the dictionaries
    // again even when no directory row is current.
    if (rxm_.current() < 0)
        return;
    rereadDirectory();
    // Must be read before RxMAfterScroll lists the textures anew, as the old current row is gone
    // afterwards.
    const std::optional<int32_t> shownPos =
        hasCurrentTexture() ? std::optional<int32_t>(queryTxd_.integer(TextureField::Pos)) : std::nullopt;
    // Held until the function returns, so it covers both the new listing and the move to the old
    // texture.
    TableSuspend textureViews(queryTxd_);
    RxMAfterScroll();
    if (!shownPos || queryTxd_.isEmpty())
        return;
    int row = -1;
    // The row < 0 condition stops the walk at the first match: for Pos values 0, 2, 1 and a shown
    // position of 1, row becomes 2.
    for (int r = 0; r < queryTxd_.count() && row < 0; ++r)
        if (queryTxd_.integer(r, TextureField::Pos) == *shownPos)
            row = r;
    // When the position no longer exists, or its row is already current, the selection left by
    // RxMAfterScroll stands.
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
