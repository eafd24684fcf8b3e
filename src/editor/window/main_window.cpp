// The main window itself: its layout and remembered layout, what follows a
// change of selection, the views and the keys it handles. Its commands are
// in main_window_files (Open, drops), main_window_export, main_window_import
// and main_window_search.
#include "editor/window/main_window.h"
#include "editor/window/main_window_text.h"

#include "desktop/command_guards.h"
#include "desktop/user_dialogs.h"
#include "desktop/window_place.h"
#include "editor/window/data_grid.h"
#include "editor/window/export_list_window.h"
#include "editor/window/import_preview_dialog.h"
#include "editor/window/quick_search_popup.h"
#include "editor/window/texture_thumbnails.h"
#include "editor/core/resource_listing.h"
#include "editor/core/texture_kind.h"
#include "formats/archive_directory.h"
#include "formats/game_version.h"
#include "io/error.h"
#include "io/text.h"
#include "io/file_lock.h"
#include "pixels/preview/preview_image.h"

#include <QAction>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace tr {

namespace {

// Layout of the main window, in pixels.
constexpr int DirectoryGridWidth = 265;
constexpr int PreviewPanelHeight = 151;
constexpr int AlphaViewStartWidth = 229;
constexpr int SplitterWidth = 2;

RecordTableModel::Column column(FieldId field, int width)
{
    const QString name = QString::fromLatin1(field.name.data(), qsizetype(field.name.size()));
    return {name, name, width};
}

// Where the window keeps its layout among the user's settings.
const char* const GeometryKey = "MainWindow/geometry";
const char* const DirectorySplitterKey = "MainWindow/directorySplitter";
const char* const TextureSplitterKey = "MainWindow/textureSplitter";
const char* const ShowAlphaKey = "MainWindow/showAlpha";
const char* const FitHeightKey = "MainWindow/fitHeight";
const char* const CombinedKey = "MainWindow/combined";
const char* const ThumbnailsKey = "MainWindow/thumbnails";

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
    // The desktop's own font, so the window reads as every other one does.
    setMinimumSize(StartWidth, StartHeight);
    resize(StartWidth, StartHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        resize(std::max(StartWidth, int(room.width() * StartShare)), std::max(StartHeight, int(room.height() * StartShare)));
        move(room.center() - rect().center());
    }

    // FormCreate
    findText_.clear();
    txdSortField_ = std::string(DefaultTextureSortField);

    menus_ = buildMainMenus(*this);
    menuBar_ = buildMenuBar(*this, menus_);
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

    textureSortColumn_ = gridTxd_->recordModel()->columnOfField(queryTxd_.fieldIndex(txdSortField_));
    gridTxd_->showSortMarker(textureSortColumn_, false);

    rxm_.afterScroll = [this] { RxMAfterScroll(); };
    queryTxd_.afterScroll = [this] { QueryTXDAfterScroll(); };
    // A character typed in a grid opens the quick search.
    grid_->installEventFilter(this);
    gridTxd_->installEventFilter(this);
}

QString MainWindow::captionFor(const std::filesystem::path& file)
{
    if (file.empty())
        return Caption;
    return shownPath(file.filename()) + " - " + QString(Caption).trimmed();
}

MainWindow::~MainWindow()
{
    rxm_.afterScroll = nullptr;
    queryTxd_.afterScroll = nullptr;
    // The export window reaches into this one; it goes while all is here.
    delete exportWindow_;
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

void MainWindow::setExportWindowShown(bool shown) { action("BtnExportShow")->setChecked(shown); }

void MainWindow::connectCommands()
{
    using Handler = void (MainWindow::*)();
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
        {"BtnImportFolder", &MainWindow::importFolder},
        {"BtnAddEdits", &MainWindow::addEditsToExportList},
        {"BtnExport", &MainWindow::BtnExportClick},
        {"BtnExportShow", &MainWindow::BtnExportShowClick},
        {"BtnSortExt", &MainWindow::BtnSortExtClick},
        {"BtnExportSingle", &MainWindow::BtnExportSingleClick},
        {"BtnMassExport", &MainWindow::BtnMassExportClick},
        {"BtnExtractTGA", &MainWindow::BtnExtractTGAClick},
        {"BtnExtractPNG", &MainWindow::exportAllAsPng},
    };
    for (const auto& [name, command] : commands)
        connect(action(name), &QAction::triggered, this,
                [this, handler = command] { run([this, handler] { (this->*handler)(); }); });
    connect(action("TBXItem1"), &QAction::triggered, this, &QWidget::close);
    connect(action("BtnSaveSelected"), &QAction::triggered, this, [this] { run([this] { saveSelectedTextures(); }); });
    connect(action("BtnFind"), &QAction::triggered, this, [this] { run([this] { BtnFindClick(true); }); });
    connect(action("BtnFindTexture"), &QAction::triggered, this, [this] { run([this] { findTexture(); }); });
    connect(action("MenuFind"), &QAction::triggered, this, [this] { run([this] { BtnFindClick(true); }); });
    connect(action("MenuFindNext"), &QAction::triggered, this,
            [this] { run([this] { BtnFindClick(findText_.empty()); }); });
    connect(action("MenuReplace"), &QAction::triggered, this, [this] { run([this] { BtnReplaceClick(); }); });
    connect(action("BtnAddTexture"), &QAction::triggered, this, [this] { run([this] { addTexture(); }); });
    connect(action("BtnRemoveTexture"), &QAction::triggered, this, [this] { run([this] { removeTexture(); }); });
    connect(action("BtnRenameTexture"), &QAction::triggered, this, [this] { run([this] { renameTexture(); }); });
    connect(action("BtnCompactArchive"), &QAction::triggered, this, [this] { run([this] { compactOpenArchive(); }); });
    // The menu bar's items take the states the drop-downs give theirs
    // before they open.
    connect(menuBar_.file, &QMenu::aboutToShow, this, [this] {
        run([this] {
            ExportSubmenuPopup();
            PopUpDirPopup();
        });
    });
    for (QMenu* menu : {menuBar_.edit, menuBar_.texture})
        connect(menu, &QMenu::aboutToShow, this, [this] { run([this] { ImportSubmenuPopup(); }); });
    connect(menus_.exportMenu, &QMenu::aboutToShow, this, [this] { run([this] { ExportSubmenuPopup(); }); });
    connect(menus_.importMenu, &QMenu::aboutToShow, this, [this] { run([this] { ImportSubmenuPopup(); }); });
    connect(menus_.directoryMenu, &QMenu::aboutToShow, this, [this] { run([this] { PopUpDirPopup(); }); });
    connect(menus_.recentMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    connect(action("ViewCombined"), &QAction::toggled, colourView_, &ImageView::setCombined);
    connect(action("ViewThumbnails"), &QAction::toggled, thumbnails_, &TextureThumbnails::setShown);
    connect(action("ViewActualSize"), &QAction::triggered, this, [this] { zoomViews(1); });
    // Zoom steps double or halve, from what the colour view shows now.
    auto zoomStep = [this](int step) {
        const QRect shown = colourView_->pictureRect();
        const double now = colourView_->fitHeight() && colourView_->hasPicture() && colourView_->image().height() > 0
                               ? double(shown.height()) / colourView_->image().height()
                               : colourView_->zoom();
        zoomViews(step > 0 ? now * 2 : now / 2);
    };
    connect(action("ViewZoomIn"), &QAction::triggered, this, [zoomStep] { zoomStep(1); });
    connect(action("ViewZoomOut"), &QAction::triggered, this, [zoomStep] { zoomStep(-1); });
    for (ImageView* view : {colourView_, alphaView_})
        connect(view, &ImageView::wheelZoom, this, zoomStep);
    connect(levelBox_, &QSpinBox::valueChanged, this, [this] { run([this] { ShowPic(); }); });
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
    thumbnails_ = new TextureThumbnails(*gridTxd_, [this] { return dataFile_; }, gridTxd_);
    for (DataGrid* grid : {grid_, gridTxd_}) {
        grid->runner = [this](const std::function<void()>& step) { run(step); };
    }
    connect(grid_, &DataGrid::titleClicked, this, [this](int column) { run([=, this] { GridTitleBtnClick(column); }); });
    connect(gridTxd_, &DataGrid::titleClicked, this,
            [this](int column) { run([=, this] { GridTXDTitleBtnClick(column); }); });
    gridTxd_->allowSeveralRows();
    // The texture grid's own menu, on the row under the mouse: the
    // commands of the selected textures.
    textureMenu_ = new QMenu(this);
    textureMenu_->setObjectName("TextureGridMenu");
    auto* saveSelected = new QAction("&Save selected...", this);
    saveSelected->setObjectName("BtnSaveSelected");
    textureMenu_->addAction(saveSelected);
    textureMenu_->addSeparator();
    for (const char* name : {"BtnExport", "BtnImport", "BtnImportAlpha"})
        textureMenu_->addAction(action(name));
    textureMenu_->addSeparator();
    for (const char* name : {"BtnAddTexture", "BtnRemoveTexture", "BtnRenameTexture"})
        textureMenu_->addAction(action(name));
    gridTxd_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridTxd_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        run([this] { ImportSubmenuPopup(); });
        action("BtnSaveSelected")->setEnabled(hasCurrentTexture());
        textureMenu_->popup(gridTxd_->viewport()->mapToGlobal(at));
    });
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
    alphaView_->hide();
    previews->addWidget(colourView_, 1);
    previews->addWidget(alphaView_, 0);
    // Most textures of the games carry mip levels. The box that steps both
    // views through them sits on the toolbar beside the view choices, off
    // the picture, shown only for a texture of several levels.
    levelBox_ = new QSpinBox;
    levelBox_->setObjectName("LevelBox");
    levelBox_->setPrefix("Level ");
    levelBox_->setRange(0, 0);
    levelItem_ = toolbar()->insertWidget(action("BtnExport"), levelBox_);
    setLevelBoxShown(false);

    textureSplitter_ = new QSplitter(Qt::Vertical);
    textureSplitter_->setObjectName("Splitter1");
    textureSplitter_->addWidget(gridTxd_);
    textureSplitter_->addWidget(previewPanel_);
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

    gameVersion_ = new QLabel;
    gameVersion_->setObjectName("GameVersion");
    statusBar()->addWidget(gameVersion_);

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
    if (restoreGeometry(settings.value(GeometryKey).toByteArray()))
        keepInsideScreen(*this);
    directorySplitter_->restoreState(settings.value(DirectorySplitterKey).toByteArray());
    textureSplitter_->restoreState(settings.value(TextureSplitterKey).toByteArray());
    // The two view choices take effect as their items would; the alpha view
    // gets its width once the window has its size.
    const bool showAlpha = settings.value(ShowAlphaKey, false).toBool();
    action("BtnAlpha")->setChecked(showAlpha);
    alphaView_->setVisible(showAlpha);
    const bool fitHeight = settings.value(FitHeightKey, false).toBool();
    action("BtnZoom")->setChecked(fitHeight);
    colourView_->setFitHeight(fitHeight);
    alphaView_->setFitHeight(fitHeight);
    const bool combined = settings.value(CombinedKey, false).toBool();
    action(combined ? "ViewCombined" : "ViewColour")->setChecked(true);
    colourView_->setCombined(combined);
    const bool thumbnails = settings.value(ThumbnailsKey, false).toBool();
    action("ViewThumbnails")->setChecked(thumbnails);
    thumbnails_->setShown(thumbnails);
}

void MainWindow::saveLayout() const
{
    QSettings settings;
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(DirectorySplitterKey, directorySplitter_->saveState());
    settings.setValue(TextureSplitterKey, textureSplitter_->saveState());
    settings.setValue(ShowAlphaKey, action("BtnAlpha")->isChecked());
    settings.setValue(FitHeightKey, action("BtnZoom")->isChecked());
    settings.setValue(CombinedKey, action("ViewCombined")->isChecked());
    settings.setValue(ThumbnailsKey, action("ViewThumbnails")->isChecked());
}

// ------------------------------------------------------ selection changes

void MainWindow::showGameVersion()
{
    std::string text = archiveVersion_ != 0 ? archiveVersionText(archiveVersion_) : std::string();
    const std::string name = rxm_.current() >= 0 ? rxm_.text(ResourceField::Name) : std::string();
    if (isTextureDictionaryName(name)) {
        const std::string dictionary = dictionaryGameText(dataFile_, resourceEntryAt(rxm_, rxm_.current()));
        if (!dictionary.empty())
            text += (text.empty() ? "" : "; ") + dictionary;
    }
    gameVersion_->setText(latin1(text));
}

void MainWindow::setTextureItemsEnabled(bool enabled)
{
    for (const char* name : {"BtnSaveTGA", "BtnImport", "BtnExport"})
        action(name)->setEnabled(enabled);
}

void MainWindow::RxMAfterScroll()
{
    if (dirLock_)
        return;
    {
        // Emptying the list is no change of texture: the import-alpha
        // caption keeps the text of the texture shown last.
        LockGuard textureLock(txdLock_);
        queryTxd_.clear();
        thumbnails_->forget();
    }
    showGameVersion();
    listingFailure_.clear();
    statusBar()->clearMessage();
    const std::string name = rxm_.current() >= 0 ? rxm_.text(ResourceField::Name) : std::string();
    if (!isTextureDictionaryName(name)) {
        setTextureItemsEnabled(false);
        action("BtnSaveAlpha")->setEnabled(false);
        action("BtnImportAlpha")->setEnabled(false);
        colourView_->clear();
        return;
    }
    {
        LockGuard textureLock(txdLock_);
        AtScopeEnd itemsFollowRows([this] { setTextureItemsEnabled(!queryTxd_.isEmpty()); });
        // The rows read before a failure stay listed; the status bar says
        // what ended the list, the message box repeats it.
        AtScopeEnd sayWhatIsDamaged([this, name] { showDamage(name); });
        HourglassCursor hourglass;
        TableSuspend suspended(queryTxd_);
        const ReadLock reading(dataFile_); // never a list of a half-written edit
        try {
            listTextures(dataFile_, resourceEntryAt(rxm_, rxm_.current()), queryTxd_, txdSortField_);
        } catch (const Error& error) {
            listingFailure_ = error.what();
            throw;
        }
    }
    if (queryTxd_.isEmpty()) {
        colourView_->clear();
        return;
    }
    ShowPic();
}

void MainWindow::showDamage(const std::string& dictionary)
{
    std::string text = listingFailure_;
    int damaged = 0;
    std::string first;
    for (int row = 0; row < queryTxd_.count(); ++row) {
        const std::string& problem = queryTxd_.text(row, TextureField::Problem);
        if (problem.empty())
            continue;
        if (damaged++ == 0)
            first = queryTxd_.text(row, TextureField::Name) + ": " + problem;
    }
    if (damaged > 0) {
        std::string line = dictionary + ": texture " + first;
        if (damaged > 1)
            line += " (and " + std::to_string(damaged - 1) + " more damaged)";
        text = text.empty() ? line : text + "; " + line;
    }
    if (!text.empty())
        statusBar()->showMessage(latin1(text));
}

void MainWindow::QueryTXDAfterScroll()
{
    if (txdLock_ || !hasCurrentTexture())
        return;
    const bool paletted = queryTxd_.integer(TextureField::Bits) == 8;
    action("BtnImportAlpha")->setText(paletted ? "Import Texture+Alpha" : "Import Alpha");
    ShowPic();
}

TextureEntry MainWindow::currentTexture() const { return textureEntryAt(queryTxd_, queryTxd_.current()); }

std::string MainWindow::textureKey(const TextureEntry& texture) const
{
    return dataFile_.string() + '\n' + std::to_string(texture.fpos);
}

bool MainWindow::alphaViewShowsCurrent() const
{
    return hasCurrentTexture() && alphaView_->hasPicture() && alphaViewTexture_ == textureKey(currentTexture());
}

void MainWindow::ShowPic()
{
    if (!hasCurrentTexture())
        return;
    const TextureEntry texture = currentTexture();
    if (!isShownKind(texture)) {
        // Neither view keeps a picture of another texture; the colour view
        // says why there is none.
        clearViews();
        colourView_->showNotice(latin1(unshownKindNotice(dataFile_, texture)));
        return;
    }
    const int level = levelToShow(texture);
    {
        HourglassCursor hourglass;
        const ReadLock reading(dataFile_); // never the picture of a half-written edit
        colourView_->loadTga(BuildColourImage(dataFile_, texture, level));
    }
    if (action("BtnAlpha")->isChecked())
        ShowAlpha();
}

void MainWindow::clearViews()
{
    colourView_->clear();
    alphaView_->clear();
    alphaViewTexture_.clear();
    const QSignalBlocker quiet(levelBox_);
    levelBox_->setRange(0, 0);
    setLevelBoxShown(false);
    levelTexture_.clear();
}

int MainWindow::levelToShow(const TextureEntry& texture)
{
    const std::string key = textureKey(texture);
    if (key != levelTexture_) {
        // A new texture opens at its full size; the box says how many levels it has.
        const QSignalBlocker quiet(levelBox_);
        const int levels = std::max(1, texture.levels.value_or(1));
        levelBox_->setRange(0, levels - 1);
        levelBox_->setValue(0);
        setLevelBoxShown(levels > 1);
        levelBox_->setToolTip(QString("Mip level shown: 0 is the full size, each level half the one "
                                            "before; this texture has %1").arg(levels == 1 ? QString("one level")
                                                                                           : QString("%1 levels").arg(levels)));
        levelTexture_ = key;
    }
    return levelBox_->value();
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
    const ReadLock reading(dataFile_);
    alphaView_->loadTga(BuildAlphaImage(dataFile_, texture, levelToShow(texture)));
    alphaViewTexture_ = textureKey(texture);
}

// -------------------------------------------------------------- sorting

namespace {

// The sort keys a column's title click stands for: its field, except that
// the text "128x32" sorts by its numbers, width and then height.
std::string sortKeysFor(const std::string& field, bool descending)
{
    const std::string mark = descending ? std::string(1, DescendingMark) : std::string();
    if (equalsNoCase(field, TextureField::Dimensions.name))
        return mark + std::string(TextureField::Width.name) + ";" + mark + std::string(TextureField::Height.name);
    return mark + field;
}

// A second click on the column sorted last turns its order round.
bool nextDescending(int column, int& sortedColumn, bool& descending)
{
    descending = column == sortedColumn && !descending;
    sortedColumn = column;
    return descending;
}

} // namespace

void MainWindow::GridTitleBtnClick(int column)
{
    const std::string& field = rxm_.fields()[size_t(grid_->recordModel()->fieldOfColumn(column))].name;
    const bool down = nextDescending(column, directorySortColumn_, directorySortDescending_);
    rxm_.sort(sortKeysFor(field, down) + ";Pos");
    grid_->showSortMarker(column, down);
}

void MainWindow::rereadDirectory()
{
    if (chosenFile_.empty())
        return;
    const std::string entry = currentEntryName();
    TableSuspend suspended(rxm_);
    LockGuard dirLock(dirLock_);
    HourglassCursor hourglass;
    rxm_.clear();
    openResource(chosenFile_, rxm_);
    if (directorySortColumn_ >= 0) {
        const std::string& field = rxm_.fields()[size_t(grid_->recordModel()->fieldOfColumn(directorySortColumn_))].name;
        rxm_.sort(sortKeysFor(field, directorySortDescending_) + ";Pos");
    }
    for (int row = 0; row < rxm_.count(); ++row)
        if (equalsNoCase(rxm_.text(row, ResourceField::Name), entry)) {
            rxm_.setCurrent(row);
            break;
        }
}

std::string MainWindow::currentEntryName() const
{
    return rxm_.current() >= 0 ? rxm_.text(rxm_.current(), ResourceField::Name) : std::string();
}

void MainWindow::BtnSortExtClick()
{
    rxm_.sort(DirectoryExtensionOrder);
    directorySortColumn_ = -1;
    grid_->showSortMarker(-1, false);
}

void MainWindow::GridTXDTitleBtnClick(int column)
{
    const std::string& field = queryTxd_.fields()[size_t(gridTxd_->recordModel()->fieldOfColumn(column))].name;
    const bool down = nextDescending(column, textureSortColumn_, textureSortDescending_);
    txdSortField_ = sortKeysFor(field, down);
    queryTxd_.sort(textureSortOrder(txdSortField_));
    gridTxd_->showSortMarker(column, down);
}

// ------------------------------------------------------------ the views

void MainWindow::BtnZoomClick()
{
    const bool fit = action("BtnZoom")->isChecked();
    colourView_->setFitHeight(fit);
    alphaView_->setFitHeight(fit);
}

void MainWindow::setLevelBoxShown(bool shown)
{
    levelItem_->setVisible(shown);
    levelBox_->setVisible(shown);
}

void MainWindow::zoomViews(double zoom)
{
    action("BtnZoom")->setChecked(false);
    for (ImageView* view : {colourView_, alphaView_}) {
        view->setFitHeight(false);
        view->setZoom(zoom);
    }
}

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
    // Importing an alpha picture needs no view of the alpha.
    action("BtnImportAlpha")->setEnabled(!queryTxd_.isEmpty());
    action("BtnImportFolder")->setEnabled(!queryTxd_.isEmpty());
    action("BtnAddTexture")->setEnabled(isTextureDictionaryName(currentEntryName()));
    action("BtnRemoveTexture")->setEnabled(hasCurrentTexture());
    action("BtnRenameTexture")->setEnabled(hasCurrentTexture());
    // The patcher may have written the file while the editor kept it open.
    updateUndoItem();
}

void MainWindow::PopUpDirPopup()
{
    if (rxm_.isEmpty())
        return;
    action("BtnExportSingle")->setText("Extract " + menuText(rxm_.text(ResourceField::Name)));
    action("BtnExtractTGA")->setEnabled(!queryTxd_.isEmpty());
    action("BtnExtractPNG")->setEnabled(!queryTxd_.isEmpty());
    action("BtnCompactArchive")->setEnabled(archiveVersion_ != 0);
}

// ------------------------------------------------------------------ keys

void MainWindow::GridKeyDown(DataGrid& grid, const QKeyEvent& key)
{
    DataGrid* which = &grid;
    {
        std::optional<LockGuard> dirLock;
        if (which == grid_)
            dirLock.emplace(dirLock_);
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
        run([this] { BtnFindClick(findText_.empty()); });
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
        // Tab and Shift+Tab move the focus on, Escape stays the grid's.
        const bool focusKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (grid->table().isEmpty() || text.isEmpty() || text == QString(QChar(0x1b)) || focusKey)
            return false;
        run([this, grid, key] { GridKeyDown(*grid, *key); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tr
