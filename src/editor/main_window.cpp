/*
 * Drives the editor's main window: a directory table and a texture table, each shown by a grid,
 * and two picture views below the texture grid. Choosing a directory row lists the textures of
 * that entry if it is a dictionary, and choosing a texture row builds its preview from DataFile.
 * The commands work on the current rows of the two tables. DirLock and TXDLock make the row-change
 * handlers return at once, so a method that passes over many rows holds the lock and, where the
 * selection has changed, calls the handler itself afterwards.
 */
#include "editor/main_window.h"

#include "desktop/command_guards.h"
#include "editor/command_progress.h"
#include "editor/data_grid.h"
#include "editor/resource_chooser_dialog.h"
#include "editor/export_commands.h"
#include "editor/export_item.h"
#include "editor/export_list_window.h"
#include "editor/import_command.h"
#include "editor/import_preview_dialog.h"
#include "editor/quick_search_popup.h"
#include "editor/recent_files.h"
#include "editor/replace_dialog.h"
#include "editor/resource_listing.h"
#include "editor/string_replace.h"
#include "editor/texture_kind.h"
#include "editor/undo_history.h"
#include "desktop/dropped_files.h"
#include "desktop/user_dialogs.h"
#include "formats/archive_directory.h"
#include "io/error.h"
#include "pixels/import/picture_loader.h"
#include "pixels/preview/preview_image.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace tr {

namespace {

// Layout of the main window, in pixels.
constexpr int DirectoryGridWidth = 265;
constexpr int PreviewPanelHeight = 151;
constexpr int AlphaViewStartWidth = 229;
constexpr int SplitterWidth = 2;
// The window's font: Arial, 8 point.
constexpr int FontPoints = 8;

// Maps each byte to the character of the same value, so no byte sequence is invalid and toLatin1
// gives the same bytes back. The names that pass through the mass export lists rely on that.
QString latin1(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

RecordTableModel::Column column(FieldId field, int width)
{
    const QString name = QString::fromLatin1(field.name.data(), qsizetype(field.name.size()));
    return {name, name, width};
}

// encodeName turns Qt's UTF-16 name into the bytes the file system uses, and shownPath goes the
// other way with decodeName. Paths go through this pair and not through latin1, which would garble
// names outside Latin-1.
std::filesystem::path pathOf(const QString& chosen)
{
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

QString shownPath(const std::filesystem::path& path) { return QFile::decodeName(path.string().c_str()); }

// Where the window keeps its layout among the user's settings.
const char* const GeometryKey = "MainWindow/geometry";
const char* const DirectorySplitterKey = "MainWindow/directorySplitter";
const char* const TextureSplitterKey = "MainWindow/textureSplitter";

// What Open accepts, and so what a drop opens.
const QStringList ResourceSuffixes = {"dir", "txd"};

// The first dropped file the window takes: an archive or dictionary
// anywhere, a picture only where pictures are taken.
std::optional<QString> takenFile(const QMimeData* data, bool picturesToo)
{
    // Empty when pictures are not wanted, so that the test below can then match on
    // ResourceSuffixes alone.
    const QStringList pictures = picturesToo ? pictureFileSuffixes() : QStringList();
    return firstDroppedFile(data, [&](const QString& file) {
        return hasSuffix(file, ResourceSuffixes) || hasSuffix(file, pictures);
    });
}

QString menuText(const std::string& text)
{
    // An "&" in an entry name is shown, not taken for a keyboard accelerator.
    return latin1(text).replace('&', "&&");
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), rxm_(makeDirectoryTable()), queryTxd_(makeTextureTable())
{
    setObjectName("TForm1");
    setWindowTitle(Caption);
    setFont(QFont("Arial", FontPoints));
    resize(StartWidth, StartHeight);
    setMinimumSize(StartWidth, StartHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    // FormCreate
    FindText.clear();
    // Set before anything is opened, because the first listTextures already takes its order from
    // it.
    TXDSortField = std::string(DefaultTextureSortField);

    menus_ = buildMainMenus(*this);
    buildLayout();
    restoreLayout();
    connectCommands();
    setAcceptDrops(true);
    // The other windows, in the program's order: quick search, the replace
    // dialog, the import preview, the export list. All stay hidden until a
    // command shows them.
    quickSearch_ = new QuickSearchPopup(this);
    ImportPreviewDialog::instance();
    exportWindow_ = new ExportListWindow(*this);

    // Hooked up after the menus and the layout exist, since the handlers reach into both: they
    // look up actions by name and draw into the views. A row change before this point runs no
    // handler.
    rxm_.afterScroll = [this] { RxMAfterScroll(); };
    queryTxd_.afterScroll = [this] { QueryTXDAfterScroll(); };
    // A character typed in a grid opens the quick search.
    grid_->installEventFilter(this);
    gridTxd_->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // Cut first, so that no row change during the teardown below can call a handler on views that
    // are being deleted.
    rxm_.afterScroll = nullptr;
    queryTxd_.afterScroll = nullptr;
    // The export window reaches into this one; it goes while all is here.
    delete exportWindow_;
    // closeEvent tests this pointer, so it must not keep the address of the deleted window.
    exportWindow_ = nullptr;
    // The grids listen to the tables, which go before the window's children.
    delete takeCentralWidget();
}

void MainWindow::run(const std::function<void()>& command) { runCommand(this, command); }

QAction* MainWindow::action(const char* name) const
{
    // Only the window's own items: the export window has a "TBXItem1" too.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void MainWindow::connectCommands()
{
    using Handler = void (MainWindow::*)();
    // Pairs action names with the handlers that take no argument; the two mass export items share
    // one. The names are looked up at run time, so renaming an action in the menus without
    // changing it here gives a null sender in the connect below, not a compile error.
    const std::pair<const char*, Handler> commands[] = {
        {"BtnOpen", &MainWindow::BtnOpenClick},
        {"BtnSaveTGA", &MainWindow::BtnSaveTGAClick},
        {"BtnSaveAlpha", &MainWindow::BtnSaveAlphaClick},
        {"BtnMassExport1", &MainWindow::BtnMassExportClick},
        {"BtnReplace", &MainWindow::BtnReplaceClick},
        {"BtnZoom", &MainWindow::BtnZoomClick},
        {"BtnAlpha", &MainWindow::BtnAlphaClick},
        {"BtnImport", &MainWindow::BtnImportClick},
        {"BtnImportAlpha", &MainWindow::BtnImportAlphaClick},
        {"BtnUndoImport", &MainWindow::BtnUndoImportClick},
        {"BtnExport", &MainWindow::BtnExportClick},
        {"BtnExportShow", &MainWindow::BtnExportShowClick},
        {"BtnSortExt", &MainWindow::BtnSortExtClick},
        {"BtnExportSingle", &MainWindow::BtnExportSingleClick},
        {"BtnMassExport", &MainWindow::BtnMassExportClick},
        {"BtnExtractTGA", &MainWindow::BtnExtractTGAClick},
    };
    // The member pointer is copied into the lambda, which outlives this loop and its table.
    // Calling it inside run puts the same command handling around all of these handlers.
    for (const auto& [name, handler] : commands)
        connect(action(name), &QAction::triggered, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    connect(action("TBXItem1"), &QAction::triggered, this, &QWidget::close);
    connect(action("BtnFind"), &QAction::triggered, this, [this] { run([this] { BtnFindClick(true); }); });
    connect(menus_.exportMenu, &QMenu::aboutToShow, this, [this] { run([this] { ExportSubmenuPopup(); }); });
    connect(menus_.importMenu, &QMenu::aboutToShow, this, [this] { run([this] { ImportSubmenuPopup(); }); });
    connect(menus_.directoryMenu, &QMenu::aboutToShow, this, [this] { run([this] { PopUpDirPopup(); }); });
    connect(menus_.recentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
}

void MainWindow::buildLayout()
{
    grid_ = new DataGrid(rxm_, {column(ResourceField::Name, 79), column(ResourceField::FPos, 64),
                                column(ResourceField::Size, 64)});
    grid_->setObjectName("Grid");
    gridTxd_ = new DataGrid(queryTxd_, {column(TextureField::Pos, 25), column(TextureField::Name, 89),
                                        column(TextureField::Size, 63), column(TextureField::Type, 59),
                                        column(TextureField::Dimensions, 78), column(TextureField::Desc, 72)});
    gridTxd_->setObjectName("GridTXD");
    // Both grids hand their own steps to run as well, so work started inside a grid is treated
    // like a menu command.
    for (DataGrid* grid : {grid_, gridTxd_}) {
        grid->runner = [this](const std::function<void()>& step) { run(step); };
    }
    connect(grid_, &DataGrid::titleClicked, this, [this](int column) { run([=, this] { GridTitleBtnClick(column); }); });
    connect(gridTxd_, &DataGrid::titleClicked, this,
            [this](int column) { run([=, this] { GridTXDTitleBtnClick(column); }); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menus_.directoryMenu->popup(grid_->viewport()->mapToGlobal(at)); });

    previewPanel_ = new QWidget;
    previewPanel_->setObjectName("Panel2");
    auto* previews = new QHBoxLayout(previewPanel_);
    previews->setContentsMargins(0, 0, 0, 0);
    previews->setSpacing(0);
    colourView_ = new ImageView;
    colourView_->setObjectName("ImageScrollBox1");
    alphaView_ = new ImageView;
    alphaView_->setObjectName("ImageScrollBox2");
    alphaView_->setFixedWidth(AlphaViewStartWidth);
    // Hidden until BtnAlphaClick shows it. The colour view has the stretch factor and fills the
    // whole panel meanwhile.
    alphaView_->hide();
    previews->addWidget(colourView_, 1);
    previews->addWidget(alphaView_, 0);

    textureSplitter_ = new QSplitter(Qt::Vertical);
    textureSplitter_->setObjectName("Splitter1");
    textureSplitter_->addWidget(gridTxd_);
    textureSplitter_->addWidget(previewPanel_);
    // Extra height goes to the texture grid, while the preview panel keeps its own. The outer
    // splitter below does the same with extra width, which goes to the right side and not to the
    // directory grid.
    textureSplitter_->setStretchFactor(0, 1);
    textureSplitter_->setStretchFactor(1, 0);
    textureSplitter_->setHandleWidth(SplitterWidth);
    textureSplitter_->setChildrenCollapsible(false);

    directorySplitter_ = new QSplitter(Qt::Horizontal);
    directorySplitter_->setObjectName("Splitter2");
    directorySplitter_->addWidget(grid_);
    directorySplitter_->addWidget(textureSplitter_);
    directorySplitter_->setStretchFactor(0, 0);
    directorySplitter_->setStretchFactor(1, 1);
    directorySplitter_->setHandleWidth(SplitterWidth);
    directorySplitter_->setChildrenCollapsible(false);
    setCentralWidget(directorySplitter_);

    // The starting sizes are what the window's start size leaves after the fixed neighbours and
    // the splitter handle. restoreLayout runs after this method and replaces them where a saved
    // state exists.
    const int rightWidth = StartWidth - DirectoryGridWidth - SplitterWidth;
    directorySplitter_->setSizes({DirectoryGridWidth, rightWidth});
    const int upperHeight = StartHeight - DockHeight - PreviewPanelHeight - SplitterWidth;
    textureSplitter_->setSizes({upperHeight, PreviewPanelHeight});
}

void MainWindow::restoreLayout()
{
    const QSettings settings;
    // Each piece stands alone: what is missing or unreadable keeps its
    // built-in value.
    restoreGeometry(settings.value(GeometryKey).toByteArray());
    directorySplitter_->restoreState(settings.value(DirectorySplitterKey).toByteArray());
    textureSplitter_->restoreState(settings.value(TextureSplitterKey).toByteArray());
}

void MainWindow::saveLayout() const
{
    QSettings settings;
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(DirectorySplitterKey, directorySplitter_->saveState());
    settings.setValue(TextureSplitterKey, textureSplitter_->saveState());
}

// ---------------------------------------------------------------- Open

void MainWindow::BtnOpenClick()
{
    FileRequest request;
    request.title = "Open";
    request.filter = "GTA3 Resources (*.dir *.txd)";
    const std::optional<QString> chosen = userDialogs().openFile(this, request);
    if (!chosen)
        return;
    openPath(pathOf(*chosen));
}

void MainWindow::openPath(const std::filesystem::path& chosen)
{
    rxm_.clear();
    queryTxd_.clear();
    colourView_->clear();
    {
        TableSuspend suspended(rxm_);
        // While openResource fills rxm_, this keeps row changes from listing textures. The lock
        // has to end with the block, because RxMAfterScroll further down returns at once as long
        // as it is set.
        LockGuard dirLock(DirLock);
        DataFile = dataFileFor(chosen);
        HourglassCursor hourglass;
        // If this throws, the steps after the block are skipped: the path is not added to the
        // recent files, and the export items are not enabled.
        openResource(chosen, rxm_);
    }
    // A path given relative to where the program started is kept whole.
    RecentFiles().add(QFileInfo(shownPath(chosen)).absoluteFilePath());
    grid_->setFocus();
    // Row changes were held back during loading, so the row that is current now gets its textures
    // listed here.
    RxMAfterScroll();
    const bool hasRows = !rxm_.isEmpty();
    for (const char* name : {"BtnMassExport1", "BtnExportSingle", "BtnMassExport", "BtnSortExt"})
        action(name)->setEnabled(hasRows);
    updateUndoItem();
}

void MainWindow::fillRecentMenu()
{
    // The menu is filled anew at each opening, so it follows the stored list. clear also deletes
    // the old actions, which the menu owns, and their connections go with them.
    menus_.recentMenu->clear();
    const QStringList paths = RecentFiles().paths();
    for (const QString& path : paths) {
        QAction* entry = menus_.recentMenu->addAction(QString(path).replace('&', "&&"));
        // The path is copied into the lambda, because the list it comes from is gone by the time
        // the user picks the item.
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
    // The event's position is relative to the window, while the panel's rect starts at 0, 0 in its
    // own coordinates, so the point is mapped before the test. Pictures are taken over the preview
    // panel and nowhere else.
    const QPoint at = previewPanel_->mapFrom(this, event.position().toPoint());
    const std::optional<QString> path = takenFile(event.mimeData(), previewPanel_->rect().contains(at));
    if (!path)
        return std::nullopt;
    // takenFile lets through resource files and pictures alone, so a path without a resource
    // suffix must be a picture.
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
    // Judged anew at each move, since the same picture is taken over the preview panel and refused
    // beside it.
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
    // The drop is captured by value, because the event and the local variable no longer exist when
    // the timer fires. Whether a texture is selected is tested at that time too, not at the moment
    // of the drop.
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

// ------------------------------------------------------ selection changes

void MainWindow::setTextureItemsEnabled(bool enabled)
{
    for (const char* name : {"BtnSaveTGA", "BtnImport", "BtnExport"})
        action(name)->setEnabled(enabled);
}

// Brings the texture table, the menu items and the preview in line with the current directory row.
// An entry that is no dictionary ends with an empty texture table and a cleared colour view; for a
// dictionary the textures are listed and the current one is shown. Code that moved rows under
// DirLock has to call this after releasing it.
void MainWindow::RxMAfterScroll()
{
    if (DirLock)
        return;
    {
        // Emptying the list is no change of texture: the import-alpha
        // caption keeps the text of the texture shown last.
        LockGuard textureLock(TXDLock);
        queryTxd_.clear();
    }
    const std::string name = rxm_.current() >= 0 ? rxm_.text(ResourceField::Name) : std::string();
    if (!isTextureDictionaryName(name)) {
        setTextureItemsEnabled(false);
        action("BtnSaveAlpha")->setEnabled(false);
        action("BtnImportAlpha")->setEnabled(false);
        colourView_->clear();
        return;
    }
    {
        LockGuard textureLock(TXDLock);
        // Scope objects end in reverse order: the table's suspension first, then the hourglass,
        // then this action, and the lock last. So the items follow the rows that were really
        // listed, even when listTextures throws, and a row change reported as the table resumes
        // still meets TXDLock.
        AtScopeEnd itemsFollowRows([this] { setTextureItemsEnabled(!queryTxd_.isEmpty()); });
        HourglassCursor hourglass;
        TableSuspend suspended(queryTxd_);
        listTextures(DataFile, resourceEntryAt(rxm_, rxm_.current()), queryTxd_, TXDSortField);
    }
    // A dictionary may list no textures, and the picture of the entry selected before must not
    // stay on screen then.
    if (queryTxd_.isEmpty()) {
        colourView_->clear();
        return;
    }
    // Called directly, because TXDLock kept QueryTXDAfterScroll from showing anything during the
    // listing.
    ShowPic();
}

void MainWindow::QueryTXDAfterScroll()
{
    if (TXDLock || !hasCurrentTexture())
        return;
    // An 8-bit texture takes a new colour picture together with the alpha, while a 32-bit one
    // keeps its colours and takes the alpha picture alone. The caption has to agree with
    // wantsColourPicture in the import command, which makes that choice.
    const bool paletted = queryTxd_.integer(TextureField::Bits) == 8;
    action("BtnImportAlpha")->setText(paletted ? "Import Texture+Alpha" : "Import Alpha");
    ShowPic();
}

TextureEntry MainWindow::currentTexture() const { return textureEntryAt(queryTxd_, queryTxd_.current()); }

// Identifies a texture by its data file and its fpos with a line break between them, so x.img and
// 4096 give x.img, a line break and 4096. Unlike a row number, the key stays the same when the
// table is sorted.
std::string MainWindow::textureKey(const TextureEntry& texture) const
{
    return DataFile.string() + '\n' + std::to_string(texture.fpos);
}

// True when the alpha view holds the channel of the current texture. The view is not refreshed
// while BtnAlpha is off, and openPath does not clear it, so it can still hold a picture of another
// texture or another file. The stored key tells these cases apart.
bool MainWindow::alphaViewShowsCurrent() const
{
    return hasCurrentTexture() && alphaView_->hasPicture() && alphaViewTexture_ == textureKey(currentTexture());
}

// Builds the preview from the data file at each call and keeps no cache, so calling it again after
// an import or an undo shows the new pixels. The alpha view is rebuilt along with it while
// BtnAlpha is checked.
void MainWindow::ShowPic()
{
    if (!hasCurrentTexture())
        return;
    const TextureEntry texture = currentTexture();
    if (!isShownKind(texture)) {
        // Neither view keeps a picture of another texture; the colour view
        // says why there is none.
        colourView_->clear();
        alphaView_->clear();
        alphaViewTexture_.clear();
        colourView_->showNotice(latin1(unshownKindNotice(DataFile, texture)));
        return;
    }
    {
        HourglassCursor hourglass;
        colourView_->loadTga(BuildColourImage(DataFile, texture));
    }
    if (action("BtnAlpha")->isChecked())
        ShowAlpha();
}

void MainWindow::ShowAlpha()
{
    if (!hasCurrentTexture())
        return;
    const TextureEntry texture = currentTexture();
    if (!isShownKind(texture)) {
        alphaView_->clear();
        alphaViewTexture_.clear();
        return;
    }
    HourglassCursor hourglass;
    alphaView_->loadTga(BuildAlphaImage(DataFile, texture));
    // Stored after loadTga has succeeded. When building or decoding throws, the view keeps its
    // previous picture, and the key still names the texture that picture belongs to.
    alphaViewTexture_ = textureKey(texture);
}

// -------------------------------------------------------------- sorting

void MainWindow::GridTitleBtnClick(int column)
{
    // The model translates the column, because the grid shows a selection of the table's fields in
    // an order of its own. Pos follows as the second key: a click on the size column orders by
    // size, and entries of equal size by Pos.
    const std::string& field = rxm_.fields()[size_t(grid_->recordModel()->fieldOfColumn(column))].name;
    rxm_.sort(field + ";Pos");
}

void MainWindow::BtnSortExtClick() { rxm_.sort(DirectoryExtensionOrder); }

void MainWindow::GridTXDTitleBtnClick(int column)
{
    // Kept in a member, because listTextures uses it for the next dictionary too, whose textures
    // then come in the same order.
    TXDSortField = queryTxd_.fields()[size_t(gridTxd_->recordModel()->fieldOfColumn(column))].name;
    queryTxd_.sort(TXDSortField);
}

// ------------------------------------------------------------ the views

void MainWindow::BtnZoomClick()
{
    const bool fit = action("BtnZoom")->isChecked();
    colourView_->setFitHeight(fit);
    alphaView_->setFitHeight(fit);
}

// Half the panel: one 800 pixels wide gives the alpha view 400 and leaves the rest to the colour
// view. The width is fixed and does not stretch, so resizeEvent has to call this again.
void MainWindow::fitAlphaView() { alphaView_->setFixedWidth(previewPanel_->width() / 2); }

void MainWindow::BtnAlphaClick()
{
    const bool shown = action("BtnAlpha")->isChecked();
    alphaView_->setVisible(shown);
    fitAlphaView();
    if (shown)
        ShowAlpha();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The lookup returns null as long as buildMainMenus has not created the action, so the pointer
    // is tested before the check mark is read.
    if (action("BtnAlpha") && action("BtnAlpha")->isChecked())
        fitAlphaView();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing is always allowed, and takes the export window with it.
    if (exportWindow_)
        exportWindow_->hide();
    saveLayout();
    QMainWindow::closeEvent(event);
}

// ------------------------------------------------- menus before they open

void MainWindow::ExportSubmenuPopup()
{
    // Only the current texture's alpha may be saved under its name.
    action("BtnSaveAlpha")->setEnabled(action("BtnAlpha")->isChecked() && !queryTxd_.isEmpty() &&
                                       alphaViewShowsCurrent());
}

void MainWindow::ImportSubmenuPopup()
{
    // Needs the alpha view switched on and at least one texture listed. Computed when the menu
    // opens, so neither BtnAlphaClick nor a new listing has to keep it up to date.
    action("BtnImportAlpha")->setEnabled(action("BtnAlpha")->isChecked() && !queryTxd_.isEmpty());
    // The patcher may have written the file while the editor kept it open.
    updateUndoItem();
}

void MainWindow::PopUpDirPopup()
{
    if (rxm_.isEmpty())
        return;
    // The caption names the current entry, so it is set each time the menu is about to show.
    action("BtnExportSingle")->setText("Extract " + menuText(rxm_.text(ResourceField::Name)));
    action("BtnExtractTGA")->setEnabled(!queryTxd_.isEmpty());
}

// ------------------------------------------------------ export commands

void MainWindow::BtnSaveTGAClick()
{
    if (!hasCurrentTexture())
        return;
    const TextureEntry texture = textureEntryAt(queryTxd_, queryTxd_.current());
    FileRequest request;
    request.title = "Save Texture";
    request.filter = "Targa Image (*.tga)";
    request.defaultSuffix = "tga";
    request.proposedPath = latin1(proposeTextureFileName(texture.name));
    request.confirmOverwrite = false;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    HourglassCursor hourglass;
    SaveTGA(DataFile, texture, pathOf(*chosen));
}

void MainWindow::BtnSaveAlphaClick()
{
    // The proposed name comes from the current texture and the pixels from the view, so the two
    // must belong together. The menu applies the same test when it opens; here it holds for the
    // moment the command runs.
    if (!alphaViewShowsCurrent())
        return;
    const TextureEntry texture = currentTexture();
    FileRequest request;
    request.title = "Save Alpha-Channel";
    request.filter = "Targa Images (*.tga)";
    request.defaultSuffix = "tga";
    request.proposedPath = latin1(proposeAlphaFileName(texture.desc, texture.name));
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    // Made from the picture the view holds, not from a second reading of the data file. The grey
    // version goes back into the view before it is saved, so the view shows what is written, and
    // it stays there even if saving throws.
    const DecodedImage grey = greyPicture(alphaView_->picture());
    alphaView_->setPicture(grey);
    savePictureByExtension(grey, alphaTargetFor(pathOf(*chosen)), DataFile);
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
    request.proposedPath = latin1(entry.name);
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    HourglassCursor hourglass;
    extractEntry(DataFile, entry, pathOf(*chosen));
}

// Returns nothing when the user cancels the chooser or declines to create the folder, and the
// callers then stop without writing. A folder that cannot be created is raised as an Error.
std::optional<std::filesystem::path> MainWindow::chooseExportFolder()
{
    // An empty start opens the chooser where the user last chose a folder.
    const std::optional<QString> chosen = userDialogs().chooseFolder(this, "Select folder", QString());
    if (!chosen)
        return std::nullopt;
    const std::filesystem::path folder = pathOf(*chosen);
    // With an error code, the test for a folder answers false for a missing path and does not
    // throw. create_directories sets the same variable afresh, so an error left by the test is not
    // taken for a failure to create.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    if (!userDialogs().confirm(this, "The specified directory does not exist. Create it?"))
        return std::nullopt;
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
    // This line break and the one in front of the first note leave an empty line between the two
    // parts: with two notes the message reads notice, blank line, note, note.
    if (!notes.empty())
        notice += "\n";
    for (const std::string& note : notes)
        notice += "\n" + latin1(note);
    userDialogs().message(this, notice);
}

void MainWindow::BtnMassExportClick()
{
    if (rxm_.isEmpty())
        return;
    ResourceChooserDialog chooser(this);
    const int rememberedPos = rxm_.integer(ResourceField::Pos);
    TableSuspend suspended(rxm_);
    LockGuard dirLock(DirLock);
    // Declared after the suspension and the lock, so it runs before they end. The return to the
    // remembered entry thus happens on each return below and on an exception, and under DirLock it
    // does not list the textures again.
    AtScopeEnd backToEntry([&] { rxm_.locate(ResourceField::Pos, std::to_string(rememberedPos)); });

    for (int row = 0; row < rxm_.count(); ++row)
        chooser.availableList()->addItem(latin1(rxm_.text(row, ResourceField::Name)));
    const int result = userDialogs().execDialog(chooser);
    if (chooser.chosenList()->count() == 0 || result != QDialog::Accepted)
        return;
    const std::optional<std::filesystem::path> folder = chooseExportFolder();
    if (!folder)
        return;
    std::vector<std::string> items;
    // Turns the item texts back into the bytes latin1 made them from, so the names equal those in
    // the table again.
    for (const QString& item : chooser.chosenItems())
        items.push_back(item.toLatin1().toStdString());
    size_t written = 0;
    CommandProgress progress(this, "Mass Extract TXDs", items.size());
    {
        HourglassCursor hourglass;
        // The extraction reports through the step callback. The same progress object afterwards
        // knows how many items were done and whether the user stopped, which reportFilesWritten
        // puts into its notice.
        written = extractEntries(DataFile, rxm_, items, *folder, progress.step());
    }
    reportFilesWritten(written, progress, *folder);
}

void MainWindow::BtnExtractTGAClick()
{
    if (rxm_.isEmpty() || queryTxd_.isEmpty())
        return;
    const int rememberedPos = queryTxd_.integer(TextureField::Pos);
    TableSuspend suspended(queryTxd_);
    LockGuard dirLock(DirLock);
    LockGuard textureLock(TXDLock);
    // Runs before the locks and the suspension end, so neither the walk over the rows nor the
    // return to the remembered texture builds a preview.
    AtScopeEnd backToTexture(
        [&] { queryTxd_.locate(TextureField::Pos, std::to_string(rememberedPos)); });
    queryTxd_.first();
    // Textures without a picture are named, and the user decides, before
    // a folder is chosen or anything is written.
    const TextureExportPlan plan = planTextureExport(DataFile, texturesInTableOrder(queryTxd_));
    if (!plan.leftOut.empty()) {
        QString reasons;
        for (const LeftOutTexture& left : plan.leftOut)
            reasons += "\n" + latin1(left.reason);
        if (plan.exported.empty()) {
            userDialogs().message(this, "None of the textures can be exported:" + reasons);
            return;
        }
        // With one texture left the question ends in "the other texture?", with three in "the
        // other 3 textures?". Zero cannot occur here, since an empty plan has returned above.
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
    CommandProgress progress(this, "Export all textures", plan.exported.size());
    {
        HourglassCursor hourglass;
        written = exportAllTextures(DataFile, plan.exported, *folder, progress.step());
    }
    reportFilesWritten(written, progress, *folder, plan.renamed);
}

// ------------------------------------------------------ import commands

void MainWindow::importIntoCurrentTexture(bool withAlpha, const std::optional<std::filesystem::path>& picture)
{
    // The two import items and a picture dropped on the preview all end here. A given picture
    // replaces the file dialog for the colour picture; the preview that asks for confirmation
    // still comes.
    if (!hasCurrentTexture() || rxm_.current() < 0)
        return;
    // A write that failed half way still left an edit to take back.
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    // False means that the texture was refused, the user backed out or nothing was written, so the
    // preview can stay. After a write the row is still the same one and no row change will come,
    // so the handler is called directly.
    if (runImportCommand(this, DataFile, resourceEntryAt(rxm_, rxm_.current()),
                         textureEntryAt(queryTxd_, queryTxd_.current()), withAlpha, picture))
        QueryTXDAfterScroll();
}

void MainWindow::BtnImportClick() { importIntoCurrentTexture(false); }

void MainWindow::BtnImportAlphaClick() { importIntoCurrentTexture(true); }

// Offers undo when the journal of the open file has a newest edit. It also runs from scope-end
// actions, possibly while another error is on its way out, so the Error of an unreadable journal
// must not leave it.
void MainWindow::updateUndoItem()
{
    bool undoable = false;
    if (!DataFile.empty()) {
        try {
            undoable = newestEdit(DataFile).has_value();
        } catch (const Error&) {
            // An unreadable journal offers nothing; undo would refuse it anyway.
        }
    }
    action("BtnUndoImport")->setEnabled(undoable);
}

void MainWindow::BtnUndoImportClick()
{
    AtScopeEnd offerUndo([this] { updateUndoItem(); });
    // Read again here, because the item was enabled from an earlier look at the journal, which may
    // have changed since.
    const std::optional<JournalEdit> edit = DataFile.empty() ? std::nullopt : newestEdit(DataFile);
    if (!edit)
        return;
    if (!userDialogs().confirm(this, latin1(undoQuestion(*edit))))
        return;
    {
        // The edit the user agreed to, not whatever another program may
        // have added to the journal while the question was open.
        HourglassCursor hourglass;
        undoNewestEdit(DataFile, edit->label);
    }
    reloadTextures();
}

// Lists the current entry's textures again after an undo and goes back to the texture shown
// before, which is found by its Pos. When no row has that Pos any more, the selection the listing
// made stays.
void MainWindow::reloadTextures()
{
    if (rxm_.current() < 0)
        return;
    const std::optional<int32_t> shownPos =
        hasCurrentTexture() ? std::optional<int32_t>(queryTxd_.integer(TextureField::Pos)) : std::nullopt;
    // Held until the method ends, so that the views take the new rows and the final selection
    // together.
    TableSuspend textureViews(queryTxd_);
    RxMAfterScroll();
    if (!shownPos || queryTxd_.isEmpty())
        return;
    int row = -1;
    for (int r = 0; r < queryTxd_.count() && row < 0; ++r)
        if (queryTxd_.integer(r, TextureField::Pos) == *shownPos)
            row = r;
    // RxMAfterScroll has already shown the texture of the current row, so nothing is left to do
    // when that is the wanted one.
    if (row < 0 || row == queryTxd_.current())
        return;
    {
        // Shown once, below, not also by the move itself.
        LockGuard quiet(TXDLock);
        queryTxd_.setCurrent(row);
    }
    QueryTXDAfterScroll();
}

// ------------------------------------------------------------ export list

void MainWindow::BtnExportClick()
{
    if (!hasCurrentTexture() || rxm_.current() < 0)
        return;
    exportWindow_->addTexture(
        exportItemFor(DataFile, resourceEntryAt(rxm_, rxm_.current()), textureEntryAt(queryTxd_, queryTxd_.current())));
}

void MainWindow::BtnExportShowClick()
{
    // The item has turned its check mark already; the window follows it,
    // and its showing and hiding set the mark again to what it shows.
    exportWindow_->setVisible(action("BtnExportShow")->isChecked());
}

// Selects a texture by the names of its data file, dictionary and texture, and does nothing unless
// that file is the one open here. An unknown dictionary name leaves the selection alone. An
// unknown texture name still leaves the dictionary selected, with the texture its listing made
// current on show.
void MainWindow::jumpToTexture(const std::string& imgNameDir, const std::string& txdName,
                               const std::string& imageName)
{
    if (imgNameDir != DataFile.string())
        return;
    TableSuspend directoryViews(rxm_);
    TableSuspend textureViews(queryTxd_);
    LockGuard dirLock(DirLock);
    const int entry = findRowNoCase(rxm_, ResourceField::Name, txdName);
    if (entry < 0)
        return;
    rxm_.setCurrent(entry); // no listing while DirLock holds
    // Lifted by hand inside the guard's scope: RxMAfterScroll returns at once while DirLock is
    // set, and the texture search below needs the new listing. Both suspensions stay on until the
    // end.
    DirLock = false;
    RxMAfterScroll();
    const int texture = findRowNoCase(queryTxd_, TextureField::Name, imageName);
    if (texture < 0)
        return;
    {
        // Shown once, below, not also by the move itself.
        LockGuard quiet(TXDLock);
        queryTxd_.setCurrent(texture);
    }
    QueryTXDAfterScroll();
}

// ------------------------------------------------------- find and replace

// Rows passed by a scan are not listed (a pass over a whole archive would
// read every dictionary on the way); DirLock holds their row changes back,
// and only the row where the scan ends gets the row-change handling.

void MainWindow::BtnFindClick(bool ask)
{
    grid_->setFocus();
    if (rxm_.isEmpty())
        return;
    if (ask) {
        // A cancelled box keeps the text, and the search runs with it.
        const std::optional<QString> text = userDialogs().inputText(this, "Find", "String", latin1(FindText));
        if (text)
            FindText = text->toLatin1().toStdString();
    }
    if (FindText.empty())
        return;
    const int rememberedPos = rxm_.integer(ResourceField::Pos);
    // Lowered once before the loop, and each row's string is lowered the same way, so TREE also
    // finds tree.
    const std::string wanted = toLowerAscii(FindText);
    bool found = false;
    {
        TableSuspend suspended(rxm_);
        LockGuard dirLock(DirLock);
        // Starts behind the current entry, so repeating the search goes on to the next match. It
        // stops after the last row and does not wrap round: with ten rows counted from 0 and row 3
        // current, rows 4 to 9 are examined.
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

void MainWindow::BtnReplaceClick()
{
    grid_->setFocus();
    if (rxm_.isEmpty())
        return;
    std::string from, to;
    bool caseSensitive = false;
    {
        // The dialog lives in this block alone; its answers are copied out before it is destroyed
        // and the replacing starts.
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
        LockGuard dirLock(DirLock);
        rxm_.first();
        while (!rxm_.eof()) {
            const std::string& old = rxm_.text(rxm_.current(), ResourceField::String);
            std::string replaced = replaceAllOccurrences(old, from, to, caseSensitive);
            // Counts changed strings, not occurrences: replacing a with o in banana adds one. The
            // comparison comes before set stores the result, because old may refer to the stored
            // field itself.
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

// ------------------------------------------------------------------ keys

void MainWindow::GridKeyDown(DataGrid& grid, const QKeyEvent& key)
{
    DataGrid* which = &grid;
    {
        // For the directory grid, row changes are held back while the quick search is open, so the
        // dictionaries passed on the way are not read; the row it ends on is handled after the
        // block. The texture grid takes no lock, so its preview follows the row changes.
        std::optional<LockGuard> dirLock;
        if (which == grid_)
            dirLock.emplace(DirLock);
        quickSearch_->prepare(grid, key);
        userDialogs().execDialog(*quickSearch_);
    }
    if (which == grid_)
        RxMAfterScroll();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window sees every key before the focused control does: each key
    // pressed in this window reaches its platform window exactly once,
    // before Qt hands it to the focused control and, when that control
    // ignores it, on to the control's parents. Watching the widgets instead
    // would meet one key press at every step of that way.
    if (windowHandle() && windowHandle() != keyWindow_) {
        // A window can be shown many times and can be given a new platform window. Comparing the
        // handles installs the filter once for each platform window, and it is taken off the old
        // one here.
        if (keyWindow_)
            keyWindow_->removeEventFilter(this);
        keyWindow_ = windowHandle();
        keyWindow_->installEventFilter(this);
    }
}

void MainWindow::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F3:
        // With a text left from an earlier search, F3 goes straight to the next match. While there
        // is none it asks for one, as F4 does at every press.
        run([this] { BtnFindClick(FindText.empty()); });
        break;
    case Qt::Key_F4:
        run([this] { BtnFindClick(true); });
        break;
    case Qt::Key_F5:
        run([this] { BtnReplaceClick(); });
        break;
    default:
        break;
    }
}

// Key presses arrive from two sources: the platform window, for the function keys, and the two
// grids, for typed characters. One press can come through both, first by the platform window,
// where false lets it travel on, and then by the focused grid.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == keyWindow_) {
        // Handled here once; the key still goes on to the focused control.
        FormKeyDown(key->key());
        return false;
    }
    if (watched == grid_ || watched == gridTxd_) {
        auto* grid = static_cast<DataGrid*>(watched);
        const QString text = key->text();
        // Keys that produce no text, such as the arrows and F3, stay with the grid, and so does
        // Escape. An empty grid opens no quick search, as it has no row to find.
        if (grid->table().isEmpty() || text.isEmpty() || text == QString(QChar(0x1b)))
            return false;
        // The quick search receives the pressed key through prepare, and returning true keeps the
        // grid from acting on it as well.
        run([this, grid, key] { GridKeyDown(*grid, *key); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tr
