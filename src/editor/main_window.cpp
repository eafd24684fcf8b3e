#include "editor/main_window.h"

#include "editor/command_guards.h"
#include "editor/data_grid.h"
#include "editor/dual_list_dialog.h"
#include "editor/export_commands.h"
#include "editor/import_command.h"
#include "editor/quick_search_form.h"
#include "editor/resource_listing.h"
#include "editor/toolbar_pictures.h"
#include "editor/user_dialogs.h"
#include "formats/archive_directory.h"
#include "io/error.h"
#include "pixels/preview/preview_image.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

namespace tr {

namespace {

// Layout of the main window, in pixels.
constexpr int DockHeight = 26;
constexpr int DirectoryGridWidth = 265;
constexpr int PreviewPanelHeight = 151;
constexpr int AlphaViewStartWidth = 229;
constexpr int SplitterWidth = 2;
// The window's font: Arial, 8 point.
constexpr int FontPoints = 8;

const QString ImportAlphaStartCaption = "Import Texture + Alpha";

QString latin1(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

std::filesystem::path pathOf(const QString& chosen)
{
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

QString menuText(const std::string& text)
{
    // An "&" in an entry name is shown, not taken for a keyboard accelerator.
    return latin1(text).replace('&', "&&");
}

} // namespace

TForm1::TForm1(QWidget* parent)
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
    TXDSortField = std::string(DefaultTextureSortField);

    buildToolbar();
    buildLayout();
    quickSearch_ = new TSchnellsucheForm(this);

    rxm_.afterScroll = [this] { RxMAfterScroll(); };
    queryTxd_.afterScroll = [this] { QueryTXDAfterScroll(); };
    // The window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    rxm_.afterScroll = nullptr;
    queryTxd_.afterScroll = nullptr;
    // The grids listen to the tables, which go before the window's children.
    delete takeCentralWidget();
}

void TForm1::run(const std::function<void()>& command) { runCommand(this, command); }

QAction* TForm1::action(const char* name) const { return findChild<QAction*>(name); }

QAction* TForm1::makeAction(const char* name, const QString& text, int picture, void (TForm1::*handler)())
{
    auto* item = new QAction(toolbarPicture(Picture(picture)), text, this);
    item->setObjectName(name);
    item->setIconVisibleInMenu(true);
    if (handler)
        connect(item, &QAction::triggered, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    return item;
}

void TForm1::buildToolbar()
{
    toolbar_ = new QToolBar("GTX Toolbar", this);
    toolbar_->setObjectName("TBXToolbar1");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setMinimumHeight(DockHeight);
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    QAction* exit = makeAction("TBXItem1", "Exit", 0, nullptr);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QAction* open = makeAction("BtnOpen", "Open", 11, &TForm1::BtnOpenClick);
    toolbar_->addAction(exit);
    toolbar_->addAction(open);

    auto* exportMenu = new QMenu(this);
    exportMenu->setObjectName("TBXSubmenuItem1Menu");
    QAction* saveTga = makeAction("BtnSaveTGA", "Save Texture", 7, &TForm1::BtnSaveTGAClick);
    QAction* saveAlpha = makeAction("BtnSaveAlpha", "Save Alpha-Channel", 7, &TForm1::BtnSaveAlphaClick);
    QAction* massExport1 = makeAction("BtnMassExport1", "Mass Extract TXDs", 7, &TForm1::BtnMassExportClick);
    saveTga->setEnabled(false);
    saveAlpha->setEnabled(false);
    massExport1->setEnabled(false);
    exportMenu->addActions({saveTga, saveAlpha, massExport1});
    connect(exportMenu, &QMenu::aboutToShow, this, [this] { run([this] { TBXSubmenuItem1Popup(); }); });
    exportButton_ = new QToolButton(this);
    exportButton_->setObjectName("TBXSubmenuItem1");
    exportButton_->setIcon(toolbarPicture(Picture::Floppy));
    exportButton_->setMenu(exportMenu);
    exportButton_->setPopupMode(QToolButton::InstantPopup);
    toolbar_->addWidget(exportButton_);

    // Find and Replace are reached only by their keys.
    QAction* find = makeAction("BtnFind", "Find (F3/F4)", 3, nullptr);
    find->setIcon(findPicture());
    connect(find, &QAction::triggered, this, [this] { run([this] { BtnFindClick(true); }); });
    QAction* replace = makeAction("BtnReplace", "Replace (F5)", 3, &TForm1::BtnReplaceClick);
    for (QAction* hidden : {find, replace}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
        toolbar_->addAction(hidden);
    }
    toolbar_->addSeparator();
    toolbar_->addSeparator();

    QAction* zoom = makeAction("BtnZoom", "Fit Height", 8, &TForm1::BtnZoomClick);
    QAction* alpha = makeAction("BtnAlpha", "Show alpha", 8, &TForm1::BtnAlphaClick);
    for (QAction* toggle : {zoom, alpha}) {
        toggle->setCheckable(true);
        toolbar_->addAction(toggle);
        static_cast<QToolButton*>(toolbar_->widgetForAction(toggle))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    toolbar_->addSeparator();

    auto* importMenu = new QMenu(this);
    importMenu->setObjectName("TBXSubmenuItem2Menu");
    QAction* import = makeAction("BtnImport", "Import Texture", 11, &TForm1::BtnImportClick);
    QAction* importAlpha = makeAction("BtnImportAlpha", ImportAlphaStartCaption, 11, &TForm1::BtnImportAlphaClick);
    import->setEnabled(false);
    importAlpha->setEnabled(false);
    importMenu->addActions({import, importAlpha});
    connect(importMenu, &QMenu::aboutToShow, this, [this] { run([this] { TBXSubmenuItem2Popup(); }); });
    importButton_ = new QToolButton(this);
    importButton_->setObjectName("TBXSubmenuItem2");
    importButton_->setText("Import");
    importButton_->setIcon(toolbarPicture(Picture::ArrowForward));
    importButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    importButton_->setMenu(importMenu);
    importButton_->setPopupMode(QToolButton::InstantPopup);
    toolbar_->addWidget(importButton_);

    QAction* addExport = makeAction("BtnExport", "Add to export list", 4, &TForm1::BtnExportClick);
    addExport->setEnabled(false);
    QAction* showExport = makeAction("BtnExportShow", "Show export window", 4, &TForm1::BtnExportShowClick);
    showExport->setCheckable(true);
    for (QAction* item : {addExport, showExport}) {
        toolbar_->addAction(item);
        static_cast<QToolButton*>(toolbar_->widgetForAction(item))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

    popUpDir_ = new QMenu(this);
    popUpDir_->setObjectName("PopUpDir");
    QAction* sortExt = makeAction("BtnSortExt", "Sort on extension", 13, &TForm1::BtnSortExtClick);
    QAction* extract = makeAction("BtnExportSingle", "Extract", 7, &TForm1::BtnExportSingleClick);
    QAction* massExport = makeAction("BtnMassExport", "Mass Extract TXDs", 7, &TForm1::BtnMassExportClick);
    QAction* extractTga = makeAction("BtnExtractTGA", "Export all textures", 7, &TForm1::BtnExtractTGAClick);
    for (QAction* item : {sortExt, extract, massExport, extractTga}) {
        item->setEnabled(false);
        popUpDir_->addAction(item);
    }
    connect(popUpDir_, &QMenu::aboutToShow, this, [this] { run([this] { PopUpDirPopup(); }); });
}

void TForm1::buildLayout()
{
    grid_ = new DataGrid(rxm_, {{"Name", "Name", 79}, {"FPos", "FPos", 64}, {"Size", "Size", 64}});
    grid_->setObjectName("Grid");
    gridTxd_ = new DataGrid(queryTxd_, {{"Pos", "Pos", 25},
                                        {"Name", "Name", 89},
                                        {"Size", "Size", 63},
                                        {"Type", "Type", 59},
                                        {"Dimensions", "Dimensions", 78},
                                        {"Desc", "Desc", 72}});
    gridTxd_->setObjectName("GridTXD");
    for (DataGrid* grid : {grid_, gridTxd_}) {
        grid->runner = [this](const std::function<void()>& step) { run(step); };
    }
    connect(grid_, &DataGrid::titleClicked, this, [this](int column) { run([=, this] { GridTitleBtnClick(column); }); });
    connect(gridTxd_, &DataGrid::titleClicked, this,
            [this](int column) { run([=, this] { GridTXDTitleBtnClick(column); }); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popUpDir_->popup(grid_->viewport()->mapToGlobal(at)); });

    panel2_ = new QWidget;
    panel2_->setObjectName("Panel2");
    auto* previews = new QHBoxLayout(panel2_);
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

    splitter1_ = new QSplitter(Qt::Vertical);
    splitter1_->setObjectName("Splitter1");
    splitter1_->addWidget(gridTxd_);
    splitter1_->addWidget(panel2_);
    splitter1_->setStretchFactor(0, 1);
    splitter1_->setStretchFactor(1, 0);
    splitter1_->setHandleWidth(SplitterWidth);
    splitter1_->setChildrenCollapsible(false);

    splitter2_ = new QSplitter(Qt::Horizontal);
    splitter2_->setObjectName("Splitter2");
    splitter2_->addWidget(grid_);
    splitter2_->addWidget(splitter1_);
    splitter2_->setStretchFactor(0, 0);
    splitter2_->setStretchFactor(1, 1);
    splitter2_->setHandleWidth(SplitterWidth);
    splitter2_->setChildrenCollapsible(false);
    setCentralWidget(splitter2_);

    const int rightWidth = StartWidth - DirectoryGridWidth - SplitterWidth;
    splitter2_->setSizes({DirectoryGridWidth, rightWidth});
    const int upperHeight = StartHeight - DockHeight - PreviewPanelHeight - SplitterWidth;
    splitter1_->setSizes({upperHeight, PreviewPanelHeight});
}

// ---------------------------------------------------------------- Open

void TForm1::BtnOpenClick()
{
    FileRequest request;
    request.title = "Open";
    request.filter = "GTA3 Resources (*.dir *.txd)";
    const std::optional<QString> chosen = userDialogs().openFile(this, request);
    if (!chosen)
        return;
    openPath(pathOf(*chosen));
}

void TForm1::openPath(const std::filesystem::path& chosen)
{
    rxm_.clear();
    queryTxd_.clear();
    colourView_->clear();
    {
        TableSuspend suspended(rxm_);
        LockGuard dirLock(DirLock);
        DataFile = dataFileFor(chosen);
        HourglassCursor hourglass;
        openResource(chosen, rxm_);
    }
    grid_->setFocus();
    RxMAfterScroll();
    const bool hasRows = !rxm_.isEmpty();
    for (const char* name : {"BtnMassExport1", "BtnExportSingle", "BtnMassExport", "BtnSortExt"})
        action(name)->setEnabled(hasRows);
}

// ------------------------------------------------------ selection changes

void TForm1::setTextureItemsEnabled(bool enabled)
{
    for (const char* name : {"BtnSaveTGA", "BtnImport", "BtnExport"})
        action(name)->setEnabled(enabled);
}

void TForm1::RxMAfterScroll()
{
    if (DirLock)
        return;
    {
        // Emptying the list is no change of texture: the import-alpha
        // caption keeps the text of the texture shown last.
        LockGuard textureLock(TXDLock);
        queryTxd_.clear();
    }
    const std::string name = rxm_.current() >= 0 ? rxm_.text("Name") : std::string();
    if (!isTextureDictionaryName(name)) {
        setTextureItemsEnabled(false);
        action("BtnSaveAlpha")->setEnabled(false);
        action("BtnImportAlpha")->setEnabled(false);
        colourView_->clear();
        return;
    }
    {
        LockGuard textureLock(TXDLock);
        AtScopeEnd itemsFollowRows([this] { setTextureItemsEnabled(!queryTxd_.isEmpty()); });
        HourglassCursor hourglass;
        TableSuspend suspended(queryTxd_);
        listTextures(DataFile, resourceEntryAt(rxm_, rxm_.current()), queryTxd_, TXDSortField);
    }
    if (queryTxd_.isEmpty()) {
        colourView_->clear();
        return;
    }
    ShowPic();
}

void TForm1::QueryTXDAfterScroll()
{
    if (TXDLock || !hasCurrentTexture())
        return;
    const bool paletted = queryTxd_.integer("Bits") == 8;
    action("BtnImportAlpha")->setText(paletted ? "Import Texture+Alpha" : "Import Alpha");
    ShowPic();
}

void TForm1::ShowPic()
{
    if (!hasCurrentTexture())
        return;
    {
        HourglassCursor hourglass;
        colourView_->loadTga(BuildColourImage(DataFile, textureEntryAt(queryTxd_, queryTxd_.current())));
    }
    if (action("BtnAlpha")->isChecked())
        ShowAlpha();
}

void TForm1::ShowAlpha()
{
    if (!hasCurrentTexture())
        return;
    HourglassCursor hourglass;
    alphaView_->loadTga(BuildAlphaImage(DataFile, textureEntryAt(queryTxd_, queryTxd_.current())));
}

// -------------------------------------------------------------- sorting

void TForm1::GridTitleBtnClick(int column)
{
    const std::string& field = rxm_.fields()[size_t(grid_->recordModel()->fieldOfColumn(column))].name;
    rxm_.sort(field + ";Pos");
}

void TForm1::BtnSortExtClick() { rxm_.sort(DirectoryExtensionOrder); }

void TForm1::GridTXDTitleBtnClick(int column)
{
    TXDSortField = queryTxd_.fields()[size_t(gridTxd_->recordModel()->fieldOfColumn(column))].name;
    queryTxd_.sort(TXDSortField);
}

// ------------------------------------------------------------ the views

void TForm1::BtnZoomClick()
{
    const bool fit = action("BtnZoom")->isChecked();
    colourView_->setFitHeight(fit);
    alphaView_->setFitHeight(fit);
}

void TForm1::fitAlphaView() { alphaView_->setFixedWidth(panel2_->width() / 2); }

void TForm1::BtnAlphaClick()
{
    const bool shown = action("BtnAlpha")->isChecked();
    alphaView_->setVisible(shown);
    fitAlphaView();
    if (shown)
        ShowAlpha();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (action("BtnAlpha") && action("BtnAlpha")->isChecked())
        fitAlphaView();
}

// ------------------------------------------------- menus before they open

void TForm1::TBXSubmenuItem1Popup()
{
    action("BtnSaveAlpha")->setEnabled(action("BtnAlpha")->isChecked() && !queryTxd_.isEmpty());
}

void TForm1::TBXSubmenuItem2Popup()
{
    action("BtnImportAlpha")->setEnabled(action("BtnAlpha")->isChecked() && !queryTxd_.isEmpty());
}

void TForm1::PopUpDirPopup()
{
    if (rxm_.isEmpty())
        return;
    action("BtnExportSingle")->setText("Extract " + menuText(rxm_.text("Name")));
    action("BtnExtractTGA")->setEnabled(!queryTxd_.isEmpty());
}

// ------------------------------------------------------ export commands

void TForm1::BtnSaveTGAClick()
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

void TForm1::BtnSaveAlphaClick()
{
    if (!hasCurrentTexture())
        return;
    const TextureEntry texture = textureEntryAt(queryTxd_, queryTxd_.current());
    FileRequest request;
    request.title = "Save Alpha-Channel";
    request.filter = "Targa Images (*.tga)";
    request.defaultSuffix = "tga";
    request.proposedPath = latin1(proposeAlphaFileName(texture.desc, texture.name));
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = userDialogs().saveFile(this, request);
    if (!chosen)
        return;
    if (!alphaView_->hasPicture())
        throw Error("The alpha view shows no picture to save");
    const DecodedImage grey = greyPicture(alphaView_->picture());
    alphaView_->setPicture(grey);
    savePictureByExtension(grey, alphaTargetFor(pathOf(*chosen)));
}

void TForm1::BtnExportSingleClick()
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

std::optional<std::filesystem::path> TForm1::chooseExportFolder()
{
    const std::optional<QString> chosen = userDialogs().chooseFolder(this, "Select folder", QDir::currentPath());
    if (!chosen)
        return std::nullopt;
    const std::filesystem::path folder = pathOf(*chosen);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return folder;
    if (!userDialogs().confirm(this, "The folder " + *chosen + " does not exist. Create it?"))
        return std::nullopt;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw Error("Cannot create folder " + folder.string());
    return folder;
}

void TForm1::BtnMassExportClick()
{
    if (rxm_.isEmpty())
        return;
    TDualListDlg chooser(this);
    const int rememberedPos = rxm_.integer("Pos");
    TableSuspend suspended(rxm_);
    LockGuard dirLock(DirLock);
    AtScopeEnd backToEntry([&] { rxm_.locate(rxm_.fieldIndex("Pos"), std::to_string(rememberedPos)); });

    const int nameField = rxm_.fieldIndex("Name");
    for (int row = 0; row < rxm_.count(); ++row)
        chooser.SrcList()->addItem(latin1(rxm_.text(row, nameField)));
    const int result = userDialogs().execDialog(chooser);
    if (chooser.DstList()->count() == 0 || result != QDialog::Accepted)
        return;
    const std::optional<std::filesystem::path> folder = chooseExportFolder();
    if (!folder)
        return;
    std::vector<std::string> items;
    for (const QString& item : chooser.chosenItems())
        items.push_back(item.toLatin1().toStdString());
    HourglassCursor hourglass;
    extractEntries(DataFile, rxm_, items, *folder);
}

void TForm1::BtnExtractTGAClick()
{
    if (rxm_.isEmpty() || queryTxd_.isEmpty())
        return;
    const int rememberedPos = queryTxd_.integer("Pos");
    TableSuspend suspended(queryTxd_);
    LockGuard dirLock(DirLock);
    LockGuard textureLock(TXDLock);
    AtScopeEnd backToTexture(
        [&] { queryTxd_.locate(queryTxd_.fieldIndex("Pos"), std::to_string(rememberedPos)); });
    queryTxd_.first();
    const std::optional<std::filesystem::path> folder = chooseExportFolder();
    if (!folder)
        return;
    HourglassCursor hourglass;
    exportAllTextures(DataFile, texturesInTableOrder(queryTxd_), *folder);
}

// ------------------------------------------------------ import commands

void TForm1::BtnImportClick()
{
    if (hasCurrentTexture() && runImportCommand(this, DataFile, textureEntryAt(queryTxd_, queryTxd_.current()), false))
        QueryTXDAfterScroll();
}

void TForm1::BtnImportAlphaClick()
{
    if (hasCurrentTexture() && runImportCommand(this, DataFile, textureEntryAt(queryTxd_, queryTxd_.current()), true))
        QueryTXDAfterScroll();
}

// ------------------------------------------------- export list (to come)

void TForm1::BtnExportClick()
{
    // LATER: the export list window adds the current texture here.
}

void TForm1::BtnExportShowClick()
{
    // LATER: shows or hides the export list window; until it exists the
    // check mark keeps mirroring a window that is not shown.
    action("BtnExportShow")->setChecked(false);
}

// ------------------------------------------------------- find and replace

void TForm1::BtnFindClick(bool ask)
{
    grid_->setFocus();
    if (rxm_.isEmpty())
        return;
    if (ask) {
        const std::optional<QString> text = userDialogs().inputText(this, "Find", "String", latin1(FindText));
        if (text)
            FindText = text->toLatin1().toStdString();
    }
    if (FindText.empty())
        return;
    const int rememberedPos = rxm_.integer("Pos");
    const std::string wanted = toLowerAscii(FindText);
    const int stringField = rxm_.fieldIndex("String");
    TableSuspend suspended(rxm_);
    rxm_.next();
    while (!rxm_.eof()) {
        if (toLowerAscii(rxm_.text(rxm_.current(), stringField)).find(wanted) != std::string::npos)
            return;
        rxm_.next();
    }
    rxm_.locate(rxm_.fieldIndex("Pos"), std::to_string(rememberedPos));
}

void TForm1::BtnReplaceClick()
{
    // LATER: the replace dialog (TFormReplace) and the rewrite of String.
    grid_->setFocus();
}

// ------------------------------------------------------------------ keys

void TForm1::GridKeyDown(DataGrid& grid, const QKeyEvent& key)
{
    DataGrid* which = &grid;
    {
        std::optional<LockGuard> dirLock;
        if (which == grid_)
            dirLock.emplace(DirLock);
        quickSearch_->prepare(grid, key);
        userDialogs().execDialog(*quickSearch_);
    }
    if (which == grid_)
        RxMAfterScroll();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);

    // A key ignored by the focused control travels on to its parents; it
    // is handled once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    const QWidget* start = focus && focus->window() == this ? focus : this;
    if (widget == start) {
        // The three keys are seen here first and still reach the control.
        switch (key->key()) {
        case Qt::Key_F3:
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

    if (watched == grid_ || watched == gridTxd_) {
        auto* grid = static_cast<DataGrid*>(watched);
        const QString text = key->text();
        if (grid->table().isEmpty() || text.isEmpty() || text == QString(QChar(0x1b)))
            return false;
        run([this, grid, key] { GridKeyDown(*grid, *key); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tr
