// The patcher window driven as a user drives it, headless: its controls as
// they stand, a run started with the button and the mod chosen in the
// scripted open dialog, a cancelled dialog, a mod that cannot be read,
// "Undo last mod", "Let textures change size", "Exit"; the game folder, the
// applied mods with Check..., Uninstall and Uninstall all.
#include "patcher_fixture.h"

#include "desktop/event_wait.h"
#include "desktop/scripted_dialogs.h"
#include "io/file.h"
#include "patcher/check_dialog.h"
#include "patcher/patcher_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QSettings>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

// An empty log still gives one empty string, so the list is never empty. Tests that compare the
// whole list also prove that no lines of an earlier run are left.
QStringList logLines(const PatcherWindow& window)
{
    return window.log()->toPlainText().split('\n');
}

// The dialogs are declared before the window, so they exist when it is built and outlive it.
// Settings are not emptied here: a case that depends on a remembered value has to remove its key
// itself.
class PatcherWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        // Lets the show and layout events through, so that positions and sizes are settled before
        // a case reads or clicks them.
        QApplication::processEvents();
    }
    // The click is delivered before this returns, and the cases read the log straight afterwards.
    // Answers for any dialog the button opens must therefore be queued first.
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    ScriptedDialogs dialogs;
    PatcherWindow window;
};

TEST_F(PatcherWindowTest, StandsAsDesigned)
{
    EXPECT_EQ(window.objectName(), "TForm1");
    EXPECT_EQ(window.windowTitle(), "Mirvante Modsplicer 0.2b");
    // As drawn, or wider by what the desktop font needs for the captions.
    EXPECT_EQ(window.height(), 226);
    EXPECT_GE(window.width(), 351);
    // Equal limits mean the user cannot resize the window.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    for (QPushButton* button : window.findChildren<QPushButton*>())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " is cut";
    if (window.width() > 351) {
        // QRect's right() is the last pixel inside, hence the extra 1: a button at x 100 and 50
        // wide has right() 149, and a neighbour at 158 leaves a gap of 158 - 149 - 1 = 8.
        EXPECT_EQ(window.exitButton()->geometry().left() - window.undoButton()->geometry().right() - 1, 8)
            << "grown by no more than the captions need";
    }
    auto* start = window.findChild<QPushButton*>("Button1");
    auto* exit = window.findChild<QPushButton*>("Button2");
    auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
    auto* bar = window.findChild<QProgressBar*>("PB");
    // Stops the case here, as the lines below use all four pointers.
    ASSERT_TRUE(start && exit && memo && bar);
    EXPECT_EQ(start->text(), "Seled mod and start patching");
    EXPECT_EQ(exit->text(), "Exit");
    EXPECT_LT(start->x(), exit->x());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->maximum(), 100);
    // The bar ends exactly at the bottom edge of the window's 226 pixels.
    EXPECT_EQ(bar->y() + bar->height(), 226);
}

TEST_F(PatcherWindowTest, RunsAModChosenInTheOpenDialog)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "hud.GTA3_Mod";
    // No byte source is given, so writeMod changes the last byte of each record. With the game's
    // own bytes the run would report both as already in place.
    writeMod(mod, {itemFor(1, spotOf(game, "hud.txd", "crosshair")), itemFor(2, spotOf(game, "hud.txd", "radar_centre"))});

    dialogs.files.push_back(QString::fromStdString(mod.string()));
    click(window.startButton());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "GTA3 Mod Files (*.GTA3_Mod)");
    EXPECT_EQ(dialogs.fileRequests[0].defaultSuffix, "GTA3_Mod");
    // Both textures lie in one dictionary, so it is indexed once for the two items.
    const QStringList expected = {"Let's start modding :)", "Indexing txd/hud.txd", "Parsed 2 textures",
                                  "Check OK, Injecting hud.txd/crosshair  - OK!",
                                  "Check OK, Injecting hud.txd/radar_centre  - OK!",
                                  "Done: 2 written, 0 already in place, 0 skipped"};
    EXPECT_EQ(logLines(window), expected);
    // The range is 2 for the mod's two items, and the position is back at 0 once the run is over.
    EXPECT_EQ(window.progressBar()->maximum(), 2);
    EXPECT_EQ(window.progressBar()->value(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    // Cancelling the dialog keeps the log of the last run.
    dialogs.files.push_back(std::nullopt);
    click(window.startButton());
    EXPECT_EQ(logLines(window), expected);
}

TEST_F(PatcherWindowTest, AModThatCannotBeReadLeavesTheWindowOpenForAnotherTry)
{
    const fs::path folder = caseFolder("mods");
    // caseFolder has just emptied the folder, so this file cannot exist.
    dialogs.files.push_back(QString::fromStdString((folder / "gone.GTA3_Mod").string()));
    click(window.startButton());
    EXPECT_EQ(logLines(window), (QStringList{"Error opening mod-file",
                                             QString::fromStdString("Cannot open file " +
                                                                    (folder / "gone.GTA3_Mod").string())}));
    EXPECT_TRUE(window.isVisible());

    const fs::path game = freshGame("game");
    writeMod(game / "one.GTA3_Mod", {itemFor(1, spotOf(game, "hud.txd", "crosshair"))});
    dialogs.files.push_back(QString::fromStdString((game / "one.GTA3_Mod").string()));
    click(window.startButton());
    // Only the last two lines are compared: what matters here is that the second try goes through
    // in the same window.
    EXPECT_EQ(logLines(window).mid(logLines(window).size() - 2),
              (QStringList{"Check OK, Injecting hud.txd/crosshair  - OK!", "Done: 1 written, 0 already in place, 0 skipped"}));
}

TEST_F(PatcherWindowTest, UndoLastModTakesBackTheModChosen)
{
    const fs::path game = freshGame("game");
    const std::vector<uint8_t> original = readWholeFile(game / "txd" / "hud.txd");
    const fs::path mod = game / "hud.GTA3_Mod";
    // Flipping all bits of the last byte makes it differ from the game's whatever it was, so the
    // run has something to write and the undo something to restore.
    writeMod(mod, {itemFor(1, spotOf(game, "hud.txd", "crosshair"))}, [](const ModItem& i) {
        std::vector<uint8_t> bytes = readItemBytes(i);
        bytes.back() ^= 0xFF;
        return bytes;
    });
    dialogs.files.push_back(QString::fromStdString(mod.string()));
    click(window.startButton());
    // If the run had changed nothing, the comparison with the original after the undo would pass
    // without proving anything.
    ASSERT_NE(readWholeFile(game / "txd" / "hud.txd"), original);

    auto* undo = window.findChild<QPushButton*>("UndoButton");
    ASSERT_EQ(undo, window.undoButton());
    EXPECT_EQ(undo->text(), "Undo last mod");
    EXPECT_TRUE(undo->geometry().right() < window.exitButton()->x() &&
                window.startButton()->geometry().right() < undo->x())
        << "the buttons overlap";
    dialogs.files.push_back(QString::fromStdString(mod.string()));
    click(undo);
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[1].filter, "GTA3 Mod Files (*.GTA3_Mod)");
    // Request 0 was the start button's dialog, request 1 is the undo's. The proposal is compared
    // as a path with the absolute form of the mod's.
    EXPECT_EQ(fs::path(dialogs.fileRequests[1].proposedPath.toStdString()), fs::absolute(mod))
        << "the mod applied last is offered first";
    // The whole log is compared, so the lines of the run before it must be gone.
    EXPECT_EQ(logLines(window), (QStringList{"Undone on txd/hud.txd", "Restored crosshair"}));
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original);

    // Cancelled: nothing happens, the log stays.
    dialogs.files.push_back(std::nullopt);
    click(undo);
    EXPECT_EQ(logLines(window), (QStringList{"Undone on txd/hud.txd", "Restored crosshair"}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
}

// A mod whose last byte differs from the game's by mask.
fs::path changedMod(const fs::path& folder, const fs::path& game, const std::string& name, const std::string& dictionary,
                    const std::string& texture, uint8_t mask)
{
    const fs::path mod = folder / name;
    // A mask of 0 would give the game's own bytes. The bytes are read while the mod is written, so
    // they build on the game as it stands at that moment.
    writeMod(mod, {itemFor(1, spotOf(game, dictionary, texture))}, [mask](const ModItem& i) {
        std::vector<uint8_t> bytes = readItemBytes(i);
        bytes.back() ^= mask;
        return bytes;
    });
    return mod;
}

QStringList appliedRows(const PatcherWindow& window)
{
    QStringList rows;
    for (int i = 0; i < window.appliedList()->count(); ++i)
        rows.push_back(window.appliedList()->item(i)->text());
    return rows;
}

TEST_F(PatcherWindowTest, GameFolderAppliedModsCheckAndUninstall)
{
    const fs::path game = freshGame("game");
    const std::vector<uint8_t> img = readWholeFile(game / "models" / "gta3.img");
    const std::vector<uint8_t> hud = readWholeFile(game / "txd" / "hud.txd");
    // Lies beside the game folder, not in it. The search from a mod here also tries txd and models
    // in the parent folder, but not the game folder next door, so the first run must fail.
    const fs::path downloads = caseFolder("downloads");
    const fs::path a = changedMod(downloads, game, "a.GTA3_Mod", "generic.txd", "road", 0xFF);
    const fs::path b = changedMod(downloads, game, "b.GTA3_Mod", "hud.txd", "crosshair", 0xFF);
    // Mods a and c aim at the same texture with different masks, and all three are made before any
    // run. If the last byte is 0x12, a carries 0xED and c carries 0x1D, so c still has something
    // to write after a.
    const fs::path c = changedMod(downloads, game, "c.GTA3_Mod", "generic.txd", "road", 0x0F);
    QSettings().remove("PatcherWindow/gameFolder"); // from an earlier run of this test
    const auto run = [&](const fs::path& mod) {
        dialogs.files.push_back(QString::fromStdString(mod.string()));
        click(window.startButton());
    };

    // Without a game folder the mod's own folder is searched, and the log
    // says where it looked and what to do.
    run(a);
    QStringList lines = logLines(window);
    EXPECT_TRUE(lines.contains("Cannot find gta3.dir")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QString::fromStdString("gta3.dir was looked for in " + downloads.string() + ", " +
                                                   (downloads / "models").string() + ", " +
                                                   (downloads / "txd").string() + ", " +
                                                   (downloads.parent_path() / "txd").string() + ", " +
                                                   (downloads.parent_path() / "models").string() +
                                                   "; if the game lies elsewhere, choose its folder with "
                                                   "\"Game folder...\""));
    EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), img);

    ASSERT_EQ(window.findChild<QPushButton*>("GameFolderButton"), window.gameFolderButton());
    dialogs.folders.push_back(QString::fromStdString(game.string()));
    click(window.gameFolderButton());
    EXPECT_EQ(window.gameFolderLabel()->text().toStdString(), game.string());
    {
        // The first window is still open, so the folder has to be stored when it is chosen and not
        // when the window closes.
        PatcherWindow again; // the folder is remembered
        EXPECT_EQ(again.gameFolderLabel()->text().toStdString(), game.string());
    }
    // The order matters: c must go over a on the same texture, so that a can only be undone after
    // c, while b stays independent in its own file.
    run(a);
    run(b);
    run(c);
    EXPECT_TRUE(logLines(window).last().startsWith("Done: 1 written")) << logLines(window).last().toStdString();
    // Newest first; a and b may share their second, and lie in different
    // files, so only c's place is sure.
    QStringList rows = appliedRows(window);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith("c.GTA3_Mod  ")) << rows[0].toStdString();
    // indexOf gives -1 when no row matches, and row 0 belongs to c, so a result above 0 rules out
    // both. The index is used again for the uninstall below, so nothing in between may change the
    // list.
    const int rowOfB = rows.indexOf(QRegularExpression("^b\\.GTA3_Mod  .*  1  can be undone alone$"));
    EXPECT_GT(rowOfB, 0) << rows.join('\n').toStdString();
    EXPECT_GT(rows.indexOf(QRegularExpression("^a\\.GTA3_Mod  .*  undo first: c\\.GTA3_Mod$")), 0)
        << rows.join('\n').toStdString();

    // Check... shows the check in its dialog, then logs its lines, and writes nothing.
    const std::vector<uint8_t> imgNow = readWholeFile(game / "models" / "gta3.img");
    dialogs.files.push_back(QString::fromStdString(a.string()));
    // The script runs on the dialog the next click opens, and the cast relies on that being the
    // check dialog. A timeout inside the script leaves only the script; the checks below still
    // run.
    dialogs.dialogScripts.push_back([](QDialog& dialog) {
        ASSERT_TRUE(test::waitUntil([&] { return static_cast<CheckDialog&>(dialog).checkFinished(); }, 60000));
    });
    click(window.checkButton());
    lines = logLines(window);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // The game holds c's bytes at this texture, so applying a again counts as a change, and the
    // line names the mod that was there before.
    EXPECT_TRUE(lines[0].startsWith("generic.txd\troad\twould change\tchanged before by c.GTA3_Mod (")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "1 would change, 0 already in place, 0 skipped");
    EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), imgNow);

    // Uninstall without a selection asks for one; b comes off under c.
    click(window.uninstallButton());
    EXPECT_EQ(dialogs.messages.size(), 1);
    // Making the row current is the selection the uninstall button acts on.
    window.appliedList()->setCurrentRow(rowOfB);
    click(window.uninstallButton());
    EXPECT_EQ(logLines(window), (QStringList{"Undone on txd/hud.txd", "Restored crosshair"}));
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), hud);
    rows = appliedRows(window);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("c.GTA3_Mod  ") && rows[1].startsWith("a.GTA3_Mod  "));

    // Uninstall all, once confirmed, gives the game as it was.
    dialogs.confirmations.push_back(false);
    click(window.uninstallAllButton());
    EXPECT_EQ(appliedRows(window).size(), 2);
    dialogs.confirmations.push_back(true);
    click(window.uninstallAllButton());
    EXPECT_TRUE(appliedRows(window).isEmpty());
    // The road texture was written twice, by a and then by c, so the original archive comes back
    // only if both changes are taken off.
    EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), img);
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), hud);
    EXPECT_EQ(dialogs.messages.size(), 3) << "the request for a selection and two questions";
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

TEST_F(PatcherWindowTest, LetTexturesChangeSizeIsOffUntilTickedAndThenRemembered)
{
    const char* const key = "PatcherWindow/allowResize";
    // Removed here as well as at the end, because a failed ASSERT leaves the case before its last
    // line and the tick would stay stored.
    QSettings().remove(key);
    const fs::path game = freshGame("game");
    const fs::path hud = game / "txd" / "hud.txd";
    const std::vector<uint8_t> original = readWholeFile(hud);
    const fs::path mod = game / "bigger.GTA3_Mod";
    // Seven levels run from 64x64 down to 1x1. Their DXT1 pixels take 2048 + 512 + 128 + 32 + 8 +
    // 8 + 8 = 2744 bytes, against 32 * 32 * 4 = 4096 for the game's texture, so the record cannot
    // fit the old length.
    writeMod(mod, {itemFor(1, spotOf(game, "hud.txd", "radar_centre"))},
             [](const ModItem& i) { return modBytesLike(i, TextureKind::Dxt1, 64, 64, 7); });

    // The fixture's window was built before the key was removed and may hold an older choice, so
    // the case works with a window made afterwards.
    auto fresh = std::make_unique<PatcherWindow>();
    fresh->show();
    QCheckBox* box = fresh->findChild<QCheckBox*>("AllowResizeBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box, fresh->resizeBox());
    EXPECT_EQ(box->text(), "Let textures change size");
    EXPECT_FALSE(box->isChecked());
    EXPECT_GE(box->y(), fresh->startButton()->geometry().bottom()) << "the box overlaps the buttons";
    EXPECT_GE(fresh->log()->y(), box->geometry().bottom()) << "the box overlaps the log";
    EXPECT_GE(box->width(), box->sizeHint().width()) << "the caption is cut";

    dialogs.files.push_back(QString::fromStdString(mod.string()));
    click(fresh->startButton());
    // The line before the closing summary. 4212 matches the game's record: 4096 bytes of pixels
    // and 116 more. The number behind the slash is left open.
    EXPECT_TRUE(logLines(*fresh).at(logLines(*fresh).size() - 2).startsWith("--> Skipping: Sizes do not match: 4212/"))
        << logLines(*fresh).join('\n').toStdString();
    EXPECT_EQ(readWholeFile(hud), original);

    click(box);
    // Without the tick the next run would merely skip the texture again, so there is no point in
    // going on.
    ASSERT_TRUE(box->isChecked());
    dialogs.files.push_back(QString::fromStdString(mod.string()));
    click(fresh->startButton());
    EXPECT_EQ(logLines(*fresh).at(logLines(*fresh).size() - 2),
              "Resized radar_centre of hud.txd: 32x32 32bit -> 64x64 DXT1, 7 levels");
    EXPECT_NE(readWholeFile(hud), original);
    // The first window is gone before the next is built, so the tick can only come from the
    // settings.
    fresh.reset();

    PatcherWindow again;
    EXPECT_TRUE(again.resizeBox()->isChecked()) << "the choice is not remembered";
    again.resizeBox()->setChecked(false);
    // A temporary window reads the settings while the other one is still open, which shows that
    // unticking is stored at once.
    EXPECT_FALSE(PatcherWindow().resizeBox()->isChecked());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    QSettings().remove(key);
}

TEST_F(PatcherWindowTest, ExitClosesTheWindow)
{
    click(window.exitButton());
    // No events are processed in between: the window must already be hidden when the click
    // returns.
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace tr
