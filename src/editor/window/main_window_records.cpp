// The main window's edits of a dictionary's records (Add texture, Remove,
// Rename) and the archive's compaction. The work is the core's, one edit of
// the journal each; the window asks, then lists anew so what the user sees
// is what the file now holds, and Undo import takes each back.
#include "editor/window/main_window.h"
#include "editor/window/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "editor/core/dictionary_texture_edit.h"
#include "editor/core/reshaped_import.h"
#include "editor/core/resource_listing.h"
#include "editor/core/texture_import.h"
#include "edits/archive_compaction.h"
#include "formats/texture_entry.h"
#include "io/text.h"
#include "pixels/import/picture_loader.h"

#include <QAction>
#include <QFileInfo>

namespace tr {

// Shared last step of adding, removing and renaming. pick is called only after the new listing, so
// it searches the rows as the file now holds them, and it may return -1 when it finds none.
void MainWindow::listTexturesPicking(const std::function<int()>& pick)
{
    rereadDirectory();
    TableSuspend textureViews(queryTxd_);
    RxMAfterScroll();
    // Removing a dictionary's only texture leads here: there is no row to pick, so pick is not
    // called.
    if (queryTxd_.isEmpty())
        return;
    int row = pick();
    // A row out of range falls back to the last one: -1 with five rows becomes row 4.
    if (row < 0 || row >= queryTxd_.count())
        row = queryTxd_.count() - 1;
    if (row != queryTxd_.current()) {
        {
            // Shown once, below, not also by the move itself.
            LockGuard quiet(txdLock_);
            queryTxd_.setCurrent(row);
        }
        QueryTXDAfterScroll();
    }
}

namespace {

// The row of the texture named name, letter case ignored; -1 when none.
int rowNamed(const RecordTable& textures, const std::string& name)
{
    for (int row = 0; row < textures.count(); ++row)
        if (equalsNoCase(textures.text(row, TextureField::Name), name))
            return row;
    return -1;
}

// Names go into the file as Latin-1 bytes, so characters outside that set do not survive this
// conversion.
std::string latin1Text(const QString& text) { return text.toLatin1().toStdString(); }

} // namespace

void MainWindow::addTexture()
{
    const std::string entry = currentEntryName();
    // Textures can be added only to a dictionary, so another kind of directory entry ends the
    // command before any dialog opens.
    if (chosenFile_.empty() || !isTextureDictionaryName(entry))
        return;
    FileRequest request;
    request.title = "Add texture";
    request.filter = pictureFileFilter();
    request.picturePreview = [](const QString& path) { return loadPicture(pathOf(path)); };
    const std::optional<QString> picture = userDialogs().openFile(this, request);
    if (!picture)
        return;
    // Suggests the file name without its last suffix: "wall.v2.png" offers "wall.v2".
    const std::optional<QString> name = userDialogs().inputText(this, "Add texture", "Name of the new texture:",
                                                                QFileInfo(*picture).completeBaseName());
    if (!name || name->trimmed().isEmpty())
        return;
    const std::string textureName = latin1Text(name->trimmed());
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    {
        HourglassCursor hourglass;
        // The picture is loaded as an argument, so loading is over before addTextureFromPicture
        // starts on the dictionary.
        addTextureFromPicture(chosenFile_, entry, textureName, loadRgbaPicture(pathOf(*picture)), AddOptions{});
    }
    listTexturesPicking([this, &textureName] { return rowNamed(queryTxd_, textureName); });
}

void MainWindow::removeTexture()
{
    if (chosenFile_.empty() || !hasCurrentTexture())
        return;
    // Name and position are kept from before the edit, since the listing afterwards no longer has
    // the removed row.
    const std::string entry = currentEntryName();
    const std::string texture = queryTxd_.text(TextureField::Name);
    const int32_t place = queryTxd_.integer(TextureField::Pos);
    if (!userDialogs().confirm(this, "Remove texture " + latin1(texture) + " from " + latin1(entry) + "?"))
        return;
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    {
        HourglassCursor hourglass;
        DictionaryTextureEdit edit(chosenFile_, entry);
        edit.remove(edit.indexOf(texture));
    }
    // The next one takes the removed one's place in the dictionary.
    listTexturesPicking([this, place] {
        // Removing position 2 of 0 to 4 picks the texture that moved from 3 to 2. Removing
        // position 4 finds no match, and the -1 selects the last row.
        for (int row = 0; row < queryTxd_.count(); ++row)
            if (queryTxd_.integer(row, TextureField::Pos) == place)
                return row;
        return -1;
    });
}

void MainWindow::renameTexture()
{
    if (chosenFile_.empty() || !hasCurrentTexture())
        return;
    const std::string entry = currentEntryName();
    const std::string texture = queryTxd_.text(TextureField::Name);
    const std::optional<QString> name =
        userDialogs().inputText(this, "Rename texture", "New name of " + latin1(texture) + ":", latin1(texture));
    // The comparison is exact, so changing only the letter case, "wall" to "Wall", still counts as
    // a rename. An unchanged name writes no edit.
    if (!name || name->trimmed().isEmpty() || latin1Text(name->trimmed()) == texture)
        return;
    const std::string newName = latin1Text(name->trimmed());
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    {
        HourglassCursor hourglass;
        DictionaryTextureEdit edit(chosenFile_, entry);
        edit.rename(edit.indexOf(texture), newName, std::nullopt);
    }
    // The row is looked up by the new name, because the old one is no longer listed.
    listTexturesPicking([this, &newName] { return rowNamed(queryTxd_, newName); });
}

void MainWindow::compactOpenArchive()
{
    // openPath sets the version to 0 before it reads a file and fills it in only after
    // openResource has returned, so an open that failed part way also ends here.
    if (chosenFile_.empty() || archiveVersion_ == 0)
        return;
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    CompactionOutcome outcome;
    {
        HourglassCursor hourglass;
        outcome = compactArchive(chosenFile_);
    }
    // Listed anew before the message opens, so the directory behind it already shows the compacted
    // file.
    reloadTextures();
    userDialogs().message(this, latin1(compactionLine(dataFile_, outcome)));
}

} // namespace tr
