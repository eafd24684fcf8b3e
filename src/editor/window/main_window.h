#pragma once
// The editor's main window (object name "TForm1"): the directory grid on the
// left, the texture grid and the two preview views on the right, a menu bar
// and a toolbar whose items it mirrors (see main_menu_bar). Each command's work lives in plain functions
// (resource_listing, export_commands, import_command); the window asks the
// user through userDialogs(), keeps the state between commands and runs
// every command inside runCommand, whose guards put the cursor, the locks
// and the table views back however the command ends.
#include "editor/window/image_view.h"
#include "editor/window/main_menu_bar.h"
#include "editor/window/main_toolbar.h"
#include "editor/core/texture_search.h"
#include "formats/texture_entry.h"
#include "table/record_table.h"

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QLabel;
class QSpinBox;
class QSplitter;
class QToolBar;
class QToolButton;

namespace tr {

class CommandProgress;
class DataGrid;
class ExportListWindow;
class QuickSearchPopup;
class TextureThumbnails;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's caption (the open file's name goes before it), and its
    // smallest size; it starts at StartShare of the screen, centred.
    static constexpr const char* Caption = "Texrigger Beta3 ";
    static constexpr int StartWidth = 720;
    static constexpr int StartHeight = 444;
    static constexpr double StartShare = 2.0 / 3.0;
    // The caption while `file` is open (empty: none).
    static QString captionFor(const std::filesystem::path& file);

    // Open without the dialog (the program's file argument; tests). A file
    // that opens joins the recent files.
    void openPath(const std::filesystem::path& chosen);
    // An entry of the recent files: opened, or taken off the list with a
    // message when the file is gone.
    void openRecent(const QString& path);

    // --- state kept between commands
    const std::filesystem::path& dataFile() const { return dataFile_; }
    bool dirLock() const { return dirLock_; }
    bool txdLock() const { return txdLock_; }
    const std::string& txdSortField() const { return txdSortField_; }
    const std::string& findText() const { return findText_; }
    RecordTable& RxM() { return rxm_; }
    RecordTable& QueryTXD() { return queryTxd_; }

    // --- controls, for the program's start and for tests
    DataGrid* directoryGrid() const { return grid_; }
    DataGrid* textureGrid() const { return gridTxd_; }
    ImageView* colourView() const { return colourView_; }
    ImageView* alphaView() const { return alphaView_; }
    QWidget* previewPanel() const { return previewPanel_; }
    QSplitter* directorySplitter() const { return directorySplitter_; }
    QToolBar* toolbar() const { return menus_.toolbar; }
    QMenu* directoryMenu() const { return menus_.directoryMenu; }
    QMenu* textureMenu() const { return textureMenu_; }
    QMenu* recentMenu() const { return menus_.recentMenu; }
    const MenuBarMenus& menuBarMenus() const { return menuBar_; }
    QToolButton* exportMenuButton() const { return menus_.exportButton; }
    QSpinBox* levelBox() const { return levelBox_; }
    QLabel* gameVersionLabel() const { return gameVersion_; }
    QToolButton* importMenuButton() const { return menus_.importButton; }
    QuickSearchPopup* quickSearch() const { return quickSearch_; }
    TextureThumbnails* textureThumbnails() const { return thumbnails_; }
    ExportListWindow* exportWindow() const { return exportWindow_; }
    QAction* action(const char* name) const;
    // Checks or unchecks the toolbar's button of the export window, as that
    // window shows and hides.
    void setExportWindowShown(bool shown);

    // The change-of-selection reactions (also called by other commands).
    void RxMAfterScroll();
    void QueryTXDAfterScroll();

    // The export list's jump to an item's texture: when imgNameDir is the
    // open data file, the first entry named txdName (case ignored) becomes
    // current, its textures are listed, and the first texture named
    // imageName becomes current and is shown. Nothing moves when the item
    // belongs to another file or its dictionary is not listed.
    void jumpToTexture(const std::string& imgNameDir, const std::string& txdName, const std::string& imageName);

    // Find (F3/F4); ask decides whether the search text is asked for.
    void BtnFindClick(bool ask);
    void BtnReplaceClick();
    // "Find texture": the textures of every dictionary whose names contain
    // the text asked for; the first search reads them all, with progress.
    void findTexture();

    // True while the alpha view shows the alpha of the current texture
    // (not a picture left from another texture or file).
    bool alphaViewShowsCurrent() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A ".dir" or ".txd" dropped anywhere opens as Open does; a picture
    // dropped on the preview is imported into the current texture.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    // Size, place and splitters as the user left them, when settings hold
    // them; the built-in layout otherwise.
    void restoreLayout();
    void saveLayout() const;
    void fillRecentMenu();
    struct Drop {
        QString path;
        bool picture = false; // into the current texture; else a file to open
    };
    std::optional<Drop> dropFor(const QDropEvent& event) const;
    void connectCommands();
    void run(const std::function<void()>& command);

    void BtnOpenClick();
    void BtnSaveTGAClick();
    void BtnSaveAlphaClick();
    void BtnExportSingleClick();
    void BtnMassExportClick();
    void BtnExtractTGAClick();
    // "Save selected...": one texture as Save Texture saves it, several
    // into a folder as Export all textures writes them.
    void saveSelectedTextures();
    void exportTextures(const std::vector<TextureEntry>& textures, const QString& caption,
                        PictureFormat format = PictureFormat::Tga);
    void exportAllAsPng();
    void BtnSortExtClick();
    void BtnZoomClick();
    // Both views at a zoom (1 the actual size), out of Fit Height.
    void zoomViews(double zoom);
    void setLevelBoxShown(bool shown);
    void BtnAlphaClick();
    void BtnImportClick();
    void BtnImportAlphaClick();
    void importIntoCurrentTexture(bool withAlpha, const std::optional<std::filesystem::path>& picture = {});
    void BtnUndoImportClick();
    // "Import folder...": the pictures of a folder named after textures of
    // the current dictionary, imported as one edit.
    void importFolder();
    // "Add my edits to the export list": every texture the open data file's
    // journal says was changed.
    void addEditsToExportList();
    // "Undo import" is offered while the open data file's journal holds an edit.
    void updateUndoItem();
    // Lists the current entry's textures anew and shows the texture that was
    // current (by its place in the dictionary) when it is still there.
    void reloadTextures();
    // The directory read anew from the chosen file, the current entry kept
    // by name: an edit that rebuilt a dictionary may have moved it, and a
    // compaction (or its undo) moves them all. Lists nothing by itself.
    void rereadDirectory();
    // "Add texture...", "Remove", "Rename..." and "Compact archive": each
    // one edit of the journal (main_window_records).
    void addTexture();
    void removeTexture();
    void renameTexture();
    void compactOpenArchive();
    // The current entry's textures listed anew, the row pick chooses (by
    // its place in the table; -1 or past the end: the last) made current.
    void listTexturesPicking(const std::function<int()>& pick);
    // The dictionary entry the texture commands edit: the current row's name.
    std::string currentEntryName() const;
    void BtnExportClick();
    void BtnExportShowClick();
    void ExportSubmenuPopup();
    void ImportSubmenuPopup();
    void PopUpDirPopup();
    void GridTitleBtnClick(int column);
    void GridTXDTitleBtnClick(int column);
    void GridKeyDown(DataGrid& grid, const QKeyEvent& key);

    void ShowPic();
    // Both views, the level box and what they remember emptied: nothing of
    // another texture or file stays on screen.
    void clearViews();
    // The level box set up for the texture: its levels counted anew when
    // the texture is another one than it counted last.
    int levelToShow(const TextureEntry& texture);
    void ShowAlpha();
    TextureEntry currentTexture() const;
    // Identifies a texture of the data file for the alpha view's check.
    std::string textureKey(const TextureEntry& texture) const;
    void FormKeyDown(int key);
    // The closing notice of a command that wrote files into a folder.
    void reportFilesWritten(size_t written, CommandProgress& progress, const std::filesystem::path& folder,
                            const std::vector<std::string>& notes = {});
    void setTextureItemsEnabled(bool enabled);
    // The status bar's word on the game the open archive and the current
    // dictionary are of.
    void showGameVersion();
    // The status bar's line on a dictionary that did not list whole: what
    // ended the listing, and the first damaged row.
    void showDamage(const std::string& dictionary);
    void fitAlphaView();
    std::optional<std::filesystem::path> chooseExportFolder();
    bool hasCurrentTexture() const { return queryTxd_.current() >= 0; }

    std::filesystem::path dataFile_;
    std::filesystem::path chosenFile_; // as the user opened it: a .dir, an .img or a .txd
    bool dirLock_ = false;
    bool txdLock_ = false;
    std::string txdSortField_;
    std::string findText_;
    RecordTable rxm_;
    RecordTable queryTxd_;

    MainMenus menus_;
    MenuBarMenus menuBar_;
    DataGrid* grid_ = nullptr;
    DataGrid* gridTxd_ = nullptr;
    QSplitter* textureSplitter_ = nullptr;
    QSplitter* directorySplitter_ = nullptr;
    QWidget* previewPanel_ = nullptr;
    ImageView* colourView_ = nullptr;
    ImageView* alphaView_ = nullptr;
    QuickSearchPopup* quickSearch_ = nullptr;
    TextureThumbnails* thumbnails_ = nullptr; // the texture grid's, made in the background
    QObject* keyWindow_ = nullptr;  // the platform window whose keys the window previews
    std::string alphaViewTexture_;   // textureKey of the texture the alpha view shows
    std::string levelTexture_;       // textureKey of the texture whose levels the level box counts
    QSpinBox* levelBox_ = nullptr;   // "LevelBox": the mip level the views show, 0 the full size
    QAction* levelItem_ = nullptr;   // the level box's place on the toolbar
    ExportListWindow* exportWindow_ = nullptr;
    QLabel* gameVersion_ = nullptr;  // "GameVersion", in the status bar
    QMenu* textureMenu_ = nullptr;   // the texture grid's context menu
    // The columns the grids were sorted on last by a title click (-1: by a
    // command's order), and whether downwards.
    int directorySortColumn_ = -1;
    bool directorySortDescending_ = false;
    int textureSortColumn_ = -1;
    bool textureSortDescending_ = false;
    int archiveVersion_ = 0;         // of the open archive; 0 for a loose dictionary or none
    std::optional<TextureIndex> textureIndex_; // of the open file, read by the first Find texture
    std::string textureFindText_;
    std::string listingFailure_;     // why the current dictionary's listing ended early; empty when it did not
};

} // namespace tr
