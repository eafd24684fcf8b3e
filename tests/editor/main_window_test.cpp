// The main window driven as a user drives it, headless: toolbar and menu
// items triggered, grid rows picked, keys typed into the grids and the quick
// search, every question answered by scripted dialogs.
#include "editor/window/data_grid.h"
#include "editor/window/resource_chooser_dialog.h"
#include "editor/editor_fixture.h"
#include "editor/core/export_commands.h"
#include "editor/window/export_list_window.h"
#include "editor/window/found_textures_dialog.h"
#include "editor/window/main_window.h"
#include "editor/window_checks.h"
#include "editor/window/application_identity.h"
#include "editor/window/command_progress.h"
#include "editor/window/quick_search_popup.h"
#include "editor/window/replace_dialog.h"
#include "desktop/scripted_dialogs.h"
#include "formats/archive_directory.h"
#include "io/file.h"
#include "pixels/preview/preview_image.h"
#include "sample_game.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolTip>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <numeric>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tr {
namespace {

using test::editorFixture;
using test::fileBytes;
using test::freshFolder;

// Converts through std::string, so the path queued as a dialog's answer and the path expected
// inside a message are spelled by the same conversion and can be compared as plain text.
QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Reads the Name of each row by row number and takes the table as const, so the current row is not
// moved and nothing is listed or shown merely because a test looked. The order returned is the
// table's present order, which makes one comparison cover both the contents and the sorting.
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

// Each test gets its own shown window and its own queues of scripted answers. The helpers act
// through actions and grids rather than through the tables, so the tests also exercise the wiring
// between the controls and the records behind them.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Showing alone leaves layout events pending. They are processed here so that the sizes,
        // positions and visibility the tests read are already settled.
        window.show();
        QApplication::processEvents();
    }

    // Runs after each test body, also after one that a failed ASSERT ended early, and before the
    // members are destroyed, so the window can still be examined.
    void TearDown() override { test::expectCommandsLeftNoTrace(window); }

    // The command runs inside this call, including the questions it asks. The answers a command
    // needs therefore have to be queued in dialogs before it is triggered.
    void trigger(const char* name) { window.action(name)->trigger(); }

    // Queues the path as the answer to the file dialog and then runs the command that asks for it.
    // It makes no check of its own, because the tests of failing files come through here too.
    void open(const std::filesystem::path& path)
    {
        dialogs.files.push_back(q(path));
        trigger("BtnOpen");
    }

    // Finds the first row whose name matches exactly, case included, so "DUP.col" and "dup.col"
    // are different entries here. The row is looked up afresh in the present order, so the helper
    // works after any sorting. A failed ASSERT leaves only this helper; the test that called it
    // goes on.
    void selectEntry(const std::string& name)
    {
        const auto all = names(window.RxM());
        const auto at = std::find(all.begin(), all.end(), name);
        ASSERT_NE(at, all.end()) << name;
        // The grid row and the table row are the same number. The selection goes through the grid,
        // and the check after it shows that the table's current record followed.
        window.directoryGrid()->selectRow(int(at - all.begin()));
        ASSERT_EQ(currentName(window.RxM()), name);
    }

    // The texture table holds the textures of the current entry, so the entry has to be selected
    // before a texture of it can be found. The name must match exactly, and a missing one ends
    // this helper but not the calling test.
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
        // QMenu announces that it is about to show before popup returns, and that is when the
        // window sets the items. Unlike exec, popup does not wait for a choice, so the menu can be
        // hidden at once.
        menu->popup(QPoint(0, 0));
        menu->hide();
    }

    // Returns the record of the current texture row as a value, so a test can keep it and go on
    // comparing against it after the selection has moved. There must be a current row.
    TextureEntry currentTexture() { return textureEntryAt(window.QueryTXD(), window.QueryTXD().current()); }

    // Declared before the window so that it is constructed first and destroyed last: the scripted
    // answers are in place for the window's whole life, its construction and destruction included.
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(EditorWindow, StartsWithItsCaptionLayoutAndItemStates)
{
    // With no file open the caption ends in a space. With a file open it reads "name - Texrigger
    // Beta3" and has no trailing space, so the two must not be compared through one shared
    // constant.
    EXPECT_EQ(window.windowTitle(), "Texrigger Beta3 ");
    EXPECT_EQ(window.size(), test::mainWindowStartSize());
    // The centre of a rectangle with integer edges is rounded, so exact equality would be too
    // strict. The horizontal and vertical differences are added together and may come to 4 pixels
    // in all.
    const QPoint offCentre = window.geometry().center() - window.screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 4) << "centred on the screen";
    EXPECT_EQ(window.font(), QApplication::font()) << "the desktop's font";
    // Asks for less than the window allows. The size that results is the minimum, 720 by 444,
    // which shows that the limit holds in both directions.
    window.resize(300, 200);
    EXPECT_EQ(window.size(), QSize(720, 444));
    EXPECT_EQ(window.dataFile(), std::filesystem::path());
    EXPECT_EQ(window.txdSortField(), "Name");
    EXPECT_FALSE(window.alphaView()->isVisible());

    // What a user reaches with the mouse at start, place by place: each
    // item's caption, "*" when he can press it. Find and Replace are
    // reached by their keys only.
    auto reachable = [](const QList<QAction*>& actions) {
        // Builds one line per menu or toolbar, leaving out hidden items and separators. An item
        // that can be pressed reads "Open*", a disabled one "Add to export list", and a checked
        // one has " (checked)" appended, so one string covers presence, order and state.
        QStringList shown;
        for (QAction* a : actions)
            if (a->isVisible() && !a->isSeparator())
                shown << a->text() + (a->isEnabled() ? "*" : "") + (a->isChecked() ? " (checked)" : "");
        return shown.join(", ");
    };
    QList<QAction*> onToolbar;
    // An action can belong to the toolbar while its button is hidden, so the button's own
    // visibility is asked. Widget actions are left out because they carry embedded controls, not
    // plain buttons; the two menu buttons are checked separately below.
    for (QAction* a : window.toolbar()->actions())
        if (window.toolbar()->widgetForAction(a) && window.toolbar()->widgetForAction(a)->isVisible()
            && !qobject_cast<QWidgetAction*>(a))
            onToolbar << a;
    EXPECT_EQ(reachable(onToolbar).toStdString(), "Exit*, Open*, Fit Height*, Show alpha*, Add to export list, Show export window*");
    EXPECT_TRUE(window.exportMenuButton()->isVisible() && window.exportMenuButton()->isEnabled());
    EXPECT_FALSE(window.exportMenuButton()->toolTip().isEmpty()) << "the picture alone names nothing";
    // No caption carries a star: with no file open there is no texture or entry for these commands
    // to work on.
    EXPECT_EQ(reachable(window.exportMenuButton()->menu()->actions()),
              "Save Texture, Save Alpha-Channel, Mass Extract TXDs");
    EXPECT_TRUE(window.importMenuButton()->isVisible() && window.importMenuButton()->isEnabled());
    EXPECT_EQ(window.importMenuButton()->text(), "Import");
    EXPECT_EQ(reachable(window.importMenuButton()->menu()->actions()),
              "Import Texture, Import Texture + Alpha, Import folder..., Undo import, Add my edits to the export list");
    EXPECT_EQ(reachable(window.directoryMenu()->actions()),
              "Sort on extension, Extract, Mass Extract TXDs, Export all textures, Export all textures as PNG");
    // Accepts either an action with no button on the toolbar or one whose button is hidden. In
    // both cases the user cannot reach the command with the mouse.
    for (const char* name : {"BtnFind", "BtnReplace"}) {
        const QWidget* button = window.toolbar()->widgetForAction(window.action(name));
        EXPECT_FALSE(button && button->isVisible()) << name << " is reached by its key only";
    }
    for (const char* name : {"BtnZoom", "BtnAlpha", "BtnExportShow"})
        EXPECT_TRUE(window.action(name)->isCheckable()) << name;
    // The titles of both grids are joined in one list: the first three belong to the directory
    // grid, the other six to the texture grid. Other tests address columns by these positions, for
    // example 1 for FPos in the directory and 1 for Name in the texture grid.
    QStringList titles;
    for (DataGrid* grid : {window.directoryGrid(), window.textureGrid()})
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.join(','), "Name,FPos,Size,Pos,Name,Size,Type,Dimensions,Desc");
}

// A menu's items as the user reads them: caption and, in brackets, the key.
QString menuListing(const QMenu* menu)
{
    QStringList shown;
    // A key set as the action's shortcut is printed in brackets. A key written into the caption
    // after a tab, as in "\tF4", is part of the text and is only displayed by the menu, so it
    // appears here without brackets.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            shown << a->text() + (a->shortcut().isEmpty() ? "" : " [" + a->shortcut().toString() + "]");
    return shown.join(", ");
}

// Follows one session through the menu bar: the captions first, then the standard keys on a real
// file, then an item mirrored between menu and toolbar, and last the keys that must or must not
// open the quick search.
TEST_F(EditorWindow, MenuBarCarriesTheCommandsWithMnemonicsAndTheStandardKeys)
{
    QStringList titles;
    for (QAction* a : window.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles.join(", "), "&File, &Edit, &Texture, &View");
    const MenuBarMenus& menus = window.menuBarMenus();
    EXPECT_EQ(menuListing(menus.file).toStdString(), "&Open... [Ctrl+O], &Recent files, &Save Texture... [Ctrl+S], "
                                       "Save &Alpha-Channel..., &Export all textures..., Export all textures as &PNG..., "
                                       "&Mass Extract TXDs..., &Compact archive, "
                                       "&Quit [Ctrl+Q]");
    EXPECT_EQ(menuListing(menus.edit).toStdString(), "&Undo import [Ctrl+Z], Find &texture... [Ctrl+F], &Find in the directory...\tF4, Find &next\tF3, "
                                       "&Replace in the directory...\tF5, &Sort on extension");
    EXPECT_EQ(menuListing(menus.texture).toStdString(), "&Import..., Import &alpha..., Import &folder..., Add &texture..., &Remove, "
                                          "Re&name..., Add to e&xport list, "
                                          "Add my e&dits to the export list, Show export &window");

    // Each mirror follows its item's state and runs its item.
    QAction* save = window.action("MenuBtnSaveTGA");
    EXPECT_FALSE(save->isEnabled());
    // Qt delivers window shortcuts to the active window only. Without waiting for the activation,
    // the Ctrl key presses below could be dropped and the test would fail for a reason unrelated
    // to the menus.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    dialogs.files.push_back(q(editorFixture().dir));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    // The directory file was chosen, yet the data file is the .img beside it: the contents of the
    // entries are read from there, not from the .dir.
    EXPECT_EQ(window.dataFile(), editorFixture().img);
    EXPECT_TRUE(save->isEnabled());
    const std::filesystem::path saved = freshFolder("menu-keys") / "by-key.tga";
    dialogs.files.push_back(q(saved));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(saved));
    // Quit closes the window, which hides it but leaves the object alive. It is shown again
    // because the remaining checks ask about visibility and focus.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    window.show();
    QApplication::processEvents();
    // The mirror is checked in both directions: triggering the menu item checks the toolbar item
    // and opens the alpha view, and triggering the toolbar item below unchecks the menu item.
    window.action("MenuBtnAlpha")->trigger();
    EXPECT_TRUE(window.action("BtnAlpha")->isChecked());
    EXPECT_TRUE(window.action("MenuBtnAlpha")->isChecked());
    EXPECT_TRUE(window.alphaView()->isVisible());
    trigger("BtnAlpha");
    EXPECT_FALSE(window.action("MenuBtnAlpha")->isChecked());

    // Tab moves the focus on; a letter still opens the quick search.
    window.directoryGrid()->setFocus();
    // A grid answers typed characters with the quick search, so Tab and Shift+Tab have to be kept
    // out of it. The dialog counter remains 0 after both.
    QTest::keyClick(window.directoryGrid(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), window.directoryGrid());
    EXPECT_EQ(dialogs.dialogsShown, 0) << "Tab opens no quick search";
    QTest::keyClick(window.textureGrid(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(dialogs.dialogsShown, 0);
    // Closes the popup as soon as it is shown. The counter of 1 afterwards belongs to the letter
    // R, since the keys before it opened nothing.
    dialogs.dialogScripts.push_back([](QDialog& popup) { popup.reject(); });
    QTest::keyClick(window.directoryGrid(), Qt::Key_R);
    EXPECT_EQ(dialogs.dialogsShown, 1);

    // An unexpected message is printed with its text, so a failure here names the command's
    // complaint and not just a list that was not empty.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(EditorWindow, OpenListsEntriesByNameAndTheFirstDictionary)
{
    open(editorFixture().dir);
    // The request records what the file dialog was asked to show, so the filter can be checked
    // although no real dialog appears.
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "GTA3 Resources (*.dir *.img *.txd)");
    EXPECT_EQ(window.dataFile(), editorFixture().img);
    // The caption names the file the user chose, gta3.dir, while dataFile gives the .img. Both are
    // derived from the one path he picked.
    EXPECT_EQ(window.windowTitle(), "gta3.dir - Texrigger Beta3");
    EXPECT_EQ(names(window.RxM()), test::namesInOpenOrder());
    // The first entry in name order becomes current on opening, and its dictionary is listed and
    // its first texture shown without a further click.
    EXPECT_EQ(currentName(window.RxM()), "../up.txd");
    EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"../esc"});
    EXPECT_TRUE(window.colourView()->hasPicture());
    for (const char* name : {"BtnMassExport1", "BtnExportSingle", "BtnMassExport", "BtnSortExt", "BtnSaveTGA"})
        EXPECT_TRUE(window.action(name)->isEnabled()) << name;

    // A second Open keeps nothing of the first.
    open(editorFixture().looseTxd);
    // A loose dictionary is its own data file and appears as a directory with a single entry. Its
    // textures come in name order regardless of case: comparing bytes would put "Zeta" before
    // "a.b".
    EXPECT_EQ(window.dataFile(), editorFixture().looseTxd);
    EXPECT_EQ(window.windowTitle(), "loose.txd - Texrigger Beta3");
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

// Goes through three failures in a row: a missing directory, a directory whose data file is
// missing, and a selection made while it is still missing. The message count grows by one each
// time, so neither a silent failure nor a doubled message passes.
TEST_F(EditorWindow, FailuresAreShownAndLeaveLocksCursorAndViewsRestored)
{
    const std::filesystem::path folder = freshFolder("no-img");
    open(folder / "missing.dir");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "Cannot open file " + q(folder / "missing.dir"));
    EXPECT_EQ(window.windowTitle(), "Texrigger Beta3 ") << "no file is open";
    // The path of the data file is set from the chosen name even though opening failed, whereas
    // the caption and the table go back to those of a window without a file.
    EXPECT_EQ(window.dataFile(), folder / "missing.img");
    EXPECT_TRUE(window.RxM().isEmpty());
    EXPECT_FALSE(window.action("BtnSortExt")->isEnabled());

    // A directory without its data file: the entries are listed, each
    // dictionary fails to list and says why.
    std::filesystem::copy_file(editorFixture().dir, folder / "gta3.dir");
    open(folder / "gta3.dir");
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1], "Cannot open file " + q(folder / "gta3.img"));
    // The directory is read by itself, so its nine entries stay listed. What fails is reading the
    // first dictionary from the missing .img.
    EXPECT_EQ(window.RxM().count(), 9);
    EXPECT_TRUE(window.QueryTXD().isEmpty());
    EXPECT_FALSE(window.action("BtnSaveTGA")->isEnabled());
    EXPECT_FALSE(window.action("BtnSortExt")->isEnabled()) << "the items of a failed Open keep their state";
    // Selecting another dictionary tries the data file again and reports again, so the number of
    // messages goes from 2 to 3.
    selectEntry("road.txd");
    EXPECT_EQ(dialogs.messages.size(), 3);
}

TEST_F(EditorWindow, FindTextureReadsEveryDictionaryOnceAndGoesToTheRowChosen)
{
    open(editorFixture().dir);
    selectEntry("Alpha.TXD");
    // The typed text is in capitals and finds "Zeta": the search ignores case and looks for a part
    // of the name.
    dialogs.inputs.push_back(QString("ZET"));
    // Set inside the script and checked after the command. It stays 0 if the dialog never appears
    // or the cast fails, because an ASSERT inside the script leaves only the script.
    int rows = 0;
    dialogs.dialogScripts.push_back([&](QDialog& dialog) {
        auto* list = dynamic_cast<FoundTexturesDialog*>(&dialog);
        ASSERT_NE(list, nullptr);
        rows = list->table()->rowCount();
        ASSERT_GE(rows, 1);
        EXPECT_EQ(list->table()->item(0, 0)->text(), "road.txd");
        EXPECT_EQ(list->table()->item(0, 1)->text(), "Zeta");
        // Raises the table's own signal in place of a mouse double click. The window must then
        // select the dictionary first and the texture within it second, since the texture table
        // lists one dictionary at a time.
        list->table()->cellDoubleClicked(0, 1);
    });
    trigger("BtnFindTexture");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(dialogs.inputPrompts, QStringList{"Texture name contains"});
    EXPECT_EQ(currentName(window.RxM()), "road.txd");
    EXPECT_EQ(currentName(window.QueryTXD()), "Zeta");

    // Later searches filter what the first one read.
    dialogs.inputs.push_back(QString("no such name"));
    trigger("BtnFindTexture");
    // A search without a hit shows a message instead of an empty list. That is why three searches
    // end with only two dialogs shown.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "No texture of gta3.img has a name containing \"no such name\".");
    dialogs.inputs.push_back(QString("road"));
    dialogs.dialogScripts.push_back([](QDialog& dialog) { dialog.reject(); });
    trigger("BtnFindTexture");
    EXPECT_EQ(currentName(window.QueryTXD()), "Zeta") << "a closed list goes nowhere";
    EXPECT_EQ(dialogs.dialogsShown, 2) << "a list for each search that found something";
}

TEST_F(EditorWindow, ADictionaryCutShortSaysSoAndKeepsItsDamagedTextureOffTheExportList)
{
    const std::filesystem::path folder = freshFolder("cut-short");
    // A 32 by 32 picture at 16 bits a pixel takes 2048 bytes. Taking 1000 bytes off the end
    // damages the last record only, so "first" stays whole and serves as the counterexample below.
    sample::Bytes cut = sample::dictionary({sample::kindRecord("first", 8, 8, {RasterLayout::Rgb565, 1}, 1),
                                            sample::kindRecord("second", 32, 32, {RasterLayout::Rgb565, 1}, 2)});
    cut.resize(cut.size() - 1000); // half of second's pixels
    writeWholeFile(folder / "cut.txd", cut);
    open(folder / "cut.txd");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"first", "second"}));
    // The damage is announced in the status bar, without a message box, because the listing itself
    // succeeded and both names can be shown.
    const QString line = window.statusBar()->currentMessage();
    EXPECT_TRUE(line.startsWith("cut.txd: texture second: ")) << line.toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // The damaged texture can be selected but is refused when it is to be exported. The list is
    // checked to be empty, so the refusal comes before anything is added.
    selectTexture("second");
    trigger("BtnExport");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("The texture second is damaged and cannot go on the export list: "))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(window.exportWindow()->Ex().isEmpty());
    // The sound texture of the same file is accepted: the refusal depends on the texture, not on
    // the dictionary it is in.
    selectTexture("first");
    trigger("BtnExport");
    EXPECT_EQ(window.exportWindow()->Ex().count(), 1);
    window.exportWindow()->close();

    // A count that claims more records than there are: the rows before
    // the end stay listed and the status bar says where it ended.
    writeWholeFile(folder / "short.txd",
                   sample::dictionaryWithCount({sample::kindRecord("only", 8, 8, {RasterLayout::Rgb565, 1}, 3)}, 2));
    open(folder / "short.txd");
    // One record is written under a count of 2. The same sentence must appear as an error and in
    // the status bar, and the record before the end must still be listed.
    const QString ended = "Texture dictionary short.txd claims 2 textures but ends after 1";
    EXPECT_EQ(dialogs.errors, QStringList{ended});
    EXPECT_EQ(window.statusBar()->currentMessage(), ended);
    EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"only"});

    // A sound dictionary clears the line.
    open(editorFixture().looseTxd);
    // The line would otherwise describe a file that is no longer the one listed.
    EXPECT_EQ(window.statusBar()->currentMessage(), "");
}

TEST_F(EditorWindow, APictureIsNotReadWhileAnotherProgramChangesTheFile)
{
    const std::filesystem::path folder = freshFolder("busy-preview");
    // The test takes a lock on the data file, so it works on copies and leaves the shared fixture
    // files untouched.
    std::filesystem::copy_file(editorFixture().dir, folder / "gta3.dir");
    std::filesystem::copy_file(editorFixture().img, folder / "gta3.img");
    open(folder / "gta3.dir");
    // Lists the dictionary while the file is still free. What meets the lock below is then the
    // reading of one picture, not the listing.
    selectEntry("road.txd");
    {
        // Another program's edit under way: its lock on the data file,
        // taken through a descriptor of its own, as a second process would.
        const int other = ::open((folder / "gta3.img").c_str(), O_RDONLY);
        // A flock lock belongs to the open file description, not to the process. A separate open
        // in the same process therefore conflicts with the editor's own lock, and closing the
        // descriptor at the end of the block releases it.
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        selectTexture("road");
        ::close(other);
    }
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "Another program is changing " + q(folder / "gta3.img") +
                                       " right now; try again when it has finished.");
    // With the lock gone the next selection reads normally. The count stays at 1, and the picture
    // is compared with one built directly from the file, so a leftover picture would not pass.
    selectTexture("Zeta");
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(window.colourView()->picture().bgra,
              decodeTga(BuildColourImage(window.dataFile(), currentTexture())).bgra);
}

TEST_F(EditorWindow, TitleClicksAndSortOnExtensionKeepTheCurrentEntry)
{
    open(editorFixture().dir);
    selectEntry("noext");
    QHeaderView* header = window.directoryGrid()->horizontalHeader();
    // Clicks a few pixels inside the left edge of the FPos title. Sorting by position puts
    // road.txd first, because it starts at 0.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(1) + 5, 5));
    EXPECT_EQ(names(window.RxM()), (std::vector<std::string>{"road.txd", "model.dff", "Alpha.TXD", "DUP.col",
                                                             "dup.col", "noext", "../up.txd", "empty.txd",
                                                             "zz.txd.bak"}));
    EXPECT_EQ(currentName(window.RxM()), "noext");

    openAndClose(window.directoryMenu());
    trigger("BtnSortExt");
    // Only the part after the last dot counts: "noext" has none and comes first, and "zz.txd.bak"
    // is sorted under bak, ahead of the col, dff and txd entries. Within one extension the entries
    // stand by name.
    EXPECT_EQ(names(window.RxM()), (std::vector<std::string>{"noext", "zz.txd.bak", "DUP.col", "dup.col",
                                                             "model.dff", "../up.txd", "Alpha.TXD", "empty.txd",
                                                             "road.txd"}));
    EXPECT_EQ(currentName(window.RxM()), "noext");
    // The table's current record and the grid's selected row are separate states. After sorting,
    // noext stands in row 0 and the grid has to have followed it there.
    EXPECT_EQ(window.directoryGrid()->currentIndex().row(), 0);
}

// Clicks a title as a user would, near its left edge. sectionPosition counts from the start of the
// first column and leaves the scroll offset out, so the grid must not be scrolled sideways.
void clickTitle(DataGrid* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(column) + 5, 5));
}

TEST_F(EditorWindow, TitlesSortBothWaysUnderTheirArrowAndNumbersAsNumbers)
{
    const auto file = freshFolder("sorting") / "sizes.txd";
    const sample::RecordShape shape{RasterLayout::Rgb565, 1};
    // The pixel sizes are chosen so that numeric and textual order differ. At 2 bytes a pixel the
    // records take 32768, 1024, 2048 and 4096 bytes; as text, 32768 would come before 4096, and a
    // width of 128 before one of 32.
    writeWholeFile(file, sample::dictionary({sample::kindRecord("big", 128, 128, shape, 1),
                                             sample::kindRecord("wide", 64, 8, shape, 2),
                                             sample::kindRecord("small", 32, 32, shape, 3),
                                             sample::kindRecord("tall", 32, 64, shape, 4)}));
    open(file);
    DataGrid* grid = window.textureGrid();
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 1) << "listed by name";
    struct Click {
        int column;
        std::vector<std::string> names;
        Qt::SortOrder order;
    };
    using V = std::vector<std::string>;
    // The clicks build on each other, so their order matters. The first click on another title
    // sorts ascending, and a second click on the same title turns it round. For equal widths the
    // height decides: "small" at 32 by 32 comes before "tall" at 32 by 64.
    const Click clicks[] = {
        {4, V{"small", "tall", "wide", "big"}, Qt::AscendingOrder},  // Dimensions: width, then height
        {4, V{"big", "wide", "tall", "small"}, Qt::DescendingOrder}, // the same title again
        {2, V{"wide", "small", "tall", "big"}, Qt::AscendingOrder},  // Size: 1024 < 2048 < 4096 < 32768
        {1, V{"big", "small", "tall", "wide"}, Qt::AscendingOrder},
        {1, V{"wide", "tall", "small", "big"}, Qt::DescendingOrder},
    };
    for (const Click& c : clicks) {
        clickTitle(grid, c.column);
        EXPECT_EQ(names(window.QueryTXD()), c.names) << "column " << c.column;
        EXPECT_EQ(header->sortIndicatorSection(), c.column);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
    }
    // Listed again, a dictionary keeps the order chosen.
    window.directoryGrid()->selectRow(0);
    // Makes the file's first entry current again, which lists its textures anew. They must come
    // back in the order of the last click, by name descending, and not in the order of a fresh
    // opening.
    window.RxM().setCurrent(0);
    EXPECT_EQ(names(window.QueryTXD()), (V{"wide", "tall", "small", "big"}));

    // The directory's titles too; Sort on extension takes the arrow away.
    DataGrid* directory = window.directoryGrid();
    // The directory was opened in ascending name order, so a single click on Name already counts
    // as the second one and turns the order round.
    clickTitle(directory, 0);
    EXPECT_EQ(directory->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder) << "opened in name order";
    openAndClose(window.directoryMenu());
    trigger("BtnSortExt");
    // None of the grid's titles stands for the extension, so an arrow left over any of them would
    // name an order the rows are not in.
    EXPECT_FALSE(directory->horizontalHeader()->isSortIndicatorShown());
}

TEST_F(EditorWindow, SeveralTexturesAreSelectedAndTheGridsMenuActsOnThemAll)
{
    open(editorFixture().looseTxd); // a.b, mip, road, Zeta
    DataGrid* grid = window.textureGrid();
    // Column 1 is the name. The centre is computed from the grid's own layout, so the clicks hit
    // whichever row height is in use.
    auto rowCentre = [grid](int row) { return grid->visualRect(grid->model()->index(row, 1)).center(); };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(0));
    // Ctrl adds row 2 to row 0. The Shift click that follows extends from row 2 to row 3 and
    // leaves row 0 selected, which gives 0, 2 and 3 with row 1 skipped.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(2));
    EXPECT_EQ(grid->selectedRowsInOrder(), (std::vector<int>{0, 2}));
    EXPECT_EQ(currentName(window.QueryTXD()), "road") << "the row reached last is shown";
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(3));
    EXPECT_EQ(grid->selectedRowsInOrder(), (std::vector<int>{0, 2, 3}));

    QMenu* menu = window.textureMenu();
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items.join(", ").toStdString(), "&Save selected..., Add to export list, Import Texture, Import Alpha, "
                                           "Add &texture..., &Remove, Re&name...");
    // Raises the signal that a right click on the grid raises. The menu is visible once the call
    // returns, so it was opened without waiting for a choice and has to be hidden here.
    grid->customContextMenuRequested(rowCentre(2));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    for (const char* name : {"BtnSaveSelected", "BtnExport", "BtnImport"})
        EXPECT_TRUE(window.action(name)->isEnabled()) << name;

    trigger("BtnExport");
    // One trigger adds all three selected textures, although only one of them is the current
    // record.
    EXPECT_EQ(window.exportWindow()->Ex().count(), 3);
    window.exportWindow()->close();
    const std::filesystem::path folder = freshFolder("save-selected");
    dialogs.folders.push_back(q(folder));
    trigger("BtnSaveSelected");
    // The dot in "a.b" is part of the name: the file is a.b.tga, with the extension added and
    // nothing cut off. The unselected mip must leave no file.
    for (const char* file : {"a.b.tga", "road.tga", "Zeta.tga"})
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
    EXPECT_FALSE(std::filesystem::exists(folder / "mip.tga"));
    // Saving has to read each selected texture in turn. The texture that was current before, the
    // last one clicked, must be current again afterwards.
    EXPECT_EQ(currentName(window.QueryTXD()), "Zeta") << "the texture shown before";
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("3")) << dialogs.messages[0].toStdString();
}

TEST_F(EditorWindow, SelectionListsTexturesAndShowsThem)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"a.b", "mip", "road", "Zeta"}));
    // Keeps the record of a.b, the first texture listed, so that the colour view and later the
    // alpha view can be compared with pictures built from the same record.
    const TextureEntry first = currentTexture();
    EXPECT_EQ(window.colourView()->picture().bgra, decodeTga(BuildColourImage(window.dataFile(), first)).bgra);

    trigger("BtnAlpha");
    EXPECT_TRUE(window.alphaView()->isVisible());
    // Opening the alpha view splits the panel evenly. The division is an integer one, so an odd
    // width loses its last pixel in this comparison too.
    EXPECT_EQ(window.alphaView()->width(), window.previewPanel()->width() / 2);
    EXPECT_EQ(window.alphaView()->picture().bgra, decodeTga(BuildAlphaImage(window.dataFile(), first)).bgra);

    // A texture of a kind the editor cannot show: no box, both views
    // cleared, and the colour view says why.
    selectTexture("mip");
    // A kind that cannot be shown is an expected case, not an error: the reason is written in the
    // colour view and no box interrupts the user who steps through the rows.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_FALSE(window.colourView()->hasPicture());
    EXPECT_FALSE(window.alphaView()->hasPicture());
    EXPECT_EQ(window.colourView()->notice(),
              "4x4, unknown kind (raster format 0x0700, depth 16): this kind is not shown");
    // The notice has to go away with the next texture that can be shown, or it would stand over a
    // valid picture.
    selectTexture("road");
    EXPECT_TRUE(window.colourView()->notice().isEmpty());
    EXPECT_TRUE(window.alphaView()->hasPicture());

    // An entry that is not a dictionary empties the texture table and disables the commands that
    // need a current texture.
    selectEntry("model.dff");
    EXPECT_TRUE(window.QueryTXD().isEmpty());
    EXPECT_FALSE(window.colourView()->hasPicture());
    EXPECT_TRUE(window.alphaView()->hasPicture()) << "the alpha view keeps its last picture";
    for (const char* name : {"BtnSaveTGA", "BtnImport", "BtnExport", "BtnSaveAlpha", "BtnImportAlpha"})
        EXPECT_FALSE(window.action(name)->isEnabled()) << name;

    // This entry is listed as a dictionary although its last extension is bak, which sets it apart
    // from model.dff above.
    selectEntry("zz.txd.bak");
    EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"bak"});
    EXPECT_TRUE(window.action("BtnSaveTGA")->isEnabled());
    selectEntry("empty.txd");
    EXPECT_TRUE(window.QueryTXD().isEmpty());
    EXPECT_FALSE(window.colourView()->hasPicture());

    // A title click orders this and every later listing: Type, then Pos.
    selectEntry("road.txd");
    QHeaderView* header = window.textureGrid()->horizontalHeader();
    // Column 3 is Type. The sort field is kept by the window rather than by the listing, so the
    // dictionaries selected next are checked to arrive in the same order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(3) + 5, 5));
    EXPECT_EQ(window.txdSortField(), "Type");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"Zeta", "road", "a.b", "mip"}));
    selectEntry("Alpha.TXD");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"first32", "second8"}));
    selectEntry("road.txd");
    // With road.txd listed by type, its first row is no longer a.b. The row made current after
    // listing is the first of the chosen order, not a remembered name.
    EXPECT_EQ(currentName(window.QueryTXD()), "Zeta");
    EXPECT_TRUE(window.colourView()->notice().isEmpty()) << "Zeta, now first, is shown";
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(EditorWindow, LevelBoxStepsTheViewsThroughTheMipLevels)
{
    const auto file = freshFolder("levels") / "levels.txd";
    // The first texture has five levels and the second only one, so the box can be checked both
    // stepping and hidden.
    writeWholeFile(file, sample::dictionary({sample::kindRecord("dxt5", 20, 12, {RasterLayout::Dxt5, 5}, 1),
                                             sample::kindRecord("single", 8, 8, {RasterLayout::Rgb565, 1}, 2)}));
    open(file);
    trigger("BtnAlpha");
    selectTexture("dxt5");
    QSpinBox* box = window.levelBox();
    EXPECT_TRUE(box->isVisible());
    // The box and the preview may have different parents, so both rectangles are mapped to window
    // coordinates before they are compared. Unmapped rectangles could overlap or miss by accident.
    const QRect boxInWindow(box->mapTo(&window, QPoint(0, 0)), box->size());
    const QRect previewInWindow(window.previewPanel()->mapTo(&window, QPoint(0, 0)), window.previewPanel()->size());
    EXPECT_FALSE(boxInWindow.intersects(previewInWindow)) << "the box covers no picture";
    // Levels are counted from 0, so five levels end at 4. Each step halves the width: 20, 10, 5,
    // 2, 1.
    EXPECT_EQ(box->maximum(), 4);
    EXPECT_EQ(window.colourView()->picture().width, 20);

    // Level 2 of a 20 pixel wide picture is 20 / 4 = 5 pixels wide. Both views must change, and
    // each is compared with an image built for that same level.
    box->setValue(2);
    const TextureEntry dxt5 = currentTexture();
    EXPECT_EQ(window.colourView()->picture().bgra, decodeTga(BuildColourImage(window.dataFile(), dxt5, 2)).bgra);
    EXPECT_EQ(window.colourView()->picture().width, 5);
    EXPECT_EQ(window.alphaView()->picture().bgra, decodeTga(BuildAlphaImage(window.dataFile(), dxt5, 2)).bgra);

    // Another texture opens at its full size; one of a single level has nothing to step.
    selectTexture("single");
    // Level 2 was chosen for the texture before. Carrying it over would ask a texture with one
    // level for a level it does not have.
    EXPECT_EQ(box->value(), 0);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(window.colourView()->picture().width, 8);
    selectTexture("dxt5");
    EXPECT_EQ(box->value(), 0);
    EXPECT_EQ(window.colourView()->picture().width, 20);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(EditorWindow, ImportAlphaCaptionFollowsTheTextureSelection)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    selectTexture("road");
    // The caption depends on the texture selected: "road" can take an alpha channel alone, while
    // for "a.b" the command offers texture and alpha together.
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Alpha");
    selectTexture("a.b");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Texture+Alpha");
    // A listing shows its first texture without touching the caption.
    selectEntry("Alpha.TXD");
    EXPECT_EQ(currentName(window.QueryTXD()), "first32");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Texture+Alpha");
    // first32 is already current after the listing, so selecting it would be no change of row.
    // Going to second8 and back makes it a selection by the user, and that does update the
    // caption.
    selectTexture("second8");
    selectTexture("first32");
    EXPECT_EQ(window.action("BtnImportAlpha")->text(), "Import Alpha");
}

TEST_F(EditorWindow, MenusSetTheirItemsBeforeOpening)
{
    QMenu* exportMenu = window.exportMenuButton()->menu();
    QMenu* importMenu = window.importMenuButton()->menu();
    // Opens the menu before any file is open. There is no current entry whose name could be put in
    // the caption, so "Extract" has to stay as it was.
    openAndClose(window.directoryMenu());
    EXPECT_EQ(window.action("BtnExportSingle")->text(), "Extract") << "an empty table changes nothing";

    open(editorFixture().dir);
    selectEntry("road.txd");
    // The first pass runs with the alpha view closed, the second after it has been opened. Saving
    // alpha follows the view, because it saves what is shown there; importing alpha reads from
    // outside and does not depend on it.
    for (bool alphaShown : {false, true}) {
        if (alphaShown)
            trigger("BtnAlpha");
        openAndClose(exportMenu);
        openAndClose(importMenu);
        EXPECT_EQ(window.action("BtnSaveAlpha")->isEnabled(), alphaShown);
        EXPECT_TRUE(window.action("BtnImportAlpha")->isEnabled()) << "whatever the views show";
    }
    openAndClose(window.directoryMenu());
    // The caption is made from the current entry each time the menu opens, so it has to be read
    // after openAndClose and not straight after the selection.
    EXPECT_EQ(window.action("BtnExportSingle")->text(), "Extract road.txd");
    EXPECT_TRUE(window.action("BtnExtractTGA")->isEnabled());
    selectEntry("model.dff");
    openAndClose(window.directoryMenu());
    openAndClose(exportMenu);
    EXPECT_EQ(window.action("BtnExportSingle")->text(), "Extract model.dff");
    // model.dff has no textures, so exporting all of them is disabled, while extracting the entry
    // itself is still offered under its name.
    EXPECT_FALSE(window.action("BtnExtractTGA")->isEnabled());
    EXPECT_FALSE(window.action("BtnSaveAlpha")->isEnabled());
}

TEST_F(EditorWindow, QuickSearchInTheDirectoryGridListsOnlyOnClosing)
{
    open(editorFixture().dir);
    QuickSearchPopup* popup = window.quickSearch();
    // Set at the end of the script. It shows that the popup really opened and that the checks
    // inside it were reached.
    bool checked = false;
    dialogs.dialogScripts.push_back([&](QDialog&) {
        // The key that opened the popup is already in the edit as its first character and has
        // already been searched for.
        EXPECT_EQ(popup->searchEdit()->text(), "m");
        EXPECT_EQ(currentName(window.RxM()), "model.dff");
        // The Name field takes a loose dictionary's whole file name.
        EXPECT_EQ(popup->searchEdit()->maxLength(), DirectoryNameWidth + 1);
        const QScreen* screen = window.directoryGrid()->screen();
        EXPECT_EQ(popup->pos(), quickSearchPosition(window.directoryGrid()->currentCellOnScreen(), popup->size(),
                                                    screen->geometry().width()));
        // Only model.dff starts with "m" and no name starts with "mx", so the edit drops the x and
        // stays at "m". The o typed below is accepted, as "mo" still fits.
        QTest::keyClicks(popup->searchEdit(), "x");
        EXPECT_EQ(popup->searchEdit()->text(), "m") << "a character no name continues with is taken back";
        EXPECT_TRUE(window.dirLock());
        // The table has moved to model.dff while the textures are still those of the entry current
        // before. Listing waits for the popup to close, so typing does not read a dictionary for
        // each key.
        EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"../esc"}) << "nothing listed while typing";
        QTest::keyClicks(popup->searchEdit(), "o");
        QTest::keyClick(popup->searchEdit(), Qt::Key_Escape);
        checked = true;
    });
    // The call comes back only after the popup has closed. The checks below therefore see the
    // state after the deferred listing.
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
    // Moves the window so that only 200 pixels of it stay on the screen. The popup then has no
    // room to the right of the cell and must change sides.
    window.move(screenWidth - 200, window.y());
    QApplication::processEvents();
    dialogs.dialogScripts.push_back([&](QDialog&) {
        // The popup was opened with the digit 2, but no entry has the position 2, so the digit has
        // been taken back and the edit is empty.
        EXPECT_EQ(popup->searchEdit()->text(), "");
        EXPECT_EQ(popup->searchEdit()->maxLength(), 10);
        QTest::keyClicks(popup->searchEdit(), "0");
        EXPECT_EQ(currentName(window.RxM()), "road.txd");
        const QRect cell = window.directoryGrid()->currentCellOnScreen();
        // The popup's right edge meets the cell's left edge: its x is the cell's left minus the
        // popup's own width, and its top is level with the cell.
        EXPECT_EQ(popup->pos(), QPoint(cell.left() - popup->width(), cell.top()));
        QTest::keyClick(popup->searchEdit(), Qt::Key_Return);
    });
    QTest::keyClick(window.directoryGrid(), Qt::Key_2, {}, -1);
    EXPECT_EQ(currentName(window.RxM()), "road.txd");
    EXPECT_EQ(window.QueryTXD().count(), 4);

    // Enter opens the search and closes it at once; the entry is listed anew.
    window.QueryTXD().clear();
    // Fails the test if it is ever run. The popup still counts as shown, which makes the total 3,
    // but it must close itself before a script gets a turn.
    dialogs.dialogScripts.push_back([](QDialog&) { ADD_FAILURE() << "the popup should have closed"; });
    QTest::keyClick(window.directoryGrid(), Qt::Key_Return);
    // The script was not used up and would otherwise be run for the next dialog.
    dialogs.dialogScripts.clear();
    // The texture table was cleared just before, so four rows can only come from the entry being
    // listed again.
    EXPECT_EQ(window.QueryTXD().count(), 4);
    EXPECT_EQ(dialogs.dialogsShown, 3);
}

TEST_F(EditorWindow, QuickSearchInTheTextureGridShowsEachTextureReached)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    // Puts the cursor in the Name column, since the column of the current cell decides which field
    // the typed letters search.
    window.textureGrid()->setCurrentIndex(window.textureGrid()->model()->index(0, 1));
    dialogs.dialogScripts.push_back([&](QDialog& popup) {
        // Here the picture already follows while the popup is open: road's 2 by 2 picture has
        // replaced the 2 by 1 picture of a.b. In the directory grid the listing waits for the
        // popup to close.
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
    // Compares the whole file byte for byte with the image built for the current record, so a
    // difference in the header fails as well as one in the pixels.
    EXPECT_EQ(fileBytes(out / "road.tga"), BuildColourImage(window.dataFile(), currentTexture()));

    trigger("BtnAlpha");
    for (const char* texture : {"a.b", "Zeta"}) {
        selectTexture(texture);
        // The answer ends in .bmp, which is not one of the offered formats. The file is then
        // written as "a.b.bmp.tga": the extension is added to the name and does not replace the
        // one given.
        dialogs.files.push_back(q(out / (std::string(texture) + ".bmp")));
        // Opening the menu is what sets whether alpha can be saved for the texture just selected,
        // so it is repeated for each one.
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
    // The two saving commands form their proposals differently. Save Texture cuts at the last dot
    // and adds .tga: "a.b" gives "a.tga", and "../esc", whose last dot is its second character,
    // gives "..tga". Save Alpha-Channel keeps the whole name and turns the slash into an
    // underscore: ".._esc.tga". For "road" it adds an m.
    const Case cases[] = {
        {"BtnSaveTGA", "road.txd", "road", "road.tga", "Targa Image (*.tga);;PNG Image (*.png)", false},
        {"BtnSaveTGA", "road.txd", "a.b", "a.tga", "Targa Image (*.tga);;PNG Image (*.png)", false},
        {"BtnSaveAlpha", "road.txd", "road", "roadm.tga", "Targa Images (*.tga);;PNG Images (*.png)", true},
        {"BtnSaveAlpha", "road.txd", "a.b", "a.b.tga", "Targa Images (*.tga);;PNG Images (*.png)", true},
        {"BtnSaveAlpha", "road.txd", "Zeta", "Zeta.tga", "Targa Images (*.tga);;PNG Images (*.png)", true},
        {"BtnExportSingle", "model.dff", nullptr, "model.dff", "GTA3 Resources (*.txd *.dff)", true},
        // A name that would climb out of the dialog's folder is proposed safe.
        {"BtnSaveTGA", "../up.txd", "../esc", "..tga", "Targa Image (*.tga);;PNG Image (*.png)", false},
        {"BtnSaveAlpha", "../up.txd", "../esc", ".._esc.tga", "Targa Images (*.tga);;PNG Images (*.png)", true},
        {"BtnExportSingle", "../up.txd", nullptr, ".._up.txd", "GTA3 Resources (*.txd *.dff)", true},
    };
    open(editorFixture().dir);
    // With the alpha view closed the alpha commands in the table would be disabled and would ask
    // nothing.
    trigger("BtnAlpha");
    for (const Case& c : cases) {
        selectEntry(c.entry);
        if (c.texture)
            selectTexture(c.texture);
        // Both menus are opened for each case because they set the state and captions of their
        // items only at that moment, and the cases change entry and texture.
        openAndClose(window.exportMenuButton()->menu());
        openAndClose(window.directoryMenu());
        dialogs.files.push_back(std::nullopt);
        trigger(c.command);
        ASSERT_FALSE(dialogs.fileRequests.empty());
        // Copied before the list is cleared, since a reference to its last element would dangle.
        // Clearing also makes the check above fail in the next round if that command shows no
        // dialog.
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
    // The position and size of the entry are taken from the table and used as a byte range in the
    // .img, so the file written must be exactly that slice, with nothing converted.
    const ResourceEntry entry = resourceEntryAt(window.RxM(), window.RxM().current());
    EXPECT_EQ(fileBytes(out / "m.dff"),
              std::vector<uint8_t>(img.begin() + entry.fpos, img.begin() + entry.fpos + entry.size));
}

TEST_F(EditorWindow, MassExtractCopiesTheChosenEntriesAndComesBack)
{
    // The last part of the path does not exist yet, which brings up the question whether to create
    // it. That question is the first of the two messages expected below.
    const std::filesystem::path out = freshFolder("gui-mass") / "new";
    open(editorFixture().dir);
    selectEntry("road.txd");
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& chooser = static_cast<ResourceChooserDialog&>(dialog);
        ASSERT_EQ(chooser.availableList()->count(), 9);
        EXPECT_EQ(chooser.availableList()->item(0)->text(), "../up.txd");
        // Selects DUP.col, dup.col and noext by their places in name order. They arrive in the
        // chosen list in reverse, noext first, and six of the nine entries remain available.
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
    // A question and a notice are recorded in the same list, in the order they appeared, so this
    // also shows that the folder was settled before the result was reported.
    EXPECT_EQ(dialogs.messages,
              (QStringList{"The specified directory does not exist. Create it?", "Wrote 3 files to " + q(out)}));
    const std::vector<uint8_t> img = fileBytes(editorFixture().img);
    // Reads the directory file again on its own and compares names exactly, so the expected bytes
    // do not depend on the window's table. A name not found gives an empty vector.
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
        // The double click falls on a chosen list that is still empty and must do nothing: the
        // checks below still find all entries on one side and then on the other.
        QTest::mouseDClick(chooser.chosenList()->viewport(), Qt::LeftButton);
        chooser.includeAllButton()->click();
        EXPECT_EQ(chooser.availableList()->count(), 0);
        EXPECT_FALSE(chooser.includeButton()->isEnabled() || chooser.includeAllButton()->isEnabled());
        EXPECT_TRUE(chooser.excludeButton()->isEnabled() && chooser.excludeAllButton()->isEnabled());
        chooser.excludeAllButton()->click();
        EXPECT_EQ(chooser.chosenList()->count(), 0);
        chooser.okButton()->click();
    });
    // No folder answer is queued for this run, because an empty choice has to end the command
    // before it asks for one.
    trigger("BtnMassExport");
    EXPECT_EQ(currentName(window.RxM()), "road.txd");

    // A loose dictionary is its one entry, chosen already.
    open(editorFixture().looseTxd);
    // With a single entry there is nothing to pick, so it starts on the chosen side. The script
    // rejects the dialog, and nothing is extracted.
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& chooser = static_cast<ResourceChooserDialog&>(dialog);
        EXPECT_EQ(chooser.chosenItems(), QStringList{"loose.txd"});
        EXPECT_EQ(chooser.availableList()->count(), 0);
        chooser.reject();
    });
    trigger("BtnMassExport1");
    EXPECT_EQ(dialogs.dialogsShown, 3);
}

TEST_F(EditorWindow, ExportAllTexturesWritesEachAndReturnsToTheTexture)
{
    // A folder that does not exist is made, with its missing parents, once
    // the user agrees.
    const std::filesystem::path out = freshFolder("gui-all") / "new" / "deeper";
    open(editorFixture().dir);
    selectEntry("Alpha.TXD");
    selectTexture("second8");
    openAndClose(window.directoryMenu());
    dialogs.folders.push_back(q(out));
    dialogs.confirmations.push_back(true);
    trigger("BtnExtractTGA");
    // Compares each file with the image of its own record, found through the name, so two pictures
    // written under each other's names would fail.
    for (const TextureEntry& t : texturesInTableOrder(window.QueryTXD()))
        EXPECT_EQ(fileBytes(out / (t.name + ".tga")), BuildColourImage(window.dataFile(), t)) << t.name;
    // The export works through all textures of the dictionary, so the one selected before has to
    // be made current again.
    EXPECT_EQ(currentName(window.QueryTXD()), "second8");
    EXPECT_EQ(dialogs.messages,
              (QStringList{"The specified directory does not exist. Create it?", "Wrote 2 files to " + q(out)}));
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // Declining the new folder writes nothing and makes no folder.
    const std::filesystem::path declined = freshFolder("gui-all-declined") / "new";
    // A folder is chosen but its creation is declined. The folder must not exist afterwards, so
    // nothing may be created before the answer is known.
    dialogs.folders.push_back(q(declined));
    dialogs.confirmations.push_back(false);
    trigger("BtnExtractTGA");
    EXPECT_FALSE(std::filesystem::exists(declined));

    // As PNG: the same pictures, read back through Qt.
    const std::filesystem::path png = freshFolder("gui-all-png");
    dialogs.folders.push_back(q(png));
    // The folder exists already, so no confirmation is queued for this run.
    trigger("BtnExtractPNG");
    for (const TextureEntry& t : texturesInTableOrder(window.QueryTXD())) {
        // QImage gives a null image when a file cannot be read, so the ASSERT separates a missing
        // or broken file from one with the wrong size.
        const QImage written(q(png / (t.name + ".png")));
        ASSERT_FALSE(written.isNull()) << t.name;
        EXPECT_EQ(written.size(), QSize(t.width, t.height)) << t.name;
    }
    EXPECT_FALSE(std::filesystem::exists(png / "second8.tga"));
}

TEST_F(EditorWindow, ExportAllTexturesAsksBeforeLeavingOutTexturesItCannotShow)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    selectTexture("road");
    openAndClose(window.directoryMenu());
    // The question names each texture that would be left out and why, and counts the rest:
    // road.txd has four textures, one of them cannot be shown, three remain.
    const QString question = "These textures cannot be exported:\n"
                             "Texture mip has a kind this editor cannot show (raster format 0x0700, depth 16)\n\n"
                             "Export the other 3 textures?";

    // No: nothing is asked further and nothing written.
    dialogs.confirmations.push_back(false);
    trigger("BtnExtractTGA");
    EXPECT_EQ(dialogs.messages, QStringList{question});

    // Yes: the others are written, and the notice says how many and where.
    const std::filesystem::path out = freshFolder("gui-all-partial");
    // Cleared so that the expected list below holds only the question and the notice of the second
    // run.
    dialogs.messages.clear();
    dialogs.confirmations.push_back(true);
    dialogs.folders.push_back(q(out));
    trigger("BtnExtractTGA");
    EXPECT_EQ(dialogs.messages, (QStringList{question, "Wrote 3 files to " + q(out)}));
    for (const char* name : {"a.b", "road", "Zeta"})
        EXPECT_TRUE(std::filesystem::exists(out / (std::string(name) + ".tga"))) << name;
    EXPECT_FALSE(std::filesystem::exists(out / "mip.tga"));
    EXPECT_EQ(currentName(window.QueryTXD()), "road");
}

TEST_F(EditorWindow, NamesThatWouldLeaveTheFolderAreWrittenInsideItUnderSafeNames)
{
    // The target is a folder inside a fresh one. The parent then holds nothing but that folder,
    // and anything written one level up would be seen by the count at the end.
    const std::filesystem::path out = freshFolder("gui-unsafe") / "inside";
    std::filesystem::create_directories(out);
    open(editorFixture().dir);
    ASSERT_EQ(currentName(window.RxM()), "../up.txd");
    openAndClose(window.directoryMenu());
    dialogs.folders.push_back(q(out));
    trigger("BtnExtractTGA");
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The slash becomes an underscore, so "../esc" turns into the plain file name ".._esc". The
    // notice tells the user which name was used, as he would not find the original one.
    EXPECT_TRUE(dialogs.messages[0].contains("Texture ../esc cannot be a file name as it is and was written as .._esc.tga"))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(out / ".._esc.tga"));

    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& chooser = static_cast<ResourceChooserDialog&>(dialog);
        chooser.availableList()->item(0)->setSelected(true);
        chooser.includeButton()->click();
        chooser.okButton()->click();
    });
    dialogs.folders.push_back(q(out));
    trigger("BtnMassExport");
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[1].contains("Entry ../up.txd cannot be a file name as it is and was written as .._up.txd"))
        << dialogs.messages[1].toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(out / ".._up.txd"));
    // Two files inside and one entry in the parent: both names that point upwards ended in the
    // chosen folder, and nothing was written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()), {}), 1);
}

// Sets the String fields of the directory table, row by row in its order.
void fillStrings(RecordTable& directory, const std::vector<std::string>& strings)
{
    // The strings are matched to rows by position, so there must be one for each row. A mismatch
    // leaves this helper before anything is written, but the calling test carries on.
    ASSERT_EQ(int(strings.size()), directory.count());
    const int current = directory.current();
    for (int row = 0; row < directory.count(); ++row) {
        // set writes to the current row, so the table has to be moved to each row in turn. The row
        // current at the start is restored afterwards.
        directory.setCurrent(row);
        directory.set(ResourceField::String, strings[row]);
    }
    directory.setCurrent(current);
}

// The counterpart of fillStrings. It reads by row number and does not move the current row, so a
// test can look at the strings and still check where a command stopped.
std::vector<std::string> strings(const RecordTable& directory)
{
    std::vector<std::string> out;
    for (int row = 0; row < directory.count(); ++row)
        out.push_back(directory.text(row, ResourceField::String));
    return out;
}

class FunctionKeys : public EditorWindow {
protected:
    // A key pressed as the window system delivers it: to the window, which
    // hands it to the focused control.
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
    int row() { return window.RxM().current(); }
};

TEST_F(FunctionKeys, EachKeyPressAsksOnceAndSearchesOnce)
{
    // Opening leaves row 0 current. With hits in rows 1, 3 and 5, each key press has its own place
    // to stop, and a press that searched twice would be seen to skip one.
    open(editorFixture().dir);
    fillStrings(window.RxM(), {"", "hit", "", "hit", "", "hit", "", "", ""});
    // A real input box takes the focus; when it closes, the window has no
    // focused control until the window system activates it again.
    dialogs.whileAsking = [] {
        // Takes the focus away while a question is open, as a real input box does. The next key
        // press then reaches a window without a focused control and still has to work.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
    };
    dialogs.inputs.push_back(QString("HIT"));
    press(Qt::Key_F3);
    EXPECT_EQ(dialogs.inputPrompts, QStringList{"String"}) << "F3 without a text asks once";
    EXPECT_EQ(window.findText(), "HIT");
    EXPECT_EQ(row(), 1) << "and searches once";
    press(Qt::Key_F3);
    EXPECT_EQ(dialogs.inputPrompts.size(), 1) << "a known text is searched without asking";
    EXPECT_EQ(row(), 3);
    // A cancelled F4 still searches, with the text kept from before, and moves on from row 3 to
    // row 5.
    dialogs.inputs.push_back(std::nullopt);
    press(Qt::Key_F4);
    EXPECT_EQ(dialogs.inputPrompts.size(), 2) << "F4 always asks, once";
    EXPECT_EQ(window.findText(), "HIT") << "a cancelled box keeps the text";
    EXPECT_EQ(row(), 5) << "and searches with it";
    dialogs.dialogScripts.push_back([](QDialog& dialog) { static_cast<ReplaceDialog&>(dialog).cancelButton()->click(); });
    press(Qt::Key_F5);
    EXPECT_EQ(dialogs.dialogsShown, 1) << "F5 opens one replace dialog";
    // The keys are not items of any visible toolbar.
    EXPECT_FALSE(window.action("BtnFind")->isVisible() || window.action("BtnReplace")->isVisible());
}

TEST_F(FunctionKeys, FindScansForwardWithoutWrappingAndListsOnlyWhereItStops)
{
    struct Case {
        const char* what;
        std::vector<std::string> strings;
        int start;
        const char* text;
        int expected;
    };
    // Each case gives the strings of all nine rows, the starting row, the text and the row
    // expected. The search begins one row below the start and ends at the last row, so from row 4
    // an x in row 0 is not found and row 4 stays current.
    const std::vector<Case> cases = {
        {"letters compared in either case", {"", "", "", "a Txd b", "", "", "", "", ""}, 0, "TXD", 3},
        {"the current row is never a match", {"", "", "x", "", "", "x", "", "", ""}, 2, "x", 5},
        {"no wrap to the top", {"x", "", "", "", "", "", "", "", ""}, 4, "x", 4},
        {"no match keeps the row", {"", "", "", "", "", "", "", "", ""}, 1, "x", 1},
        {"the last row finds nothing", {"x", "", "", "", "", "", "", "", "x"}, 8, "x", 8},
        {"non-ASCII letters only in the same case", {"", "\xC9", "", "\xE9", "", "", "", "", ""}, 0, "\xE9", 3},
    };
    open(editorFixture().dir);
    for (const Case& c : cases) {
        fillStrings(window.RxM(), c.strings);
        window.directoryGrid()->selectRow(c.start);
        // Each character of the literal is one Latin-1 byte, so \xE9 becomes a single letter. \xC9
        // in row 1 is its capital form; it is passed over, and row 3 is found.
        dialogs.inputs.push_back(QString::fromLatin1(c.text));
        // F4 is used because it asks for the text each time, whereas F3 would go on with the text
        // of the case before.
        press(Qt::Key_F4);
        EXPECT_EQ(row(), c.expected) << c.what;
    }
    // The entry found is listed; the dictionaries passed on the way
    // (Alpha.TXD, empty.txd) are not: the texture table moves exactly as
    // often as when road.txd is selected directly.
    fillStrings(window.RxM(), {"", "", "", "", "", "", "", "stop", ""});
    int textureMoves = 0;
    // Keeps the window's own handler so that the counting one can call it. The window goes on
    // working as usual while the moves are counted.
    const std::function<void()> show = window.QueryTXD().afterScroll;
    window.QueryTXD().afterScroll = [&] {
        ++textureMoves;
        show();
    };
    window.directoryGrid()->selectRow(0);
    // Selecting row 0 also lists a dictionary and moves the texture table. The count is reset
    // after that, so it covers the one step to be measured.
    textureMoves = 0;
    // Selecting row 7 directly gives the yardstick. The search covers the same distance and must
    // cause the same number of moves, so no row in between was listed.
    window.directoryGrid()->selectRow(7);
    const int oneListing = textureMoves;
    window.directoryGrid()->selectRow(0);
    textureMoves = 0;
    dialogs.inputs.push_back(QString("stop"));
    press(Qt::Key_F4);
    EXPECT_EQ(currentName(window.RxM()), "road.txd");
    EXPECT_EQ(names(window.QueryTXD()), (std::vector<std::string>{"a.b", "mip", "road", "Zeta"}));
    EXPECT_EQ(textureMoves, oneListing);
    // The counting handler refers to local variables of this test. It has to be taken out before
    // they go out of scope, because the window lives on into TearDown.
    window.QueryTXD().afterScroll = show;
}

TEST_F(FunctionKeys, ReplaceRewritesEveryStringAndCountsTheRowsChanged)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;
        const char *from, *to;
        bool caseSensitive;
        std::vector<std::string> after;
        int count;
    };
    // One empty string for each of the nine rows, since fillStrings insists on a full set.
    const std::vector<std::string> empty(9);
    // The count is of rows changed, not of places: "banana" with a made into aa becomes
    // "baanaanaa" in three places and counts once. In the second case rows 0, 1 and 8 change,
    // which gives 3. A row that ends up with the text it had is not counted.
    const std::vector<Case> cases = {
        {"inserted text is not scanned again", {"banana", "", "", "", "", "", "", "", ""}, "a", "aa", false,
         {"baanaanaa", "", "", "", "", "", "", "", ""}, 1},
        {"without case: both texts upper-cased", {"xaby", "XABY", "", "", "", "", "", "", "ab"}, "AB", "-", false,
         {"x-y", "X-Y", "", "", "", "", "", "", "-"}, 3},
        {"with case: exact", {"xaby", "XABY", "", "", "", "", "", "", ""}, "AB", "-", true,
         {"xaby", "X-Y", "", "", "", "", "", "", ""}, 1},
        {"a replacement equal to the text changes no row", {"aaa", "", "", "", "", "", "", "", ""}, "a", "a", false,
         {"aaa", "", "", "", "", "", "", "", ""}, 0},
        {"an empty from-text replaces nothing", {"abc", "", "", "", "", "", "", "", ""}, "", "x", false,
         {"abc", "", "", "", "", "", "", "", ""}, 0},
        {"all strings empty", empty, "a", "b", false, empty, 0},
    };
    open(editorFixture().dir);
    for (const Case& c : cases) {
        fillStrings(window.RxM(), c.before);
        // Starts in the middle on purpose: row 0 is changed as well, so the replacement covers the
        // whole table and not just the rows below the current one.
        window.directoryGrid()->selectRow(2);
        dialogs.messages.clear();
        dialogs.dialogScripts.push_back([&](QDialog& dialog) {
            auto& replace = static_cast<ReplaceDialog&>(dialog);
            // Typing an empty text sends no key, which leaves the edit empty as the case with an
            // empty from-text needs it.
            QTest::keyClicks(replace.fromEdit(), c.from);
            QTest::keyClicks(replace.toEdit(), c.to);
            replace.caseSensitiveBox()->setChecked(c.caseSensitive);
            QTest::mouseClick(replace.replaceAllButton(), Qt::LeftButton);
        });
        press(Qt::Key_F5);
        EXPECT_EQ(strings(window.RxM()), c.after) << c.what;
        EXPECT_EQ(dialogs.messages, QStringList{QString("Replaced in %1 strings").arg(c.count)}) << c.what;
        // The walk ends on the last row, which is listed as a selection.
        EXPECT_EQ(currentName(window.RxM()), "zz.txd.bak") << c.what;
        EXPECT_EQ(names(window.QueryTXD()), std::vector<std::string>{"bak"}) << c.what;
    }
}

TEST_F(FunctionKeys, CancelOrEscapeInTheReplaceDialogChangesNothing)
{
    open(editorFixture().dir);
    const std::vector<std::string> before = {"banana", "", "", "", "", "", "", "", ""};
    fillStrings(window.RxM(), before);
    window.directoryGrid()->selectRow(2);
    // Two scripts are queued, one for each press of F5 below, and they are used in this order.
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& replace = static_cast<ReplaceDialog&>(dialog);
        QTest::keyClicks(replace.fromEdit(), "a");
        replace.cancelButton()->click();
    });
    // Esc cancels wherever the focus is in the dialog.
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& replace = static_cast<ReplaceDialog&>(dialog);
        QTest::keyClicks(replace.fromEdit(), "a");
        replace.caseSensitiveBox()->setFocus();
        QTest::keyClick(replace.caseSensitiveBox(), Qt::Key_Escape);
        EXPECT_FALSE(replace.isVisible());
    });
    press(Qt::Key_F5);
    press(Qt::Key_F5);
    EXPECT_EQ(dialogs.dialogsShown, 2);
    EXPECT_EQ(strings(window.RxM()), before);
    // Row 2 is still current. A replacement that was carried out would have ended on the last row,
    // so this also shows that the table was not walked.
    EXPECT_EQ(currentName(window.RxM()), "DUP.col");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(EditorWindow, ReplaceDialogShowsEveryControlWholeAndReachesThemInOrder)
{
    ReplaceDialog dialog(&window);
    // Shown without exec, so control comes straight back and the test can measure the dialog while
    // it is open.
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.objectName(), "TFormReplace");
    EXPECT_EQ(dialog.windowTitle(), "Replace");
    EXPECT_EQ(dialog.size(), QSize(352, 105));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // Each control a user needs is inside the dialog, its caption whole, and
    // no two cover each other.
    struct Control {
        QWidget* widget;
        QString caption;
    };
    // The labels are looked up by object name, and a missing one gives a null pointer, which the
    // ASSERT in the loop catches before it is used. The edits have an empty caption, which excuses
    // them from the width check.
    const std::vector<Control> controls = {
        {dialog.findChild<QLabel*>("Label1"), "Replace"}, {dialog.fromEdit(), ""},
        {dialog.findChild<QLabel*>("Label2"), "with"},    {dialog.toEdit(), ""},
        {dialog.caseSensitiveBox(), "Case sensitive"},    {dialog.replaceAllButton(), "Replace all"},
        {dialog.cancelButton(), "Cancel"},
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* c = controls[i].widget;
        ASSERT_NE(c, nullptr) << i;
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
        EXPECT_TRUE(dialog.rect().contains(c->geometry())) << c->objectName().toStdString();
        // Reads the text through Qt's property system, so labels, edits, the check box and the
        // buttons can go through the same loop without a cast to each class.
        EXPECT_EQ(c->property("text").toString(), controls[i].caption) << c->objectName().toStdString();
        if (!controls[i].caption.isEmpty()) {
            // The size hint is the width a control asks for to show its caption whole, so a
            // narrower control would cut it off.
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->objectName().toStdString() << " cut";
        }
        // Starts after i, so each pair of controls is compared once and no control is compared
        // with itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(c->geometry().intersects(controls[j].widget->geometry()))
                << c->objectName().toStdString() << " covers " << controls[j].widget->objectName().toStdString();
    }
    EXPECT_FALSE(dialog.caseSensitiveBox()->isChecked());
    // Tab from the first edit: to, case, replace all, cancel.
    QStringList order;
    QWidget* w = dialog.fromEdit();
    // Walks the focus chain as Tab does. The chain also contains widgets that Tab skips, such as
    // labels, so the inner loop moves on at least one step and stops at the next widget that
    // accepts Tab.
    for (int i = 0; i < 5; ++i) {
        order << w->objectName();
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(order.join(','), "EditFrom,EditTo,cbCase,mxFlatButton1,mxFlatButton2");
}

TEST_F(FunctionKeys, EnterInTheReplaceDialogReplacesAll)
{
    open(editorFixture().dir);
    fillStrings(window.RxM(), {"banana", "", "", "", "", "", "", "", ""});
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        auto& replace = static_cast<ReplaceDialog&>(dialog);
        EXPECT_TRUE(replace.replaceAllButton()->isDefault());
        QTest::keyClicks(replace.fromEdit(), "an");
        QTest::keyClicks(replace.toEdit(), "AN");
        // The key goes to the edit, not to the button: Enter has to reach the default button from
        // wherever the user is typing.
        QTest::keyClick(replace.toEdit(), Qt::Key_Return);
        EXPECT_FALSE(replace.isVisible()) << "Enter answers as \"Replace all\"";
    });
    press(Qt::Key_F5);
    // Both places in the one string are replaced, "banana" to "bANANa", yet the message counts 1
    // because one row changed.
    EXPECT_EQ(strings(window.RxM())[0], "bANANa");
    EXPECT_EQ(dialogs.messages, QStringList{"Replaced in 1 strings"});
}

TEST_F(EditorWindow, AlphaViewTakesHalfThePanelOnResizeAndFitHeightScales)
{
    open(editorFixture().dir);
    selectEntry("road.txd");
    trigger("BtnAlpha");
    window.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(window.alphaView()->width(), window.previewPanel()->width() / 2);
    // The width is remembered after the resize. Moving the splitter changes the panel's width, and
    // the alpha view must keep this value rather than take half of the panel again.
    const int width = window.alphaView()->width();
    window.directorySplitter()->setSizes({400, 598});
    QApplication::processEvents();
    EXPECT_EQ(window.alphaView()->width(), width) << "a splitter leaves the alpha view as it is";

    ImageView* view = window.colourView();
    // The texture a.b is 2 by 1 and is drawn at its own size. With Fit Height the single row is
    // stretched to the view's height, and the width follows in the ratio 2 to 1.
    EXPECT_EQ(view->pictureRect().size(), QSize(2, 1));
    trigger("BtnZoom");
    EXPECT_EQ(view->pictureRect().height(), view->height());
    EXPECT_EQ(view->pictureRect().width(), 2 * view->height());
    EXPECT_TRUE(window.alphaView()->fitHeight());
    trigger("BtnZoom");
    EXPECT_EQ(view->pictureRect().size(), QSize(2, 1));
}

// The colour of the view's pixel drawn for texel x of the picture's first row.
QRgb drawnTexel(ImageView* view, int x)
{
    // Grabs what the view really paints, so blending with the background would show. One texel has
    // to cover one pixel for x to point at the right place; the mask drops the alpha byte and
    // leaves the colour.
    const QImage shot = view->grab().toImage();
    const QRect at = view->pictureRect();
    return shot.pixel(at.left() + x, at.top()) & 0xffffff;
}

TEST_F(EditorWindow, ViewsDrawColoursAndAlphaOpaqueNotBlended)
{
    // second8: texel 0 black with alpha 255, texel 1 white with alpha 0.
    open(editorFixture().dir);
    selectEntry("Alpha.TXD");
    selectTexture("second8");
    trigger("BtnAlpha");
    // The alpha view has only just been opened. Its layout has to settle before pictureRect and
    // the grabbed image agree.
    QApplication::processEvents();
    EXPECT_EQ(drawnTexel(window.colourView(), 0), 0x000000u);
    EXPECT_EQ(drawnTexel(window.colourView(), 1), 0xffffffu) << "a transparent texel shows its colour";
    EXPECT_EQ(drawnTexel(window.alphaView(), 0), 0xffffffu);
    EXPECT_EQ(drawnTexel(window.alphaView(), 1), 0x000000u) << "alpha 0 is black, not the window's grey";

    // The grey conversion before "Save Alpha-Channel" leaves the view as it looked.
    const QImage before = window.alphaView()->grab().toImage();
    dialogs.files.push_back(q(freshFolder("gui-opaque") / "a.tga"));
    openAndClose(window.exportMenuButton()->menu());
    trigger("BtnSaveAlpha");
    EXPECT_EQ(window.alphaView()->grab().toImage(), before);
}

void turnWheel(QWidget* view, int notches)
{
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    // Qt counts 120 units for one notch of an ordinary wheel. A positive number of notches zooms
    // in and a negative one zooms out, with the pointer at the centre of the view.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

TEST_F(EditorWindow, TheCombinedViewLaysColoursOverChecksAndZoomedTexelsStaySharp)
{
    // second8: texel 0 black with alpha 255, texel 1 white with alpha 0.
    open(editorFixture().dir);
    selectEntry("Alpha.TXD");
    selectTexture("second8");
    ImageView* view = window.colourView();
    trigger("ViewCombined");
    QApplication::processEvents();
    EXPECT_EQ(drawnTexel(view, 0), 0x000000u) << "opaque black stays black";
    EXPECT_EQ(drawnTexel(view, 1), 0xccccccu) << "a transparent texel shows the light check";

    // The wheel doubles and halves from 1:1, out of Fit Height.
    trigger("BtnZoom");
    // Fit Height is switched on first so that going to actual size has something to undo. The
    // toolbar item must lose its check mark along with it.
    trigger("ViewActualSize");
    EXPECT_FALSE(window.action("BtnZoom")->isChecked());
    EXPECT_EQ(view->pictureRect().size(), QSize(2, 1));
    // Two notches double the size twice: 2 by 1 becomes 4 by 2 and then 8 by 4, a zoom of 4.
    turnWheel(view, 2);
    EXPECT_EQ(view->pictureRect().size(), QSize(8, 4));
    EXPECT_EQ(window.alphaView()->zoom(), 4) << "both views zoom together";
    QApplication::processEvents();
    const QImage shot = view->grab().toImage();
    const QRect at = view->pictureRect();
    // Each texel is now 4 pixels wide, so columns 0 to 3 must be pure black and 4 to 7 pure check
    // colour. Smoothing would leave mixed colours near the boundary.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(shot.pixel(at.left() + x, at.top() + y) & 0xffffff, x < 4 ? 0x000000u : 0xccccccu)
                << "texel edges are not smoothed, at " << x << "," << y;
    trigger("ViewZoomOut");
    EXPECT_EQ(view->pictureRect().size(), QSize(4, 2));
    // Twenty halvings from a zoom of 2 would go far below the limit, so the zoom has to stop at
    // the minimum.
    turnWheel(view, -20);
    EXPECT_EQ(view->zoom(), ImageView::MinimumZoom);

    trigger("ViewColour");
    trigger("ViewActualSize");
    QApplication::processEvents();
    EXPECT_EQ(drawnTexel(view, 1), 0xffffffu) << "the colour as stored again";
}

TEST_F(EditorWindow, SaveAlphaOnlyWhileTheAlphaViewShowsTheCurrentTexture)
{
    const std::filesystem::path folder = freshFolder("gui-stale");
    // The data file is deleted later in this test, so it works on copies of the fixture's files.
    std::filesystem::copy_file(editorFixture().dir, folder / "gta3.dir");
    std::filesystem::copy_file(editorFixture().img, folder / "gta3.img");
    open(folder / "gta3.dir");
    selectEntry("road.txd");
    selectTexture("road");
    trigger("BtnAlpha");
    QMenu* exportMenu = window.exportMenuButton()->menu();
    openAndClose(exportMenu);
    EXPECT_TRUE(window.action("BtnSaveAlpha")->isEnabled());

    // A texture without a picture: nothing to save.
    selectTexture("mip");
    openAndClose(exportMenu);
    EXPECT_FALSE(window.action("BtnSaveAlpha")->isEnabled());
    selectTexture("road");

    // A failed build leaves road's alpha in the view while a.b is current.
    std::filesystem::remove(folder / "gta3.img");
    // Building the picture of a.b fails while road's alpha is still displayed. Saving now would
    // put road's alpha under the name a.b, so the view having a picture is not enough: it must
    // also belong to the current texture.
    selectTexture("a.b");
    EXPECT_EQ(dialogs.errors, QStringList{"Cannot open file " + q(folder / "gta3.img")});
    EXPECT_TRUE(window.alphaView()->hasPicture());
    EXPECT_FALSE(window.alphaViewShowsCurrent());
    openAndClose(exportMenu);
    EXPECT_FALSE(window.action("BtnSaveAlpha")->isEnabled());
    trigger("BtnSaveAlpha"); // nothing is asked, nothing written
    // The request made by Open is the single one recorded, so the disabled command did not get as
    // far as its file dialog.
    EXPECT_TRUE(dialogs.fileRequests.size() == 1) << "only Open asked for a file";
}

TEST_F(EditorWindow, WindowsShowExactlyTheirOwnCaptions)
{
    applyEditorIdentity();
    // Qt appends its application display name to every title; the editor
    // leaves it unset and names itself through its title and desktop entry.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "texrigger");
    EXPECT_EQ(applicationTitle(), "Mirvante Texrigger :)");

    // Both dialogs are local objects with the window as parent. They are destroyed at the end of
    // the test, before the window, and take themselves off its list of children, so they are not
    // deleted twice.
    ReplaceDialog replace(&window);
    ResourceChooserDialog chooser(&window);
    const std::vector<std::pair<QWidget*, QString>> windows = {
        {&window, "Texrigger Beta3 "},
        {&replace, "Replace"},
        {&chooser, "Choose resources to export"},
        {window.quickSearch(), "Suche nach:"},
    };
    for (const auto& [w, caption] : windows)
        EXPECT_EQ(w->windowTitle(), caption) << w->objectName().toStdString();
}

std::vector<int> columnWidths(const DataGrid& grid)
{
    std::vector<int> widths;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        widths.push_back(grid.columnWidth(c));
    return widths;
}

// True when the widths stand in the given proportions, give or take the
// pixel each loses to rounding.
bool inProportion(const std::vector<int>& widths, const std::vector<int>& proportions)
{
    // Compares by cross multiplication to stay in whole numbers. A pixel lost on either column
    // moves the difference by at most one of the two proportions, so their sum is the allowance:
    // for 79 to 64 and widths 79 and 63 the difference is 79, within 143.
    for (size_t c = 1; c < widths.size(); ++c)
        if (std::abs(widths[c] * proportions[0] - widths[0] * proportions[c]) > proportions[0] + proportions[c])
            return false;
    return true;
}

TEST_F(EditorWindow, ColumnsShareTheGridWidthInProportionAndKeepTheUsersWidths)
{
    open(editorFixture().dir);
    DataGrid* grid = window.directoryGrid();
    auto fitted = [&](int gridWidth) {
        window.directorySplitter()->setSizes({gridWidth, 700 - gridWidth});
        QApplication::processEvents();
        const std::vector<int> widths = columnWidths(*grid);
        // The widths must add up to the viewport exactly. A sum that is too small leaves an empty
        // strip, and one that is too large brings up the scroll bar.
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), grid->viewport()->width()) << gridWidth;
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << gridWidth;
        return widths;
    };
    // The grid is made narrow, then wide, then medium. Rounding carried over from one width to the
    // next would add up and push the proportions out of their allowance.
    for (int gridWidth : {150, 420, 265})
        EXPECT_TRUE(inProportion(fitted(gridWidth), {79, 64, 64})) << gridWidth;

    // The user widens Name: until the grid's width changes, that width stays
    // (and the grid scrolls); afterwards the user's widths are the proportions.
    QHeaderView* header = grid->horizontalHeader();
    const std::vector<int> before = columnWidths(*grid);
    // Makes Name three times as wide as FPos. The other columns keep their widths for now, as no
    // change of the grid's width has asked for a new fit.
    header->resizeSection(0, 3 * before[1]);
    EXPECT_EQ(grid->columnWidth(0), 3 * before[1]);
    EXPECT_EQ(grid->columnWidth(1), before[1]);
    // A width of 200 differs from the last one, 265, and so causes a new fit. It has to use the
    // widths the user left behind, not 79, 64 and 64.
    EXPECT_TRUE(inProportion(fitted(200), {3 * before[1], before[1], before[2]}));
}

TEST_F(EditorWindow, CellsCutByTheirColumnShowTheirTextAsTooltip)
{
    open(editorFixture().dir);
    DataGrid* grid = window.directoryGrid();
    const int lastRow = window.RxM().count() - 1; // zz.txd.bak
    const QPoint cell = grid->visualRect(grid->model()->index(lastRow, 0)).center();
    EXPECT_EQ(grid->cutCellText(cell), "") << "the name fits its column";
    // 20 pixels is too narrow for the name in the last row, so the same cell that gave no text
    // before now counts as cut.
    grid->horizontalHeader()->resizeSection(0, 20);
    // The cell's centre moved when its column shrank. The old point would lie in another column.
    const QPoint narrowCell = grid->visualRect(grid->model()->index(lastRow, 0)).center();
    EXPECT_EQ(grid->cutCellText(narrowCell), "zz.txd.bak");
    QHelpEvent help(QEvent::ToolTip, narrowCell, grid->viewport()->mapToGlobal(narrowCell));
    // Sends the event that Qt creates after the pointer has rested, so the test need not wait for
    // the hover delay.
    QApplication::sendEvent(grid->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "zz.txd.bak");
    // The tooltip belongs to the application, not to this window, and would stay up into the tests
    // that follow.
    QToolTip::hideText();
}

TEST_F(EditorWindow, ProgressAppearsWhenACommandRunsLongAndStopsWhenAsked)
{
    std::optional<CommandProgress> progress;
    progress.emplace(&window, "Export all textures", 4);
    const ProgressStep step = progress->step();
    // The step function is what a long command calls after each file. True means carry on and
    // false means stop, so the command itself decides where it can end.
    EXPECT_TRUE(step(1, 4));
    // The progress window exists from the start but stays hidden, so it can be found by its object
    // name before the delay has passed.
    auto* shown = window.findChild<QProgressDialog*>("progress");
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible()) << "a quick command shows no window";
    // No more than the moment itself: the window's clock started before
    // this wait did, so the next step comes after the command has run it.
    QTest::qWait(CommandProgress::ShowAfterMs);
    EXPECT_TRUE(step(2, 4));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowTitle(), "Export all textures");
    EXPECT_EQ(shown->labelText(), "2 of 4 files written");
    EXPECT_EQ(shown->value(), 2);
    // Cancelling interrupts nothing by itself. The command learns of it from the answer to its
    // next step, which is false.
    shown->cancel();
    EXPECT_FALSE(step(3, 4));
    progress->finish();
    // After finish the window has no progress child left, while the progress object can still be
    // asked how the command ended.
    EXPECT_EQ(window.findChild<QProgressDialog*>("progress"), nullptr);
    EXPECT_TRUE(progress->stopped());
    // The third step counts although it returned false: that file had been dealt with by the time
    // the user's wish was noticed.
    EXPECT_EQ(progress->done(), 3u);

    // The first number is the files written, then come those dealt with and the total. In the
    // stopped case 3 of 5 were dealt with but only 2 written, so the notice gives both; a single
    // file takes the singular.
    EXPECT_EQ(filesWrittenNotice(1, 1, 1, false, "/x"), "Wrote 1 file to /x");
    EXPECT_EQ(filesWrittenNotice(2, 3, 5, true, "/x"), "Stopped after 3 of 5 files; 2 files written to /x");
}

} // namespace
} // namespace tr
