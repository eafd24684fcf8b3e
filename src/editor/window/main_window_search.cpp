// The main window's Find and Replace over the directory's strings.
#include "editor/window/main_window.h"
#include "editor/window/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "editor/window/command_progress.h"
#include "editor/window/data_grid.h"
#include "editor/window/found_textures_dialog.h"
#include "editor/window/replace_dialog.h"
#include "editor/core/resource_listing.h"
#include "editor/core/string_replace.h"
#include "io/file_lock.h"
#include "io/text.h"

namespace tr {

// ------------------------------------------------------- find and replace

// Rows passed by a scan are not listed (a pass over a whole archive would
// read every dictionary on the way); dirLock_ holds their row changes back,
// and only the row where the scan ends gets the row-change handling.

void MainWindow::BtnFindClick(bool ask)
{
    grid_->setFocus();
    if (rxm_.isEmpty())
        return;
    if (ask) {
        // A cancelled box keeps the text, and the search runs with it.
        const std::optional<QString> text = userDialogs().inputText(this, "Find", "String", latin1(findText_));
        if (text)
            findText_ = text->toLatin1().toStdString();
    }
    if (findText_.empty())
        return;
    const int rememberedPos = rxm_.integer(ResourceField::Pos);
    const std::string wanted = toLowerAscii(findText_);
    bool found = false;
    {
        TableSuspend suspended(rxm_);
        LockGuard dirLock(dirLock_);
        rxm_.next();
        while (!rxm_.eof() && !found) {
            found = toLowerAscii(rxm_.text(rxm_.current(), ResourceField::String)).find(wanted) != std::string::npos;
            if (!found)
                rxm_.next();
        }
        if (!found)
            rxm_.locate(ResourceField::Pos, std::to_string(rememberedPos));
    }
    // Nothing found: the entry that was current still is, and its textures
    // were never touched.
    if (found)
        RxMAfterScroll();
}

void MainWindow::findTexture()
{
    if (rxm_.isEmpty())
        return;
    const std::optional<QString> text =
        userDialogs().inputText(this, "Find texture", "Texture name contains", latin1(textureFindText_));
    if (!text || text->isEmpty())
        return;
    textureFindText_ = text->toLatin1().toStdString();
    if (!textureIndex_) {
        std::vector<ResourceEntry> entries;
        for (int row = 0; row < rxm_.count(); ++row)
            entries.push_back(resourceEntryAt(rxm_, row));
        CommandProgress progress(this, "Reading every dictionary", entries.size());
        TextureIndex index;
        {
            HourglassCursor hourglass;
            const ReadLock reading(dataFile_);
            index = indexTextures(dataFile_, entries, progress.step());
        }
        const bool stopped = progress.stopped();
        progress.finish();
        if (stopped)
            return; // a part of the archive is no answer to keep
        textureIndex_ = std::move(index);
    }
    const std::vector<FoundTexture> found = findTextures(*textureIndex_, textureFindText_);
    if (found.empty()) {
        userDialogs().message(this, "No texture of " + shownPath(dataFile_.filename()) + " has a name containing \"" +
                                        *text + "\".");
        return;
    }
    FoundTexturesDialog list(this, found, *text);
    if (userDialogs().execDialog(list) != QDialog::Accepted || !list.chosen())
        return;
    const FoundTexture& chosen = found[size_t(*list.chosen())];
    jumpToTexture(dataFile_.string(), chosen.dictionary, chosen.texture.name);
}

void MainWindow::BtnReplaceClick()
{
    grid_->setFocus();
    if (rxm_.isEmpty())
        return;
    std::string from, to;
    bool caseSensitive = false;
    {
        ReplaceDialog dialog(this);
        if (userDialogs().execDialog(dialog) != QDialog::Accepted)
            return;
        from = dialog.fromText();
        to = dialog.toText();
        caseSensitive = dialog.caseSensitive();
    }
    int count = 0;
    {
        HourglassCursor hourglass;
        TableSuspend suspended(rxm_);
        LockGuard dirLock(dirLock_);
        rxm_.first();
        while (!rxm_.eof()) {
            const std::string& old = rxm_.text(rxm_.current(), ResourceField::String);
            std::string replaced = replaceAllOccurrences(old, from, to, caseSensitive);
            if (replaced != old)
                ++count;
            rxm_.set(ResourceField::String, std::move(replaced));
            rxm_.next();
        }
    }
    // The walk ends on the last row, which is processed as a change of the
    // directory selection; should listing it fail, the count is still told.
    runCommand(this, [this] { RxMAfterScroll(); });
    userDialogs().message(this, QString("Replaced in %1 strings").arg(count));
}

} // namespace tr
