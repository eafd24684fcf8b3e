// Add texture, Remove, Rename and Compact archive from the main window's
// menus, headless: the questions answered by scripted dialogs, the texture
// list read back from the file after each edit, and Undo import taking the
// edit back byte for byte.
#include "desktop/scripted_dialogs.h"
#include "editor/window/data_grid.h"
#include "editor/editor_fixture.h"
#include "editor/window/main_window.h"
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;

// Scripted dialog answers are QStrings; fromStdString reads the path's bytes as UTF-8.
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// A square picture whose alpha is whole or not.
fs::path picture(const fs::path& folder, bool translucent, int side = 8)
{
    // The name depends on `translucent` alone, so a second call for the same folder overwrites the
    // earlier picture whatever its side.
    const fs::path p = folder / (translucent ? "glass.png" : "brick.png");
    QImage img(side, side, QImage::Format_ARGB32);
    // Translucent alpha runs from 40 in steps of 20 and never passes 220, so no pixel of that
    // picture is opaque; in the other picture all are 255. The add cases rely on this difference
    // to get DXT5 or DXT1.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, qRgba(x * 30 % 256, y * 30 % 256, 90, translucent ? 40 + x * 20 % 200 : 255));
    img.save(q(p));
    return p;
}

// Each test edits its own copy of the fixture archive through a real MainWindow and starts with
// "road" of road.txd current. Answers are queued in `dialogs` before the action that asks for
// them, and results are read from the window's tables and the file's bytes.
class EditorWindowRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so the tests of this fixture do not write to
        // each other's archive.
        folder = test::freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::copy_file(test::editorFixture().dir, folder / "gta3.dir");
        fs::copy_file(test::editorFixture().img, folder / "gta3.img");
        window.show();
        QApplication::processEvents();
        // The answer must be queued first, since triggering BtnOpen asks for the file at once.
        dialogs.files.push_back(q(folder / "gta3.dir"));
        window.action("BtnOpen")->trigger();
        select("road.txd", "road");
    }

    // Whatever a test did, including cancelled and failed edits, the wait cursor must be gone and
    // both locks released by its end.
    void TearDown() override
    {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(window.txdLock());
        EXPECT_FALSE(window.dirLock());
    }

    // Selecting the directory row fills QueryTXD before selectRow returns, so the texture loop
    // must come second. Neither loop stops at a match: with duplicate names the last row wins.
    void select(const std::string& entry, const std::string& texture)
    {
        for (int row = 0; row < window.RxM().count(); ++row)
            if (window.RxM().text(row, ResourceField::Name) == entry)
                window.directoryGrid()->selectRow(row);
        for (int row = 0; row < window.QueryTXD().count(); ++row)
            if (window.QueryTXD().text(row, TextureField::Name) == texture)
                window.textureGrid()->selectRow(row);
        // A fatal assertion leaves only this helper; the calling test records the failure and runs
        // on.
        ASSERT_EQ(currentTexture(), texture);
    }

    // A negative current() means no row is current; the marker text keeps that case readable in a
    // failed comparison.
    std::string currentTexture()
    {
        const RecordTable& t = window.QueryTXD();
        return t.current() < 0 ? "<none>" : t.text(t.current(), TextureField::Name);
    }

    // The listed names in dictionary order.
    std::vector<std::string> listed()
    {
        // Rows are paired with their Pos and sorted by it, so the result does not depend on the
        // order in which the table happens to hold them.
        const RecordTable& t = window.QueryTXD();
        std::vector<std::pair<int, std::string>> rows;
        for (int row = 0; row < t.count(); ++row)
            rows.emplace_back(t.integer(row, TextureField::Pos), t.text(row, TextureField::Name));
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.second);
        return out;
    }

    // As a user picks an item: the menu opens first (which sets its items).
    void runFromMenu(QMenu* menu, const char* item)
    {
        // popup() returns at once, unlike exec(), which would block the test; hiding the menu
        // straight away leaves the item states it set on opening.
        menu->popup(QPoint(0, 0));
        menu->hide();
        QAction* action = window.action(item);
        // Triggering a disabled action does nothing, which would otherwise pass for an edit
        // without effect.
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }

    // Undo asks for confirmation, so one yes is queued for it; the question also lands in
    // `dialogs.messages`, behind those of the edit.
    void undo()
    {
        dialogs.confirmations.push_back(true);
        runFromMenu(window.menuBarMenus().edit, "MenuBtnUndoImport");
    }

    fs::path folder;
    // Declared before the window so that it is constructed first and destroyed last: the window
    // can ask its questions for its whole life.
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(EditorWindowRecords, EachEditIsListedAnewAndUndoTakesItBack)
{
    // The fourth name is taken from the listing itself, so the assertion below checks the first
    // three names and that there are exactly four.
    const std::vector<std::string> before = {"road", "a.b", "Zeta", listed().back()};
    ASSERT_EQ(listed(), before);
    struct Case {
        const char* item;
        bool fromGridMenu;
        bool translucent;                  // the added picture
        std::vector<QString> inputs;       // names typed
        std::vector<bool> confirmations;
        std::vector<std::string> after;
        std::string current;
        std::string kind;                  // of the current texture after, when it matters
    };
    // An added texture goes to the end and becomes current. Removing the first one makes its
    // successor "a.b" current, and a renamed one keeps its place. An empty `kind` skips the format
    // check.
    const std::vector<Case> cases = {
        {"BtnAddTexture", false, false, {"brick"}, {}, {"road", "a.b", "Zeta", before[3], "brick"}, "brick", "DXT1"},
        {"BtnAddTexture", true, true, {"glass"}, {}, {"road", "a.b", "Zeta", before[3], "glass"}, "glass", "DXT5"},
        {"BtnRemoveTexture", true, false, {}, {true}, {"a.b", "Zeta", before[3]}, "a.b", ""},
        {"BtnRenameTexture", false, false, {"asphalt"}, {}, {"asphalt", "a.b", "Zeta", before[3]}, "asphalt", ""},
    };
    const auto original = fileBytes(folder / "gta3.img");
    // Each round needs the state the undo of the round before restored, so a failed undo also
    // shows up in the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.fromGridMenu ? " from the grid's menu" : " from the Texture menu"));
        select("road.txd", "road");
        dialogs.files.push_back(q(picture(folder, c.translucent)));
        // Only adding asks for a file; an answer left in the queue would fail the check that all
        // were used.
        if (std::string(c.item) != "BtnAddTexture")
            dialogs.files.clear();
        for (const QString& input : c.inputs)
            dialogs.inputs.push_back(input);
        for (bool yes : c.confirmations)
            dialogs.confirmations.push_back(yes);
        runFromMenu(c.fromGridMenu ? window.textureMenu() : window.menuBarMenus().texture, c.item);
        // Only the questions asked.
        EXPECT_EQ(dialogs.messages.size(), qsizetype(c.confirmations.size())) << dialogs.messages.join("; ").toStdString();
        EXPECT_EQ(listed(), c.after);
        EXPECT_EQ(currentTexture(), c.current);
        // Only the first four characters of the type text are compared, which suffices to tell
        // DXT1 from DXT5.
        if (!c.kind.empty()) {
            EXPECT_EQ(window.QueryTXD().text(window.QueryTXD().current(), TextureField::Type).substr(0, 4), c.kind);
        }
        // Empty queues prove that each scripted answer was asked for, the counterpart to the
        // message count above.
        EXPECT_TRUE(dialogs.files.empty() && dialogs.inputs.empty() && dialogs.confirmations.empty());
        undo();
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(fileBytes(folder / "gta3.img"), original);
        // The undo has added its own question by now, but the removal's is still at index 0.
        // QList::value gives an empty string instead of asserting if there is none.
        if (!c.confirmations.empty()) {
            EXPECT_EQ(dialogs.messages.value(0), "Remove texture road from road.txd?");
        }
        // Cleared so that the next round's message count starts from zero.
        dialogs.messages.clear();
    }
    // The questions name the texture, and Rename offers its name.
    EXPECT_EQ(dialogs.inputPrompts.size(), 3);
    // Two adds and one rename ask for a name while the removal asks only for a yes, hence three
    // prompts.
    EXPECT_TRUE(dialogs.inputPrompts.contains("New name of road:"));
}

TEST_F(EditorWindowRecords, CancelledOrRefusedEditsWriteNothing)
{
    const auto original = fileBytes(folder / "gta3.img");
    const fs::path notAPicture = folder / "notes.png";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the window tries to read it.
    std::ofstream(notAPicture) << "not a picture";
    struct Case {
        const char* item;
        // An empty optional stands for a dialog the user cancelled.
        std::vector<std::optional<QString>> files;
        std::vector<std::optional<QString>> inputs;
        std::vector<bool> confirmations;
        bool error;
    };
    // Besides the cancelled dialogs there is an unreadable picture, the one case that reports an
    // error, and a rename to the present name "road", which counts as no edit and raises none.
    const std::vector<Case> cases = {
        {"BtnAddTexture", {std::nullopt}, {}, {}, false},
        {"BtnAddTexture", {q(picture(folder, false))}, {std::nullopt}, {}, false},
        {"BtnAddTexture", {q(notAPicture)}, {QString("notes")}, {}, true},
        {"BtnRemoveTexture", {}, {}, {false}, false},
        {"BtnRenameTexture", {}, {std::nullopt}, {}, false},
        {"BtnRenameTexture", {}, {QString("road")}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // assign replaces the whole queue, so an answer one case did not use cannot reach the
        // next.
        dialogs.files.assign(c.files.begin(), c.files.end());
        dialogs.inputs.assign(c.inputs.begin(), c.inputs.end());
        dialogs.confirmations.assign(c.confirmations.begin(), c.confirmations.end());
        dialogs.errors.clear();
        runFromMenu(window.menuBarMenus().texture, c.item);
        EXPECT_EQ(dialogs.errors.size(), c.error ? 1 : 0) << dialogs.errors.join("; ").toStdString();
        EXPECT_EQ(fileBytes(folder / "gta3.img"), original);
        EXPECT_EQ(currentTexture(), "road");
        // Nothing has been edited since the archive was opened, so there must be nothing to undo
        // after any of the cases.
        EXPECT_FALSE(window.action("BtnUndoImport")->isEnabled());
    }
}

TEST_F(EditorWindowRecords, CompactArchiveSaysWhatItReclaimedAndUndoRestoresIt)
{
    // A texture added moves road.txd behind the last entry, leaving a hole.
    dialogs.files.push_back(q(picture(folder, false, 128)));
    // At 128 pixels a side the opaque DXT1 picture takes 32 x 32 blocks of 8 bytes, 8192 bytes for
    // its top level, against 32 bytes at the default side of 8.
    dialogs.inputs.push_back("brick");
    runFromMenu(window.menuBarMenus().texture, "BtnAddTexture");
    ASSERT_EQ(currentTexture(), "brick");
    // Taken after the add and before compacting: the undo below must return to this state, not to
    // the archive as first opened.
    const auto grown = fileBytes(folder / "gta3.img");
    runFromMenu(window.menuBarMenus().file, "BtnCompactArchive");
    // Fatal, because the lines below index the first message. The add itself reported nothing.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Compacted gta3.img: ")) << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].endsWith(" bytes reclaimed")) << dialogs.messages[0].toStdString();
    EXPECT_LT(fs::file_size(folder / "gta3.img"), grown.size());
    // The moved entries are read where they now are.
    EXPECT_EQ(listed(), (std::vector<std::string>{"road", "a.b", "Zeta", listed()[3], "brick"}));
    EXPECT_EQ(currentTexture(), "brick");
    // Moving off "brick" before the undo lets the last check show that the relisting keeps the
    // user's selection.
    select("road.txd", "a.b");
    undo();
    EXPECT_EQ(fileBytes(folder / "gta3.img"), grown);
    EXPECT_EQ(currentTexture(), "a.b");
}

TEST_F(EditorWindowRecords, CompactArchiveIsOfferedForAnArchiveOnly)
{
    // With the archive open the item must be enabled, which runFromMenu asserts before triggering
    // it.
    runFromMenu(window.menuBarMenus().file, "BtnCompactArchive");
    dialogs.files.push_back(q(test::editorFixture().looseTxd));
    window.action("BtnOpen")->trigger();
    QMenu* file = window.menuBarMenus().file;
    // The item's state is set when the menu opens, so it is opened by hand here; runFromMenu would
    // fail on the disabled item.
    file->popup(QPoint(0, 0));
    file->hide();
    EXPECT_FALSE(window.action("BtnCompactArchive")->isEnabled());
}

} // namespace
} // namespace tr
