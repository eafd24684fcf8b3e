// The export list window driven headless beside the main window: adding and
// deleting items, showing and hiding with the main window's check mark, the
// list file saved and loaded, the double-click jump, and "Create Mod" with
// every question answered by scripted dialogs.
#include "container/mod_package.h"
#include "desktop/scripted_dialogs.h"
#include "desktop/window_place.h"
#include "editor/window/data_grid.h"
#include "editor/editor_fixture.h"
#include "editor/window/export_list_window.h"
#include "editor/window/main_window.h"
#include "editor/window_checks.h"
#include "io/file.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::editorFixture;
using test::freshFolder;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string currentName(const RecordTable& table)
{
    return table.current() < 0 ? std::string("<none>") : table.text(table.current(), table.fieldIndex("Name"));
}

// Read as bytes, so the \r\n ends of a list file stay visible to the comparison.
std::string text(const fs::path& path)
{
    const std::vector<uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const fs::path& path, const std::string& text) { writeWholeFile(path, text.data(), text.size()); }

// Counts every entry of the folder whatever its name, so a temporary file left by a command
// changes the result.
size_t filesIn(const fs::path& folder) { return size_t(std::distance(fs::directory_iterator(folder), {})); }

// Each test gets its own main window, export window and set of scripted answers. A test queues the
// answers first, then triggers an action, and afterwards looks at the tables, the widgets and the
// recorded messages.
class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        // Lets the pending show and layout events run, so that sizes and visibility are settled
        // before the test body starts.
        QApplication::processEvents();
    }

    // Runs after every test, also those whose command failed or was cancelled: the table's
    // controls must be enabled again and the progress bar hidden.
    void TearDown() override
    {
        test::expectCommandsLeftNoTrace(window);
        EXPECT_FALSE(ex().controlsDisabled());
        EXPECT_FALSE(exportWindow().progressBar()->isVisible());
    }

    ExportListWindow& exportWindow() { return *window.exportWindow(); }
    RecordTable& ex() { return exportWindow().Ex(); }
    // Searches the export window, not the main one. The two windows share at least the name
    // TBXItem1, where it means Hide here and Exit there.
    QAction* item(const char* name) { return exportWindow().action(name); }
    bool showChecked() { return window.action("BtnExportShow")->isChecked(); }

    void open(const fs::path& path)
    {
        // The answer has to be queued before the trigger, because the question is asked while the
        // action runs.
        dialogs.files.push_back(q(path));
        window.action("BtnOpen")->trigger();
    }

    // Selects the first row whose name matches exactly, case included. FAIL returns from this
    // helper only, so the calling test goes on after the failure is recorded.
    void select(DataGrid* grid, const std::string& name)
    {
        const RecordTable& table = grid->table();
        for (int row = 0; row < table.count(); ++row)
            if (table.text(row, table.fieldIndex("Name")) == name) {
                grid->selectRow(row);
                return;
            }
        FAIL() << "no row " << name;
    }

    // Selects the texture in the open resource and adds it.
    void add(const std::string& entry, const std::string& texture)
    {
        // The entry must be selected before the texture, because the texture grid lists the
        // textures of the current entry.
        select(window.directoryGrid(), entry);
        select(window.textureGrid(), texture);
        window.action("BtnExport")->trigger();
    }

    // The item numbers in table order, gaps included.
    std::vector<int> numbers()
    {
        std::vector<int> out;
        for (int row = 0; row < ex().count(); ++row)
            out.push_back(ex().integer(row, ExportField::Pos));
        return out;
    }

    void doubleClickRow(int row)
    {
        DataGrid* grid = exportWindow().grid();
        // Column 3 is the Texture column. The click goes to the middle of its cell, in viewport
        // coordinates.
        const QPoint at = grid->visualRect(grid->model()->index(row, 3)).center();
        // What the system sends for a double click: press and release, then
        // the double click in place of the second press, and its release.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    }

    // Declared before the window, so it is built first and destroyed last and can answer for the
    // window's whole life.
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(ExportWindow, IsAToolWindowWithItsToolbarGridAndDialogs)
{
    ExportListWindow& w = exportWindow();
    EXPECT_FALSE(w.isVisible()) << "hidden until asked for";
    EXPECT_EQ(w.objectName(), "TFormExport");
    EXPECT_EQ(w.windowTitle(), "Export List");
    // A Qt::Tool window stays above its parent, so the parent has to be the main window itself.
    EXPECT_EQ(w.parentWidget(), &window) << "stays on top of the main window";
    EXPECT_EQ(w.windowType(), Qt::Tool);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowSystemMenuHint);

    // Flattens the toolbar into one string, so that order, texts, separators, picture-only buttons
    // and disabled states are checked together. A separator becomes a bar.
    QStringList bar;
    for (QAction* a : w.toolbar()->actions()) {
        if (a->isSeparator()) {
            bar << "|";
            continue;
        }
        // The cast relies on QToolBar making a QToolButton for each plain action. Separators have
        // been skipped above.
        auto* button = static_cast<QToolButton*>(w.toolbar()->widgetForAction(a));
        bar << a->objectName() + ":" + a->text() + (button->toolButtonStyle() == Qt::ToolButtonIconOnly ? "(picture)" : "") +
                   (a->isEnabled() ? "" : "(disabled)");
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
    // Save List and Create Mod start disabled because the list is empty. Delete item and Load List
    // stay enabled.
    EXPECT_EQ(bar.join(' '), "TBXItem1:Hide BtnDelItem:Delete item(picture) | TBXItem2:Load List "
                             "BtnSaveList:Save List(disabled) | BtnExportPatch:Create Mod(disabled)");
    EXPECT_EQ(item("BtnDelItem")->toolTip(), "Delete item");
    EXPECT_EQ(window.action("TBXItem1")->text(), "Exit") << "the main window's own item of that name";

    EXPECT_EQ(w.grid()->objectName(), "MDBGrid");
    QStringList titles;
    for (int c = 0; c < w.grid()->model()->columnCount(); ++c)
        titles << w.grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.join(','), "Pos,IMG/TXD,TXD,Texture");
    EXPECT_EQ(w.grid()->selectionBehavior(), QAbstractItemView::SelectRows);

    struct Dialog {
        FileRequest request;
        QString filter, suffix;
        bool confirm;
    };
    // Both save dialogs ask before overwriting. The open dialog has nothing to overwrite and does
    // not ask.
    for (const Dialog& d : {Dialog{ExportListWindow::modSaveDialog(), "GTA3 Texture Mods (*.GTA3_Mod)", "GTA3_Mod", true},
                            Dialog{ExportListWindow::listSaveDialog(), "Text Files (*.txt)", "txt", true},
                            Dialog{ExportListWindow::listOpenDialog(), "Text Files (*.txt)", "txt", false}}) {
        EXPECT_EQ(d.request.filter, d.filter);
        EXPECT_EQ(d.request.defaultSuffix, d.suffix);
        EXPECT_EQ(d.request.confirmOverwrite, d.confirm);
    }
}

TEST_F(ExportWindow, AddShowsTheWindowAndNumbersItemsWithGaps)
{
    open(editorFixture().dir);
    add("road.txd", "road");
    // Nothing has triggered BtnExportShow yet, so adding an item is what showed the window and set
    // the check mark.
    ASSERT_TRUE(exportWindow().isVisible());
    EXPECT_TRUE(showChecked());
    const QRect screen = window.screen()->availableGeometry();
    // frameGeometry includes the window frame, so a title bar pushed off the screen would fail
    // here.
    EXPECT_TRUE(screen.contains(exportWindow().frameGeometry())) << "opens inside the screen";
    ASSERT_EQ(ex().count(), 1);
    const ExportItem first = exportItemAt(ex(), 0);
    EXPECT_EQ(first.pos, 1);
    EXPECT_EQ(first.imgName, "gta3.img");
    // The .dir was opened, but the item names the .img, the file its position and size refer to.
    EXPECT_EQ(first.imgNameDir, editorFixture().img.string());
    EXPECT_EQ(first.txdName, "road.txd");
    EXPECT_EQ(first.imageName, "road");
    // The texture just added is still the current one, so its row gives the position and size the
    // item must have copied.
    const TextureEntry road = textureEntryAt(window.QueryTXD(), window.QueryTXD().current());
    EXPECT_EQ(first.fpos, road.fpos);
    EXPECT_EQ(first.size, road.sizeBytes);
    EXPECT_EQ(first.bits, 32);
    EXPECT_TRUE(item("BtnExportPatch")->isEnabled());
    EXPECT_TRUE(item("BtnSaveList")->isEnabled());

    add("Alpha.TXD", "first32");
    add("road.txd", "a.b");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));

    // Deleting the last item frees its number; deleting another leaves a gap.
    exportWindow().grid()->selectRow(2);
    // Row 2 holds number 3, the last one. After it is deleted the next item gets 2 + 1 = 3 again.
    item("BtnDelItem")->trigger();
    add("road.txd", "Zeta");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    exportWindow().grid()->selectRow(1);
    // Row 1 holds number 2. The Delete key must do the same as the button, leaving 1 and 3.
    QTest::keyClick(exportWindow().grid(), Qt::Key_Delete);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3}));
    // The last row holds 3, so this item gets 4 and the gap at 2 stays open.
    add("road.txd", "mip");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(exportItemAt(ex(), 2).bits, 0) << "a texture of no known kind has Bits 0";

    // Other keys move the row and delete nothing; the last deletion
    // disables both commands.
    exportWindow().grid()->selectRow(0);
    QTest::keyClick(exportWindow().grid(), Qt::Key_Down);
    EXPECT_EQ(ex().count(), 3);
    EXPECT_EQ(ex().current(), 1);
    // Three items are left and the selection is not set again, so after each deletion a remaining
    // row has to become current for the next key press.
    for (int k = 0; k < 3; ++k)
        QTest::keyClick(exportWindow().grid(), Qt::Key_Delete);
    EXPECT_TRUE(ex().isEmpty());
    EXPECT_FALSE(item("BtnExportPatch")->isEnabled());
    EXPECT_FALSE(item("BtnSaveList")->isEnabled());
    // On an empty list neither the key nor the button may do anything or raise a message.
    QTest::keyClick(exportWindow().grid(), Qt::Key_Delete);
    item("BtnDelItem")->trigger();
    EXPECT_TRUE(ex().isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "the unknown kind is told in the preview, not in a message box";
}

TEST_F(ExportWindow, TheCheckMarkFollowsTheWindowHoweverItIsShownOrClosed)
{
    window.action("BtnExportShow")->trigger();
    EXPECT_TRUE(exportWindow().isVisible());
    EXPECT_TRUE(showChecked());
    EXPECT_FALSE(item("BtnExportPatch")->isEnabled()) << "shown with an empty list";
    EXPECT_FALSE(item("BtnSaveList")->isEnabled());
    // The same action shows and hides the window, depending on its check mark.
    window.action("BtnExportShow")->trigger();
    EXPECT_FALSE(exportWindow().isVisible());
    EXPECT_FALSE(showChecked());

    // Closed by its frame, and by its own "Hide".
    window.action("BtnExportShow")->trigger();
    // If the mark stayed set after this, the next trigger would hide a window that is already
    // hidden instead of showing it.
    exportWindow().close();
    EXPECT_FALSE(exportWindow().isVisible());
    EXPECT_FALSE(showChecked());
    // A loose dictionary is listed as a directory with one row named after the file, which is why
    // add() can select loose.txd.
    open(editorFixture().looseTxd);
    add("loose.txd", "road");
    EXPECT_TRUE(showChecked());
    item("TBXItem1")->trigger();
    EXPECT_FALSE(exportWindow().isVisible());
    EXPECT_FALSE(showChecked());
    EXPECT_EQ(ex().count(), 1) << "hiding keeps the list";

    // Shown again with items: both commands on. Opening another resource
    // keeps the list.
    window.action("BtnExportShow")->trigger();
    EXPECT_TRUE(item("BtnExportPatch")->isEnabled());
    EXPECT_TRUE(item("BtnSaveList")->isEnabled());
    open(editorFixture().dir);
    EXPECT_EQ(ex().count(), 1);

    // Closing the main window takes the export window with it.
    window.close();
    EXPECT_FALSE(exportWindow().isVisible());
}

TEST_F(ExportWindow, SaveListAndLoadListRoundTripAndRenumber)
{
    const fs::path folder = freshFolder("export-window-lists");
    open(editorFixture().dir);
    add("road.txd", "road");
    add("Alpha.TXD", "second8");
    add("road.txd", "Zeta");
    exportWindow().grid()->selectRow(0);
    // Leaves numbers 2 and 3, so the renumbering on loading can be seen further down.
    item("BtnDelItem")->trigger(); // numbers 2 and 3 remain

    // An empty answer stands for a cancelled dialog.
    dialogs.files.push_back(std::nullopt);
    item("BtnSaveList")->trigger();
    EXPECT_EQ(filesIn(folder), 0u) << "a cancelled dialog writes nothing";
    dialogs.files.push_back(q(folder / "list.txt"));
    item("BtnSaveList")->trigger();
    EXPECT_EQ(dialogs.fileRequests.back().filter, "Text Files (*.txt)");
    // Taken now, because the list is cleared and loaded again below.
    const std::vector<ExportItem> saved = exportItemsOf(ex());
    std::string expected;
    // The numbers may be dereferenced because every item was added from a texture in the archive,
    // not from a list with blank fields.
    for (const ExportItem& i : saved)
        expected += i.imgNameDir + "|" + i.imgName + "|" + i.txdName + "|" + i.imageName + "|" +
                    std::to_string(*i.bits) + "|" + std::to_string(*i.fpos) + "|" + std::to_string(*i.size) + "\r\n";
    EXPECT_EQ(text(folder / "list.txt"), expected);

    // Loaded into a fresh window whose "Save List" is off: the items come
    // numbered from 1, "Create Mod" follows them, "Save List" stays as it was.
    window.action("BtnExportShow")->trigger(); // hidden
    // Clears the table directly while the window is hidden. Showing it again is what works out the
    // state of the buttons, which the assertion below relies on.
    ex().clear();
    window.action("BtnExportShow")->trigger(); // shown with an empty list
    ASSERT_FALSE(item("BtnSaveList")->isEnabled());
    dialogs.files.push_back(q(folder / "list.txt"));
    item("TBXItem2")->trigger();
    ASSERT_EQ(ex().count(), 2);
    for (int row = 0; row < 2; ++row) {
        // Only the number may differ: the saved items held 2 and 3, the loaded ones hold 1 and 2.
        ExportItem want = saved[size_t(row)];
        want.pos = row + 1;
        const ExportItem got = exportItemAt(ex(), row);
        EXPECT_EQ(got.pos, want.pos);
        EXPECT_EQ(got.imgNameDir + got.imgName + got.txdName + got.imageName,
                  want.imgNameDir + want.imgName + want.txdName + want.imageName);
        // Compares the three optionals as one tuple, so an empty value and 0 count as different.
        EXPECT_EQ(std::tie(got.fpos, got.size, got.bits), std::tie(want.fpos, want.size, want.bits));
    }
    EXPECT_TRUE(item("BtnExportPatch")->isEnabled());
    EXPECT_FALSE(item("BtnSaveList")->isEnabled());

    // A blank line is an item; a bad number stops the loading with its
    // message, the lines before it loaded.
    writeText(folder / "bad.txt", "\r\na|b|c|d|8|x|2\r\nlast||||||\r\n");
    dialogs.files.push_back(q(folder / "bad.txt"));
    item("TBXItem2")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "'x' is not a valid integer value (line 2 of " + q(folder / "bad.txt") + ")");
    // The one row is the blank line. The two items loaded before have been replaced although the
    // loading failed.
    ASSERT_EQ(ex().count(), 1);
    // A blank number field is stored as null, not as 0.
    EXPECT_TRUE(ex().isNull(0, ExportField::FPos));
    EXPECT_EQ(ex().text(0, ExportField::TXDName), "");

    // An empty list file empties the list and switches "Create Mod" off.
    writeText(folder / "empty.txt", "");
    dialogs.files.push_back(q(folder / "empty.txt"));
    item("TBXItem2")->trigger();
    EXPECT_TRUE(ex().isEmpty());
    EXPECT_FALSE(item("BtnExportPatch")->isEnabled());
}

TEST_F(ExportWindow, DoubleClickJumpsToTheTextureOfTheOpenFileOnly)
{
    open(editorFixture().dir);
    add("road.txd", "a.b");
    add("Alpha.TXD", "first32");
    select(window.directoryGrid(), "model.dff");
    // model.dff is no dictionary, so no textures are listed. The jump therefore has to move the
    // directory row and list the textures anew before it can find one.
    ASSERT_TRUE(window.QueryTXD().isEmpty());

    doubleClickRow(1);
    EXPECT_EQ(currentName(window.RxM()), "Alpha.TXD");
    EXPECT_EQ(currentName(window.QueryTXD()), "first32");
    EXPECT_EQ(window.directoryGrid()->currentIndex().row(), window.RxM().current()) << "the grid follows";
    ASSERT_TRUE(window.colourView()->hasPicture());
    // The pictures have different widths, first32 one pixel and a.b two, so the width shows that
    // the preview followed the jump.
    EXPECT_EQ(window.colourView()->picture().width, 1) << "first32 is 1 x 1";
    doubleClickRow(0);
    EXPECT_EQ(currentName(window.RxM()), "road.txd");
    EXPECT_EQ(currentName(window.QueryTXD()), "a.b");
    EXPECT_EQ(window.colourView()->picture().width, 2);

    // An item of another file, and one whose dictionary is not listed,
    // move nothing.
    open(editorFixture().looseTxd);
    select(window.textureGrid(), "Zeta");
    // Row 0 is a.b in gta3.img, while the open file is now loose.txd. A texture named a.b exists
    // there too, so comparing names alone would wrongly move to it.
    doubleClickRow(0);
    EXPECT_EQ(currentName(window.RxM()), "loose.txd");
    EXPECT_EQ(currentName(window.QueryTXD()), "Zeta");

    const fs::path folder = freshFolder("export-window-jump");
    // Both lines name the open file. In the first the dictionary gone.txd is not listed; in the
    // second LOOSE.TXD matches loose.txd ignoring case, but the texture does not exist.
    writeText(folder / "list.txt", editorFixture().looseTxd.string() + "|loose.txd|gone.txd|road|32|0|100\r\n" +
                                       editorFixture().looseTxd.string() + "|loose.txd|LOOSE.TXD|nothere|32|0|100\r\n");
    dialogs.files.push_back(q(folder / "list.txt"));
    item("TBXItem2")->trigger();
    doubleClickRow(0);
    EXPECT_EQ(currentName(window.QueryTXD()), "Zeta");
    doubleClickRow(1); // the dictionary is found, the texture is not
    EXPECT_EQ(currentName(window.RxM()), "loose.txd");
    // The four textures of the road dictionary. None of them is named nothere, and a failed search
    // must leave the list full.
    EXPECT_EQ(window.QueryTXD().count(), 4) << "listed anew";
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

TEST_F(ExportWindow, CreateModWritesTheListAndShowsProgress)
{
    const fs::path folder = freshFolder("export-window-mod");
    open(editorFixture().dir);
    add("road.txd", "road");
    add("Alpha.TXD", "second8");
    // The third item comes from another file, so one mod has to gather textures from two sources.
    open(editorFixture().looseTxd);
    add("loose.txd", "Zeta");

    dialogs.files.push_back(std::nullopt);
    item("BtnExportPatch")->trigger();
    // A cancelled dialog must not leave even an empty file.
    EXPECT_EQ(filesIn(folder), 0u);

    std::vector<int> shown;
    const int gridHeight = exportWindow().grid()->height();
    int gridHeightDuringRun = -1;
    // valueChanged is sent only when the value changes, so the recorded list holds each step once.
    // The grid's height is taken inside the callback because the bar is shown only during the run.
    const QMetaObject::Connection watch =
        QObject::connect(exportWindow().progressBar(), &QProgressBar::valueChanged, [&](int value) {
            shown.push_back(value);
            gridHeightDuringRun = exportWindow().grid()->height();
        });
    dialogs.files.push_back(q(folder / "three.GTA3_Mod"));
    item("BtnExportPatch")->trigger();
    // The lambda holds references to locals of this test, while the window lives on into TearDown,
    // so the connection must not outlast them.
    QObject::disconnect(watch);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(dialogs.fileRequests.back().filter, "GTA3 Texture Mods (*.GTA3_Mod)");
    // 0 at the start, then one step for each of the three items.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(exportWindow().progressBar()->maximum(), 3);
    EXPECT_EQ(gridHeightDuringRun, gridHeight) << "the progress bar takes no row from the grid";
    EXPECT_EQ(exportWindow().statusLine()->text(),
              modWrittenLine(3, qint64(fs::file_size(folder / "three.GTA3_Mod")), q(folder / "three.GTA3_Mod")));
    EXPECT_TRUE(exportWindow().statusLine()->text().startsWith("Mod written: 3 textures, "));
    EXPECT_TRUE(modWrittenLine(1, 652, "one.GTA3_Mod").startsWith("Mod written: 1 texture, ")) << "one, not ones";

    ArchiveComponent compress;
    const std::vector<ModFileRecord> records = readModFileList(compress, folder / "three.GTA3_Mod");
    // Items from the archive are recorded under gta3.dir although the list names gta3.img, while a
    // loose dictionary keeps its own name. The stored names pos1 to pos3 follow the item numbers,
    // and the last field is the Bits value.
    EXPECT_EQ(records, (std::vector<ModFileRecord>{{"gta3.dir", "road.txd", "road", "pos1", 32},
                                                   {"gta3.dir", "Alpha.TXD", "second8", "pos2", 8},
                                                   {"loose.txd", "loose.txd", "Zeta", "pos3", 16}}));
    for (int row = 0; row < 3; ++row) {
        const ExportItem i = exportItemAt(ex(), row);
        const std::vector<uint8_t> whole = readWholeFile(i.imgNameDir);
        // FPos counts from the start of the source file, so the packed entry must equal the Size
        // bytes beginning there, copied unchanged.
        EXPECT_EQ(readModEntry(compress, folder / "three.GTA3_Mod", records[size_t(row)].ArcName),
                  std::vector<uint8_t>(whole.begin() + *i.fpos, whole.begin() + *i.fpos + *i.size));
    }
    // Only the mod itself is left; a temporary file would make this 2.
    EXPECT_EQ(filesIn(folder), 1u);

    // The line spoke of the list as it was: a change of the list takes it away.
    ASSERT_FALSE(exportWindow().statusLine()->text().isEmpty());
    exportWindow().action("BtnDelItem")->trigger();
    EXPECT_EQ(exportWindow().statusLine()->text(), "");
}

TEST_F(ExportWindow, AFailingCreateModNamesTheItemAndKeepsTheOldMod)
{
    const fs::path folder = freshFolder("export-window-failing-mod");
    open(editorFixture().looseTxd);
    add("loose.txd", "road");
    // Supplies a real position and size for the first line of the list below, so item 1 is good
    // and the failure can only come from item 2.
    const ExportItem road = exportItemAt(ex(), 0);
    // A path cut at 200 characters by the list names no file.
    const std::string longPath = (folder / (std::string(220, 'p') + ".txd")).string();
    writeText(folder / "list.txt", editorFixture().looseTxd.string() + "|loose.txd|loose.txd|road|32|" +
                                       std::to_string(*road.fpos) + "|" + std::to_string(*road.size) + "\r\n" +
                                       longPath + "|x.txd|x.txd|far|32|0|100\r\n");
    dialogs.files.push_back(q(folder / "list.txt"));
    item("TBXItem2")->trigger();
    // Loading accepts the cut path without complaint. It is not opened until the mod is made.
    ASSERT_EQ(ex().count(), 2);

    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    writeWholeFile(folder / "old.GTA3_Mod", old);
    dialogs.files.push_back(q(folder / "old.GTA3_Mod"));
    item("BtnExportPatch")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The message names the item by its number, texture and dictionary, and shows the path as
    // stored, which is the first 200 characters.
    EXPECT_EQ(dialogs.messages[0], "Item 2 (texture far of x.txd): Cannot open file " +
                                       QString::fromStdString(longPath.substr(0, 200)) +
                                       ". The mod was not written.");
    // The user chose to overwrite this file, but it may be replaced only by a finished mod, so its
    // three bytes must still be there.
    EXPECT_EQ(readWholeFile(folder / "old.GTA3_Mod"), old);
    EXPECT_EQ(filesIn(folder), 2u) << "the list and the old mod, nothing else";

    // The same failure with a name that does not exist yet: no half-written file may appear under
    // it. The message count of 2 includes the one from the first attempt.
    dialogs.files.push_back(q(folder / "new.GTA3_Mod"));
    item("BtnExportPatch")->trigger();
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_FALSE(fs::exists(folder / "new.GTA3_Mod"));
    EXPECT_EQ(filesIn(folder), 2u);
}

TEST_F(ExportWindow, ThePlaceTheUserGaveTheWindowIsKeptForTheNextRun)
{
    exportWindow().show();
    QApplication::processEvents();
    exportWindow().move(30, 40);
    QApplication::processEvents();
    // Read back instead of assuming 30, 40, since the platform may place the window a little
    // differently.
    const QPoint place = exportWindow().pos();
    exportWindow().close();

    // A second main window in the same process plays the next run. It knows the place only through
    // the stored settings.
    MainWindow next;
    next.show();
    next.exportWindow()->show();
    QApplication::processEvents();
    EXPECT_EQ(next.exportWindow()->pos(), place);
    next.exportWindow()->close();
    // Settings outlast the test, and a kept place would override the default one in later tests.
    // The key is removed after the window is closed, so that a place stored on closing goes too.
    QSettings().remove("ExportListWindow/geometry");
}

TEST_F(ExportWindow, BesideAMaximisedEditorItStaysOnTheScreenTitleBarAndAll)
{
    // A place stored earlier would be used in preference to the default place this test is about.
    QSettings().remove("ExportListWindow/geometry");
    const QRect room = window.screen()->availableGeometry();
    // The main window now fills the available area, so neither side has room for the export
    // window.
    window.setGeometry(room);
    QApplication::processEvents();
    exportWindow().show();
    QApplication::processEvents();
    // The check is made on the frame, not on the contents alone, so the title bar has to be on the
    // screen as well.
    const QRect frame = expectedFrame(exportWindow());
    EXPECT_TRUE(room.contains(frame)) << "frame at " << frame.x() << "," << frame.y();
    // With no room at either side, the window is set against the right edge of the screen and
    // covers part of the editor.
    EXPECT_EQ(frame.right(), room.right()) << "over the editor's right part";
    exportWindow().close();
    QSettings().remove("ExportListWindow/geometry");
}

struct PlaceCase {
    const char* what;
    QRect main;
    QPoint expected;
};

TEST(ExportWindowPlace, BesideTheMainWindowAndInsideTheScreen)
{
    // For the first case the main window ends at 100 + 720 = 820, and the expected 828 leaves a
    // gap of 8. The window then ends at 828 + 420 = 1248, which fits in 1280.
    const QRect screen(0, 0, 1280, 800);
    // In the second case the right side would need 500 + 720 + 8 + 420 = 1648, so the left is
    // taken: 500 - 8 - 420 = 72. In the third neither side fits, which gives 1280 - 420 = 860.
    const QSize size(420, 300);
    // In the last case a top at 700 would end at 1000, below the screen's 800, so the window is
    // moved up to 800 - 300 = 500 while its horizontal place stays at 828.
    const PlaceCase cases[] = {
        {"room on the right", QRect(100, 50, 720, 444), QPoint(828, 50)},
        {"room only on the left", QRect(500, 50, 720, 444), QPoint(72, 50)},
        {"no room on either side", QRect(200, 50, 900, 444), QPoint(860, 50)},
        {"main window low on the screen", QRect(100, 700, 720, 444), QPoint(828, 500)},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(placeBeside(c.main, size, screen), c.expected) << c.what;
}

} // namespace
} // namespace tr
