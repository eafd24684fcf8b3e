// The main window's ways to open a file: Open, the recent files and drops.
#include "editor/window/main_window.h"
#include "editor/window/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/dropped_files.h"
#include "desktop/user_dialogs.h"
#include "editor/window/data_grid.h"
#include "editor/window/recent_files.h"
#include "editor/core/resource_listing.h"
#include "formats/archive_directory.h"
#include "pixels/import/picture_loader.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace tr {

namespace {

// What Open accepts, and so what a drop opens.
const QStringList ResourceSuffixes = {"dir", "img", "txd"};

// The first dropped file the window takes: an archive or dictionary
// anywhere, a picture only where pictures are taken.
std::optional<QString> takenFile(const QMimeData* data, bool picturesToo)
{
    const QStringList pictures = picturesToo ? pictureFileSuffixes() : QStringList();
    return firstDroppedFile(data, [&](const QString& file) {
        return hasSuffix(file, ResourceSuffixes) || hasSuffix(file, pictures);
    });
}

} // namespace

// ---------------------------------------------------------------- Open

void MainWindow::BtnOpenClick()
{
    FileRequest request;
    request.title = "Open";
    request.filter = "GTA3 Resources (*.dir *.img *.txd)";
    const std::optional<QString> chosen = userDialogs().openFile(this, request);
    if (!chosen)
        return;
    openPath(pathOf(*chosen));
}

void MainWindow::openPath(const std::filesystem::path& chosen)
{
    rxm_.clear();
    queryTxd_.clear();
    textureIndex_.reset();
    clearViews();
    setWindowTitle(Caption);
    {
        TableSuspend suspended(rxm_);
        LockGuard dirLock(dirLock_);
        dataFile_ = dataFileFor(chosen);
        chosenFile_ = chosen;
        archiveVersion_ = 0;
        HourglassCursor hourglass;
        openResource(chosen, rxm_);
        archiveVersion_ = archiveVersionOf(chosen);
    }
    // Opened in name order: the marker says so.
    directorySortColumn_ = grid_->recordModel()->columnOfField(rxm_.fieldIndex(ResourceField::Name.name));
    directorySortDescending_ = false;
    grid_->showSortMarker(directorySortColumn_, false);
    setWindowTitle(captionFor(chosen));
    // A path given relative to where the program started is kept whole. A
    // directory whose data file is missing lists, but did not open.
    if (std::filesystem::is_regular_file(dataFile_))
        RecentFiles().add(QFileInfo(shownPath(chosen)).absoluteFilePath());
    grid_->setFocus();
    RxMAfterScroll();
    const bool hasRows = !rxm_.isEmpty();
    for (const char* name : {"BtnMassExport1", "BtnExportSingle", "BtnMassExport", "BtnSortExt"})
        action(name)->setEnabled(hasRows);
    updateUndoItem();
}

void MainWindow::fillRecentMenu()
{
    menus_.recentMenu->clear();
    const QStringList paths = RecentFiles().paths();
    for (const QString& path : paths) {
        QAction* entry = menus_.recentMenu->addAction(QString(path).replace('&', "&&"));
        connect(entry, &QAction::triggered, this, [this, path] { run([this, path] { openRecent(path); }); });
    }
    if (paths.isEmpty())
        menus_.recentMenu->addAction("(no files opened yet)")->setEnabled(false);
}

void MainWindow::openRecent(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        RecentFiles().remove(path);
        userDialogs().message(this, "The file " + path + " no longer exists. It has been taken off the recent files.");
        return;
    }
    openPath(pathOf(path));
}

// ------------------------------------------------------------ drops

std::optional<MainWindow::Drop> MainWindow::dropFor(const QDropEvent& event) const
{
    const QPoint at = previewPanel_->mapFrom(this, event.position().toPoint());
    const std::optional<QString> path = takenFile(event.mimeData(), previewPanel_->rect().contains(at));
    if (!path)
        return std::nullopt;
    return Drop{*path, !hasSuffix(*path, ResourceSuffixes)};
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted wherever some part of the window takes the drag, so moves
    // over the rest of the window arrive here too and are judged there.
    if (takenFile(event->mimeData(), true))
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropFor(*event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const std::optional<Drop> drop = dropFor(*event);
    if (!drop) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The command runs once the drop has ended, so the program the file
    // came from is not held while dialogs are open.
    const Drop what = *drop;
    QTimer::singleShot(0, this, [this, what] {
        run([this, what] {
            if (!what.picture) {
                openPath(pathOf(what.path));
            } else if (!hasCurrentTexture()) {
                userDialogs().message(this, "Select a texture first: a picture dropped on the preview is imported "
                                            "into the selected texture.");
            } else {
                importIntoCurrentTexture(false, pathOf(what.path));
            }
        });
    });
}

} // namespace tr
