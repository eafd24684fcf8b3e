// The main window driven as a user drives it, headless: toolbar and menu
// items triggered, grid rows picked, keys typed into the grids and the quick
// search, every question answered by scripted dialogs.
#include "editor/data_grid.h"
#include "editor/resource_chooser_dialog.h"
#include "editor/editor_fixture.h"
#include "editor/export_commands.h"
#include "editor/main_window.h"
#include "editor/quick_search_popup.h"
#include "desktop/scripted_dialogs.h"
#include "formats/archive_directory.h"
#include "pixels/preview/preview_image.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tr {
namespace {

using test::editorFixture;
using test::fileBytes;
using test::freshFolder;

QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::vector<std::string> names(const RecordTable& table)
{
    std::vector<std::string> out;
    for (int row = 0; row < table.count(); ++row)
        out.push_back(table.text(row, table.fieldIndex("Name")));
    return out;
}

std::string currentName(const RecordTable& table)
{
    return table.current() < 0 ? std::string("<none>") : table.text(table.current(), table.fieldIndex("Name"));
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // Whatever a command did, it put these back.
        EXPECT_FALSE(window.dirLock());
        EXPECT_FALSE(window.txdLock());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(window.RxM().controlsDisabled());
        EXPECT_FALSE(window.QueryTXD().controlsDisabled());
    }

    void trigger(const char* name) { window.action(name)->trigger(); }

    void open(const std::filesystem::path& path)
    {
        dialogs.files.push_back(q(path));
        trigger("BtnOpen");
    }

    void selectEntry(const std::string& name)
    {
        const auto all = names(window.RxM());
        const auto at = std::find(all.begin(), all.end(), name);
        ASSERT_NE(at, all.end()) << name;
        window.directoryGrid()->selectRow(int(at - all.begin()));
        ASSERT_EQ(currentName(window.RxM()), name);
    }

    void selectTexture(const std::string& name)
    {
        const auto all = names(window.QueryTXD());
        const auto at = std::find(all.begin(), all.end(), name);
        ASSERT_NE(at, all.end()) << name;
        window.textureGrid()->selectRow(int(at - all.begin()));
    }

    // Runs the menu's preparation as opening it does.
    static void openAndClose(QMenu* menu)
    {
        menu->popup(QPoint(0, 0));
        menu->hide();
    }

    TextureEntry currentTexture() { return textureEntryAt(window.QueryTXD(), window.QueryTXD().current()); }

    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(EditorWindow, StartsWithItsCaptionLayoutAndItemStates)
{
    EXPECT_EQ(window.windowTitle(), "Texrigger Beta3 ");
    EXPECT_EQ(window.size(), QSize(720, 444));
    window.resize(300, 200);
    EXPECT_EQ(window.size(), QSize(720, 444));
    EXPECT_EQ(window.dataFile(), std::filesystem::path());
    EXPECT_EQ(window.txdSortField(), "Name");
    EXPECT_FALSE(window.alphaView()->isVisible());

    struct Item {
        const char* name;
        QString text;
        bool enabled, visible, checked;
    };
    for (const Item& item : std::vector<Item>{
             {"TBXItem1", "Exit", true, true, false},
             {"BtnOpen", "Open", true, true, false},
             {"BtnSaveTGA", "Save Texture", false, true, false},
             {"BtnSaveAlpha", "Save Alpha-Channel", false, true, false},
             {"BtnMassExport1", "Mass Extract TXDs", false, true, false},
             {"BtnFind", "Find (F3/F4)", false, false, false},
             {"BtnReplace", "Replace (F5)", false, false, false},
             {"BtnZoom", "Fit Height", true, true, false},
             {"BtnAlpha", "Show alpha", true, true, false},
             {"BtnImport", "Import Texture", false, true, false},
             {"BtnImportAlpha", "Import Texture + Alpha", false, true, false},
             {"BtnExport", "Add to export list", false, true, false},
             {"BtnExportShow", "Show export window", true, true, false},
             {"BtnSortExt", "Sort on extension", false, true, false},
             {"BtnExportSingle", "Extract", false, true, false},
             {"BtnMassExport", "Mass Extract TXDs", false, true, false},
             {"BtnExtractTGA", "Export all textures", false, true, false},
         }) {
        QAction* action = window.action(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), item.text) << item.name;
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
        EXPECT_EQ(action->isVisible(), item.visible) << item.name;
        EXPECT_EQ(action->isChecked(), item.checked) << item.name;
    }
    QStringList titles;
    for (DataGrid* grid : {window.directoryGrid(), window.textureGrid()})
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.join(','), "Name,FPos,Size,Pos,Name,Size,Type,Dimensions,Desc");
}

TEST_F(EditorWindow, OpenListsEntriesByNameAndTheFirstDictionary)
{
    open(editorFixture().dir);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "GTA3 Resources (*.dir *.txd)");
    EXPECT_EQ(window.dataFile(), editorFixture().img);
    EXPECT_EQ(names(window.RxM()), test::namesInOpenOrder());
    EXPECT_EQ(currentName(window.RxM()), "../up.txd");
    EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"../esc"});
    EXPECT_TRUE(window.colourView()->hasPicture());
    for (const char* name : {"BtnMassExport1", "BtnExportSingle", "BtnMassExport", "BtnSortExt", "BtnSaveTGA"})
        EXPECT_TRUE(window.action(name)->isEnabled()) << name;

    // A second Open keeps nothing of the first.
    open(editorFixture().looseTxd);
    EXPECT_EQ(window.dataFile(), editorFixture().looseTxd);
    EXPECT_EQ(names(window.RxM()), std::vector<std::string>{"loose.txd"});
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"a.b", "mip", "road", "Zeta"}));
    EXPECT_EQ(window.colourView()->picture().width, 2);
    EXPECT_EQ(window.colourView()->picture().height, 1);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    // Cancelling the dialog changes nothing.
    dialogs.files.push_back(std::nullopt);
    trigger("BtnOpen");
    EXPECT_EQ(window.dataFile(), editorFixture().looseTxd);
}

TEST_F(EditorWindow, FailuresAreShownAndLeaveLocksCursorAndViewsRestored)
{
    const std::filesystem::path folder = freshFolder("no-img");
    open(folder / "missing.dir");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "Cannot open file " + q(folder / "missing.dir"));
    EXPECT_EQ(window.dataFile(), folder / "missing.img");
    EXPECT_TRUE(window.RxM().isEmpty());
    EXPECT_FALSE(window.action("BtnSortExt")->isEnabled());

    // A directory without its data file: the entries are listed, each
    // dictionary fails to list and says why.
    std::filesystem::copy_file(editorFixture().dir, folder / "gta3.dir");
    open(folder / "gta3.dir");
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1], "Cannot open file " + q(folder / "gta3.img"));
    EXPECT_EQ(window.RxM().count(), 9);
    EXPECT_TRUE(window.QueryTXD().isEmpty());
    EXPECT_FALSE(window.action("BtnSaveTGA")->isEnabled());
    EXPECT_FALSE(window.action("BtnSortExt")->isEnabled()) << "the items of a failed Open keep their state";
    selectEntry("road.txd");
    EXPECT_EQ(dialogs.messages.size(), 3);
}

TEST_F(EditorWindow, TitleClicksAndSortOnExtensionKeepTheCurrentEntry)
{
    open(editorFixture().dir);
    selectEntry("noext");
    QHeaderView* header = window.directoryGrid()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(1) + 5, 5));
    EXPECT_EQ(names(window.RxM()), (std::vector<std::string>{"road.txd", "model.dff", "Alpha.TXD", "DUP.col",
                                                             "dup.col", "noext", "../up.txd", "empty.txd",
                                                             "zz.txd.bak"}));
    EXPECT_EQ(currentName(window.RxM()), "noext");

    openAndClose(window.directoryMenu());
    trigger("BtnSortExt");
    EXPECT_EQ(names(window.RxM()), (std::vector<std::string>{"noext", "zz.txd.bak", "DUP.col", "dup.col",
                                                             "model.dff", "../up.txd", "Alpha.TXD", "empty.txd",
                                                             "road.txd"}));
    EXPECT_EQ(currentName(window.RxM()), "noext");
    EXPECT_EQ(window.directoryGrid()->currentIndex().row(), 0);
}

TEST_F(EditorWindow, SelectionListsTexturesAndShowsThem)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"a.b", "mip", "road", "Zeta"}));
    const TextureEntry first = currentTexture();
    EXPECT_EQ(window.colourView()->picture().bgra, decodeTga(BuildColourImage(window.dataFile(), first)).bgra);

    trigger("BtnAlpha");
    EXPECT_TRUE(window.alphaView()->isVisible());
    EXPECT_EQ(window.alphaView()->width(), window.previewPanel()->width() / 2);
    EXPECT_EQ(window.alphaView()->picture().bgra, decodeTga(BuildAlphaImage(window.dataFile(), first)).bgra);

    // A texture of unknown kind cannot be shown: the views keep their picture.
    selectTexture("mip");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "Texture mip has a kind this editor cannot show");
    EXPECT_EQ(window.colourView()->picture().width, 2);

    selectEntry("model.dff");
    EXPECT_TRUE(window.QueryTXD().isEmpty());
    EXPECT_FALSE(window.colourView()->hasPicture());
    EXPECT_TRUE(window.alphaView()->hasPicture()) << "the alpha view keeps its last picture";
    for (const char* name : {"BtnSaveTGA", "BtnImport", "BtnExport", "BtnSaveAlpha", "BtnImportAlpha"})
        EXPECT_FALSE(window.action(name)->isEnabled()) << name;

    selectEntry("zz.txd.bak");
    EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"bak"});
    EXPECT_TRUE(window.action("BtnSaveTGA")->isEnabled());
    selectEntry("empty.txd");
    EXPECT_TRUE(window.QueryTXD().isEmpty());
    EXPECT_FALSE(window.colourView()->hasPicture());

    // A title click orders this and every later listing: Type, then Pos.
    selectEntry("road.txd");
    QHeaderView* header = window.textureGrid()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(3) + 5, 5));
    EXPECT_EQ(window.txdSortField(), "Type");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"mip", "Zeta", "road", "a.b"}));
    selectEntry("Alpha.TXD");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"first32", "second8"}));
    selectEntry("road.txd");
    EXPECT_EQ(currentName(window.QueryTXD()), "mip");
    EXPECT_EQ(dialogs.messages.size(), 2) << "mip, now first, cannot be shown";
}

TEST_F(EditorWindow, ImportAlphaCaptionFollowsTheTextureSelection)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    selectTexture("road");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Alpha");
    selectTexture("a.b");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Texture+Alpha");
    // A listing shows its first texture without touching the caption.
    selectEntry("Alpha.TXD");
    EXPECT_EQ(currentName(window.QueryTXD()), "first32");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Texture+Alpha");
    selectTexture("second8");
    selectTexture("first32");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Alpha");
}

TEST_F(EditorWindow, MenusSetTheirItemsBeforeOpening)
{
    QMenu* exportMenu = window.exportMenuButton()->menu();
    QMenu* importMenu = window.importMenuButton()->menu();
    openAndClose(window.directoryMenu());
    EXPECT_EQ(window.action("BtnExportSingle")->text(), "Extract") << "an empty table changes nothing";

    open(editorFixture().dir);
    selectEntry("road.txd");
    for (bool alphaShown : {false, true}) {
        if (alphaShown)
            trigger("BtnAlpha");
        openAndClose(exportMenu);
        openAndClose(importMenu);
        EXPECT_EQ(window.action("BtnSaveAlpha")->isEnabled(), alphaShown);
        EXPECT_EQ(window.action("BtnImportAlpha")->isEnabled(), alphaShown);
    }
    openAndClose(window.directoryMenu());
    EXPECT_EQ(window.action("BtnExportSingle")->text(), "Extract road.txd");
    EXPECT_TRUE(window.action("BtnExtractTGA")->isEnabled());
    selectEntry("model.dff");
    openAndClose(window.directoryMenu());
    openAndClose(exportMenu);
    EXPECT_EQ(window.action("BtnExportSingle")->text(), "Extract model.dff");
    EXPECT_FALSE(window.action("BtnExtractTGA")->isEnabled());
    EXPECT_FALSE(window.action("BtnSaveAlpha")->isEnabled());
}

TEST_F(EditorWindow, QuickSearchInTheDirectoryGridListsOnlyOnClosing)
{
    open(editorFixture().dir);
    QuickSearchPopup* popup = window.quickSearch();
    bool checked = false;
    dialogs.dialogScripts.push_back([&](QDialog&) {
        EXPECT_EQ(popup->searchEdit()->text(), "m");
        EXPECT_EQ(currentName(window.RxM()), "model.dff");
        // The Name field takes a loose dictionary's whole file name.
        EXPECT_EQ(popup->searchEdit()->maxLength(), DirectoryNameWidth + 1);
        const QScreen* screen = window.directoryGrid()->screen();
        EXPECT_EQ(popup->pos(), quickSearchPosition(window.directoryGrid()->currentCellOnScreen(), popup->size(),
                                                    screen->geometry().width()));
        QTest::keyClicks(popup->searchEdit(), "x");
        EXPECT_EQ(popup->searchEdit()->text(), "m") << "a character no name continues with is taken back";
        EXPECT_TRUE(window.dirLock());
        EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"../esc"}) << "nothing listed while typing";
        QTest::keyClicks(popup->searchEdit(), "o");
        QTest::keyClick(popup->searchEdit(), Qt::Key_Escape);
        checked = true;
    });
    QTest::keyClick(window.directoryGrid(), Qt::Key_M, {}, -1);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(popup->searchEdit()->text(), "");
    EXPECT_EQ(currentName(window.RxM()), "model.dff");
    EXPECT_TRUE(window.QueryTXD().isEmpty()) << "the row found is processed once the popup closes";

    // Digits in the FPos column find only a whole FPos: 2 is none, 0 is road.txd.
    window.directoryGrid()->setCurrentIndex(window.directoryGrid()->model()->index(window.RxM().current(), 1));
    // The popup goes left of a cell whose right side is too near the screen's edge.
    const int screenWidth = window.directoryGrid()->screen()->geometry().width();
    window.move(screenWidth - 200, window.y());
    QApplication::processEvents();
    dialogs.dialogScripts.push_back([&](QDialog&) {
        EXPECT_EQ(popup->searchEdit()->text(), "");
        EXPECT_EQ(popup->searchEdit()->maxLength(), 10);
        QTest::keyClicks(popup->searchEdit(), "0");
        EXPECT_EQ(currentName(window.RxM()), "road.txd");
        const QRect cell = window.directoryGrid()->currentCellOnScreen();
        EXPECT_EQ(popup->pos(), QPoint(cell.left() - popup->width(), cell.top()));
        QTest::keyClick(popup->searchEdit(), Qt::Key_Return);
    });
    QTest::keyClick(window.directoryGrid(), Qt::Key_2, {}, -1);
    EXPECT_EQ(currentName(window.RxM()), "road.txd");
    EXPECT_EQ(window.QueryTXD().count(), 4);

    // Enter opens the search and closes it at once; the entry is listed anew.
    window.QueryTXD().clear();
    dialogs.dialogScripts.push_back([](QDialog&) { ADD_FAILURE() << "the popup should have closed"; });
    QTest::keyClick(window.directoryGrid(), Qt::Key_Return);
    dialogs.dialogScripts.clear();
    EXPECT_EQ(window.QueryTXD().count(), 4);
    EXPECT_EQ(dialogs.dialogsShown, 3);
}

TEST_F(EditorWindow, QuickSearchInTheTextureGridShowsEachTextureReached)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    window.textureGrid()->setCurrentIndex(window.textureGrid()->model()->index(0, 1));
    dialogs.dialogScripts.push_back([&](QDialog& popup) {
        EXPECT_EQ(currentName(window.QueryTXD()), "road");
        EXPECT_EQ(window.colourView()->picture().width, 2);
        EXPECT_EQ(window.colourView()->picture().height, 2);
        EXPECT_EQ(static_cast<QuickSearchPopup&>(popup).searchEdit()->maxLength(), 33);
        QTest::keyClick(static_cast<QuickSearchPopup&>(popup).searchEdit(), Qt::Key_Down);
    });
    QTest::keyClick(window.textureGrid(), Qt::Key_R, {}, -1);
    EXPECT_EQ(currentName(window.QueryTXD()), "road");
    EXPECT_FALSE(window.quickSearch()->isVisible());
}

TEST_F(EditorWindow, SaveTextureAndAlphaChannelWriteTheViewsPictures)
{
    const std::filesystem::path out = freshFolder("gui-save");
    open(editorFixture().dir);
    selectEntry("road.txd");
    selectTexture("road");
    dialogs.files.push_back(q(out / "road.tga"));
    trigger("BtnSaveTGA");
    EXPECT_EQ(fileBytes(out / "road.tga"), BuildColourImage(window.dataFile(), currentTexture()));

    trigger("BtnAlpha");
    for (const char* texture : {"a.b", "Zeta"}) {
        selectTexture(texture);
        dialogs.files.push_back(q(out / (std::string(texture) + ".bmp")));
        openAndClose(window.exportMenuButton()->menu());
        trigger("BtnSaveAlpha");
        EXPECT_EQ(fileBytes(out / (std::string(texture) + ".bmp.tga")),
                  buildAlphaGreyImage(window.dataFile(), currentTexture()));
    }
    // The 16-bit texture's alpha view showed colours; it now shows them grey.
    const DecodedImage colours = decodeTga(BuildAlphaImage(window.dataFile(), currentTexture()));
    EXPECT_EQ(window.alphaView()->picture().bgra, greyPicture(colours).bgra);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// The file dialog each saving command shows: proposed name, filter, default
// extension and whether it asks before replacing a file. Every request is
// cancelled, so nothing is written.
TEST_F(EditorWindow, SavingCommandsAskWithTheirOwnFileDialogs)
{
    struct Case {
        const char* command;
        const char* entry;
        const char* texture; // nullptr: the command works on the entry
        QString proposed, filter;
        bool confirmOverwrite;
    };
    const Case cases[] = {
        {"BtnSaveTGA", "road.txd", "road", "road.tga", "Targa Image (*.tga)", false},
        {"BtnSaveTGA", "road.txd", "a.b", "a.tga", "Targa Image (*.tga)", false},
        {"BtnSaveAlpha", "road.txd", "road", "roadm.tga", "Targa Images (*.tga)", true},
        {"BtnSaveAlpha", "road.txd", "a.b", "a.b.tga", "Targa Images (*.tga)", true},
        {"BtnSaveAlpha", "road.txd", "Zeta", "Zeta.tga", "Targa Images (*.tga)", true},
        {"BtnExportSingle", "model.dff", nullptr, "model.dff", "GTA3 Resources (*.txd *.dff)", true},
    };
    open(editorFixture().dir);
    trigger("BtnAlpha");
    for (const Case& c : cases) {
        selectEntry(c.entry);
        if (c.texture)
            selectTexture(c.texture);
        openAndClose(window.exportMenuButton()->menu());
        openAndClose(window.directoryMenu());
        dialogs.files.push_back(std::nullopt);
        trigger(c.command);
        ASSERT_FALSE(dialogs.fileRequests.empty());
        const FileRequest request = dialogs.fileRequests.back();
        dialogs.fileRequests.clear();
        EXPECT_EQ(request.proposedPath, c.proposed) << c.command;
        EXPECT_EQ(request.filter, c.filter) << c.command;
        EXPECT_EQ(request.defaultSuffix, "tga") << c.command;
        EXPECT_EQ(request.confirmOverwrite, c.confirmOverwrite) << c.command;
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(EditorWindow, ExtractCopiesTheEntryAsStored)
{
    const std::filesystem::path out = freshFolder("gui-extract");
    open(editorFixture().dir);
    selectEntry("model.dff");
    openAndClose(window.directoryMenu());
    dialogs.files.push_back(q(out / "m.dff"));
    trigger("BtnExportSingle");
    const std::vector<uint8_t> img = fileBytes(editorFixture().img);
    const ResourceEntry entry = resourceEntryAt(window.RxM(), window.RxM().current());
    EXPECT_EQ(fileBytes(out / "m.dff"),
              std::vector<uint8_t>(img.begin() + entry.fpos, img.begin() + entry.fpos + entry.size));
}

TEST_F(EditorWindow, MassExtractCopiesTheChosenEntriesAndComesBack)
{
    const std::filesystem::path out = freshFolder("gui-mass") / "new";
    open(editorFixture().dir);
    selectEntry("road.txd");
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& chooser = static_cast<ResourceChooserDialog&>(dialog);
        ASSERT_EQ(chooser.availableList()->count(), 9);
        EXPECT_EQ(chooser.availableList()->item(0)->text(), "../up.txd");
        for (int row : {2, 3, 6})
            chooser.availableList()->item(row)->setSelected(true);
        QTest::mouseClick(chooser.includeButton(), Qt::LeftButton);
        QStringList chosen = chooser.chosenItems();
        EXPECT_EQ(chosen.join(','), "noext,dup.col,DUP.col");
        EXPECT_EQ(chooser.availableList()->count(), 6);
        EXPECT_TRUE(chooser.availableList()->item(2)->isSelected()) << "the item now at the first moved index";
        EXPECT_TRUE(chooser.excludeButton()->isEnabled());
        QTest::mouseClick(chooser.okButton(), Qt::LeftButton);
    });
    dialogs.folders.push_back(q(out));
    dialogs.confirmations.push_back(true);
    trigger("BtnMassExport1");
    ASSERT_TRUE(dialogs.messages.size() == 1 && dialogs.messages[0].contains("does not exist"));
    const std::vector<uint8_t> img = fileBytes(editorFixture().img);
    auto bytesOf = [&](const std::string& name) {
        for (const ResourceEntry& e : readDirectoryEntries(editorFixture().dir))
            if (e.name == name)
                return std::vector<uint8_t>(img.begin() + e.fpos, img.begin() + e.fpos + e.size);
        return std::vector<uint8_t>();
    };
    EXPECT_EQ(fileBytes(out / "noext"), bytesOf("noext"));
    // Both names find the first row that matches ignoring case.
    EXPECT_EQ(fileBytes(out / "dup.col"), bytesOf("DUP.col"));
    EXPECT_EQ(fileBytes(out / "DUP.col"), bytesOf("DUP.col"));
    EXPECT_EQ(currentName(window.RxM()), "road.txd");

    // ">>" then "<<" and OK with nothing chosen: no folder is asked for.
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& chooser = static_cast<ResourceChooserDialog&>(dialog);
        QTest::mouseDClick(chooser.chosenList()->viewport(), Qt::LeftButton);
        chooser.includeAllButton()->click();
        EXPECT_EQ(chooser.availableList()->count(), 0);
        EXPECT_FALSE(chooser.includeButton()->isEnabled() || chooser.includeAllButton()->isEnabled());
        EXPECT_TRUE(chooser.excludeButton()->isEnabled() && chooser.excludeAllButton()->isEnabled());
        chooser.excludeAllButton()->click();
        EXPECT_EQ(chooser.chosenList()->count(), 0);
        chooser.okButton()->click();
    });
    trigger("BtnMassExport");
    EXPECT_EQ(currentName(window.RxM()), "road.txd");
}

TEST_F(EditorWindow, ExportAllTexturesWritesEachAndReturnsToTheTexture)
{
    const std::filesystem::path out = freshFolder("gui-all");
    open(editorFixture().dir);
    selectEntry("Alpha.TXD");
    selectTexture("second8");
    openAndClose(window.directoryMenu());
    dialogs.folders.push_back(q(out));
    trigger("BtnExtractTGA");
    for (const TextureEntry& t : texturesInTableOrder(window.QueryTXD()))
        EXPECT_EQ(fileBytes(out / (t.name + ".tga")), BuildColourImage(window.dataFile(), t)) << t.name;
    EXPECT_EQ(currentName(window.QueryTXD()), "second8");
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // An error ends the run (mip cannot be written) and still comes back.
    selectEntry("road.txd");
    selectTexture("road");
    dialogs.messages.clear();
    dialogs.folders.push_back(q(out));
    trigger("BtnExtractTGA");
    EXPECT_EQ(dialogs.messages.join('|'), "Texture mip has a kind this editor cannot show");
    EXPECT_TRUE(std::filesystem::exists(out / "a.b.tga"));
    EXPECT_FALSE(std::filesystem::exists(out / "road.tga"));
    EXPECT_EQ(currentName(window.QueryTXD()), "road");
}

TEST_F(EditorWindow, NamesThatWouldLeaveTheFolderAreRefusedBeforeWriting)
{
    const std::filesystem::path out = freshFolder("gui-unsafe") / "inside";
    std::filesystem::create_directories(out);
    open(editorFixture().dir);
    ASSERT_EQ(currentName(window.RxM()), "../up.txd");
    openAndClose(window.directoryMenu());
    dialogs.folders.push_back(q(out));
    trigger("BtnExtractTGA");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("\"../esc.tga\"")) << dialogs.messages[0].toStdString();

    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& chooser = static_cast<ResourceChooserDialog&>(dialog);
        chooser.availableList()->item(0)->setSelected(true);
        chooser.includeButton()->click();
        chooser.okButton()->click();
    });
    dialogs.folders.push_back(q(out));
    trigger("BtnMassExport");
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[1].contains("\"../up.txd\"")) << dialogs.messages[1].toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_TRUE(std::filesystem::is_empty(out.parent_path() / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()), {}), 1);
}

TEST_F(EditorWindow, FindKeysAskOnlyWhenTheyShould)
{
    open(editorFixture().dir);
    auto press = [&](Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, key);
    };
    dialogs.inputs.push_back(QString("nothing"));
    press(Qt::Key_F3);
    EXPECT_EQ(window.findText(), "nothing");
    press(Qt::Key_F3);
    EXPECT_EQ(dialogs.inputPrompts.size(), 1) << "a known text is searched without asking";
    dialogs.inputs.push_back(std::nullopt);
    press(Qt::Key_F4);
    EXPECT_EQ(dialogs.inputPrompts.size(), 2);
    EXPECT_EQ(window.findText(), "nothing") << "a cancelled box keeps the text";
    EXPECT_EQ(currentName(window.RxM()), "../up.txd") << "nothing found: the entry stays";
}

TEST_F(EditorWindow, AlphaViewTakesHalfThePanelOnResizeAndFitHeightScales)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    trigger("BtnAlpha");
    window.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(window.alphaView()->width(), window.previewPanel()->width() / 2);
    const int width = window.alphaView()->width();
    window.directorySplitter()->setSizes({400, 598});
    QApplication::processEvents();
    EXPECT_EQ(window.alphaView()->width(), width) << "a splitter leaves the alpha view as it is";

    ImageView* view = window.colourView();
    EXPECT_EQ(view->pictureRect().size(), QSize(2, 1));
    trigger("BtnZoom");
    EXPECT_EQ(view->pictureRect().height(), view->height());
    EXPECT_EQ(view->pictureRect().width(), 2 * view->height());
    EXPECT_TRUE(window.alphaView()->fitHeight());
    trigger("BtnZoom");
    EXPECT_EQ(view->pictureRect().size(), QSize(2, 1));
}

} // namespace
} // namespace tr
