// The main window's commands that write files out of the game (save, extract,
// export) and its side of the export list.
#include "editor/window/main_window.h"
#include "editor/window/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "editor/window/command_progress.h"
#include "editor/window/data_grid.h"
#include "editor/core/export_commands.h"
#include "editor/core/picture_export.h"
#include "editor/core/export_item.h"
#include "editor/window/export_list_window.h"
#include "editor/window/resource_chooser_dialog.h"
#include "editor/core/resource_listing.h"
#include "formats/safe_name.h"
#include "io/error.h"
#include "io/file_lock.h"
#include "pixels/preview/preview_image.h"

#include <QAction>
#include <QListWidget>

namespace tr {

// ------------------------------------------------------ export commands

void MainWindow::BtnSaveTGAClick()
{
    if (!hasCurrentTexture())
        return;
    // The entry is copied into a local before the dialog opens, so the name proposed and the
    // picture written come from the same row whatever happens to the table's current row
    // meanwhile.
    const TextureEntry texture = textureEntryAt(queryTxd_, queryTxd_.current());
    FileRequest request;
    request.title = "Save Texture";
    // PNG beside the classic TGA: a name ending in ".png" is written as PNG.
    request.filter = "Targa Image (*.tga);;PNG Image (*.png)";
    request.defaultSuffix = "tga";
    request.proposedPath = latin1(safeFileComponent(proposeTextureFileName(texture.name)));
    request.confirmOverwrite = false;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    // The cursor and the read lock start only after the dialog has returned: a cancelled save
    // takes neither, and no lock is held while the user is choosing a name.
    HourglassCursor hourglass;
    const ReadLock reading(dataFile_); // never a picture of a half-written edit
    saveTexturePicture(dataFile_, texture, pathOf(*chosen));
}

// Saves the picture the alpha view holds instead of decoding the texture from the data file again.
// That is why the check is on the view and not merely on a current row: a picture left from
// another texture would otherwise be saved under this texture's name.
void MainWindow::BtnSaveAlphaClick()
{
    if (!alphaViewShowsCurrent())
        return;
    const TextureEntry texture = currentTexture();
    FileRequest request;
    request.title = "Save Alpha-Channel";
    request.filter = "Targa Images (*.tga);;PNG Images (*.png)";
    request.defaultSuffix = "tga";
    request.proposedPath = latin1(safeFileComponent(proposeAlphaFileName(texture.desc, texture.name)));
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    // One grey picture serves both the view and the file, so what the user sees after the command
    // is what was written. The view changes only once a name was chosen; cancelling leaves it
    // alone.
    const DecodedImage grey = greyPicture(alphaView_->picture());
    alphaView_->setPicture(grey);
    savePictureByExtension(grey, alphaTargetFor(pathOf(*chosen)), dataFile_);
}

void MainWindow::BtnExportSingleClick()
{
    if (rxm_.isEmpty())
        return;
    const ResourceEntry entry = resourceEntryAt(rxm_, rxm_.current());
    FileRequest request;
    request.title = "Extract";
    request.filter = "GTA3 Resources (*.txd *.dff)";
    request.defaultSuffix = "tga";
    // The dialog joins the proposal to its folder: one safe name, like
    // every export's.
    request.proposedPath = latin1(safeFileComponent(entry.name));
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    HourglassCursor hourglass;
    const ReadLock reading(dataFile_);
    extractEntry(dataFile_, entry, pathOf(*chosen));
}

// Gives a folder that exists, or nullopt when the user cancels the chooser or declines to create
// the folder; callers treat nullopt as a quiet end of the command. A folder that cannot be created
// is thrown as an Error instead, so it is not mistaken for a cancel.
std::optional<std::filesystem::path> MainWindow::chooseExportFolder()
{
    // An empty start opens the chooser where the user last chose a folder.
    const std::optional<QString> chosen = userDialogs().chooseFolder(this, "Select folder", QString());
    if (!chosen)
        return std::nullopt;
    const std::filesystem::path folder = pathOf(*chosen);
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be queried counts as no directory
    // and leads to the question below. The code left in error does not matter, since
    // create_directories sets it anew.
    if (std::filesystem::is_directory(folder, error))
        return folder;
    if (!userDialogs().confirm(this, "The specified directory does not exist. Create it?"))
        return std::nullopt;
    // Creates missing parent folders too, so a typed path may be several levels deep.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw Error("Cannot create folder " + folder.string());
    return folder;
}

void MainWindow::reportFilesWritten(size_t written, CommandProgress& progress, const std::filesystem::path& folder,
                                    const std::vector<std::string>& notes)
{
    progress.finish();
    QString notice = filesWrittenNotice(written, progress.done(), progress.total(), progress.stopped(),
                                        QFile::decodeName(folder.string().c_str()));
    // An empty line sets the notes off from the summary. With the notes "a" and "b" the notice
    // ends in "\n\na\nb": one break from here, then one before each note.
    if (!notes.empty())
        notice += "\n";
    for (const std::string& note : notes)
        notice += "\n" + latin1(note);
    userDialogs().message(this, notice);
}

// Extracts the entries picked in a chooser dialog into one folder. Cancelling the chooser, leaving
// its list empty or choosing no folder ends the command with nothing written.
void MainWindow::BtnMassExportClick()
{
    if (rxm_.isEmpty())
        return;
    ResourceChooserDialog chooser(this);
    // The current entry is remembered by its Pos field, not its row number, and is looked up again
    // by that value at the end.
    const int rememberedPos = rxm_.integer(ResourceField::Pos);
    TableSuspend suspended(rxm_);
    LockGuard dirLock(dirLock_);
    // Declared last of the three guards, so it runs first on every way out, returns and exceptions
    // included: the table moves back to its entry while dirLock_ is still held and the views are
    // still suspended. Declared earlier, the move would happen after those had ended.
    AtScopeEnd backToEntry([&] { rxm_.locate(ResourceField::Pos, std::to_string(rememberedPos)); });

    // A loose dictionary is its own one entry: nothing to choose among.
    QListWidget* startList = rxm_.count() == 1 ? chooser.chosenList() : chooser.availableList();
    for (int row = 0; row < rxm_.count(); ++row)
        startList->addItem(latin1(rxm_.text(row, ResourceField::Name)));
    const int result = userDialogs().execDialog(chooser);
    if (chooser.chosenList()->count() == 0 || result != QDialog::Accepted)
        return;
    const std::optional<std::filesystem::path> folder = chooseExportFolder();
    if (!folder)
        return;
    std::vector<std::string> items;
    // toLatin1 turns the list's text back into single-byte names, the counterpart of the latin1
    // call that filled the list.
    for (const QString& item : chooser.chosenItems())
        items.push_back(item.toLatin1().toStdString());
    size_t written = 0;
    std::vector<std::string> renamed;
    CommandProgress progress(this, "Mass Extract TXDs", items.size());
    {
        // The inner block ends the hourglass and the read lock before the closing notice, which
        // waits for the user. The count and the renamed notes are declared outside it because the
        // notice needs them.
        HourglassCursor hourglass;
        const ReadLock reading(dataFile_);
        written = extractEntries(dataFile_, rxm_, items, *folder, progress.step(), &renamed);
    }
    reportFilesWritten(written, progress, *folder, renamed);
}

void MainWindow::BtnExtractTGAClick()
{
    if (rxm_.isEmpty() || queryTxd_.isEmpty())
        return;
    exportTextures(texturesInTableOrder(queryTxd_), "Export all textures");
}

void MainWindow::exportAllAsPng()
{
    if (rxm_.isEmpty() || queryTxd_.isEmpty())
        return;
    exportTextures(texturesInTableOrder(queryTxd_), "Export all textures", PictureFormat::Png);
}

void MainWindow::saveSelectedTextures()
{
    const std::vector<int> rows = gridTxd_->selectedRowsInOrder();
    // With no row or a single row selected this is the plain save, which works on the table's
    // current row and asks for a file name instead of a folder.
    if (rows.size() <= 1) {
        BtnSaveTGAClick();
        return;
    }
    // The rows are turned into entries here because exportTextures moves the table's current row
    // and takes the textures themselves, not row numbers.
    std::vector<TextureEntry> textures;
    for (int row : rows)
        textures.push_back(textureEntryAt(queryTxd_, row));
    exportTextures(textures, "Save selected textures");
}

// The shared path of the commands that write several textures: plan, ask about those left out,
// choose a folder, write, report. Each question can end the command before any file is written.
void MainWindow::exportTextures(const std::vector<TextureEntry>& textures, const QString& caption, PictureFormat format)
{
    const int rememberedPos = queryTxd_.integer(TextureField::Pos);
    TableSuspend suspended(queryTxd_);
    LockGuard dirLock(dirLock_);
    LockGuard textureLock(txdLock_);
    // Runs before the two locks and the suspension end, being declared after them, so the return
    // to the remembered texture happens under the same quiet as the move to the first row.
    AtScopeEnd backToTexture(
        [&] { queryTxd_.locate(TextureField::Pos, std::to_string(rememberedPos)); });
    queryTxd_.first();
    // Textures without a picture are named, and the user decides, before
    // a folder is chosen or anything is written.
    const TextureExportPlan plan = planTextureExport(dataFile_, textures, format);
    if (!plan.leftOut.empty()) {
        QString reasons;
        for (const LeftOutTexture& left : plan.leftOut)
            reasons += "\n" + latin1(left.reason);
        // With nothing left to export there is no choice to offer, so the reasons are shown as a
        // message and no folder is asked for.
        if (plan.exported.empty()) {
            userDialogs().message(this, "None of the textures can be exported:" + reasons);
            return;
        }
        // Of five textures with two left out the question ends "Export the other 3 textures?";
        // with four left out it ends "Export the other texture?".
        const QString others =
            plan.exported.size() == 1 ? QString("texture") : QString("%1 textures").arg(plan.exported.size());
        if (!userDialogs().confirm(this, "These textures cannot be exported:" + reasons + "\n\nExport the other " +
                                             others + "?"))
            return;
    }
    const std::optional<std::filesystem::path> folder = chooseExportFolder();
    if (!folder)
        return;
    size_t written = 0;
    // The total counts the planned textures only, so those left out do not make a finished export
    // look incomplete.
    CommandProgress progress(this, caption, plan.exported.size());
    {
        HourglassCursor hourglass;
        const ReadLock reading(dataFile_);
        written = exportAllTextures(dataFile_, plan, *folder, progress.step(), format);
    }
    reportFilesWritten(written, progress, *folder, plan.renamed);
}

// ------------------------------------------------------------ export list

void MainWindow::BtnExportClick()
{
    if (!hasCurrentTexture() || rxm_.current() < 0)
        return;
    // Every selected texture, in the grid's order. A mod carries whole
    // records; Create Mod would refuse a damaged one later, with less to
    // say about why.
    QString refused;
    // A damaged texture is skipped, not a reason to stop: the sound ones of the selection still go
    // on the list, and the refusals are gathered into one message after the loop instead of one
    // per texture.
    for (int row : gridTxd_->selectedRowsInOrder()) {
        const TextureEntry texture = textureEntryAt(queryTxd_, row);
        if (!texture.problem.empty()) {
            refused += (refused.isEmpty() ? "" : "\n") + ("The texture " + latin1(texture.name) +
                                                          " is damaged and cannot go on the export list: " +
                                                          latin1(texture.problem));
            continue;
        }
        exportWindow_->addTexture(exportItemFor(dataFile_, resourceEntryAt(rxm_, rxm_.current()), texture));
    }
    if (!refused.isEmpty())
        userDialogs().message(this, refused);
}

void MainWindow::BtnExportShowClick()
{
    // The item has turned its check mark already; the window follows it,
    // and its showing and hiding set the mark again to what it shows.
    exportWindow_->setVisible(action("BtnExportShow")->isChecked());
}

void MainWindow::jumpToTexture(const std::string& imgNameDir, const std::string& txdName,
                               const std::string& imageName)
{
    if (imgNameDir != dataFile_.string())
        return;
    // Both tables stay suspended to the end of the function, so the views do not follow the steps
    // between the old texture and the new one.
    TableSuspend directoryViews(rxm_);
    TableSuspend textureViews(queryTxd_);
    LockGuard dirLock(dirLock_);
    const int entry = findRowNoCase(rxm_, ResourceField::Name, txdName);
    if (entry < 0)
        return;
    rxm_.setCurrent(entry); // no listing while dirLock_ holds
    // Let go by hand before the call, since the listing does not run while the lock holds and the
    // texture search below needs the new entry's textures.
    dirLock_ = false;
    RxMAfterScroll();
    // Searched only now, because until the listing above queryTxd_ held the previous entry's
    // textures. When the name is not found, the directory stays on the new entry with its textures
    // listed.
    const int texture = findRowNoCase(queryTxd_, TextureField::Name, imageName);
    if (texture < 0)
        return;
    {
        // Shown once, below, not also by the move itself.
        LockGuard quiet(txdLock_);
        queryTxd_.setCurrent(texture);
    }
    // Called after the inner block has released txdLock_, so the texture is shown by this one
    // call.
    QueryTXDAfterScroll();
}

} // namespace tr
