// The Check dialog as a user meets it through the window's Check...,
// headless: a row per texture of the mod with --check's words, the applied
// mod that changed a texture before named, pictures before and after (the
// game's pixels, the mod's), an empty box with the reason where there is no
// picture, the summary line; nothing written; "Apply" applies the mod.
#include "check_scene.h"
#include "patcher_fixture.h"

#include "desktop/event_wait.h"
#include "desktop/scripted_dialogs.h"
#include "io/file.h"
#include "patcher/check_dialog.h"
#include "patcher/check_run.h"
#include "patcher/patch_run.h"
#include "patcher/patcher_window.h"
#include "patcher/record_thumbnail.h"
#include "pixels/preview/texture_decoder.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr int WaitMs = 60000; // a sanitizer build on a busy machine

// For each side, either the picture or the note is expected; a null image goes with a note that
// says why.
struct Shown {
    QStringList text; // dictionary, texture, outcome, conflict
    QImage before, after;
    QString beforeNote, afterNote;
};

// A row as the dialog shows it, once its pictures (or their notes) are made.
Shown shownRow(const CheckDialog& dialog, int row)
{
    const QAbstractItemModel* model = dialog.list()->model();
    const auto cell = [&](int column, int role = Qt::DisplayRole) { return model->data(model->index(row, column), role); };
    // A note ends the wait as well as a picture does; otherwise a row without a picture would hold
    // the test until the timeout.
    const auto made = [&](int column) {
        return !cell(column, CheckDialog::PictureRole).value<QImage>().isNull() ||
               !cell(column, CheckDialog::NoteRole).toString().isEmpty();
    };
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function
    // returns one. After a timeout the row is still read, with whatever is there.
    EXPECT_TRUE(waitUntil([&] { return made(CheckDialog::BeforeColumn) && made(CheckDialog::AfterColumn); }, WaitMs));
    Shown shown;
    // The order matters to the caller, which joins the first three cells into a line of the check
    // and treats the fourth, the conflict, as optional.
    for (int column : {CheckDialog::DictionaryColumn, CheckDialog::TextureColumn, CheckDialog::OutcomeColumn,
                       CheckDialog::ConflictColumn})
        shown.text.push_back(cell(column).toString());
    shown.before = cell(CheckDialog::BeforeColumn, CheckDialog::PictureRole).value<QImage>();
    shown.after = cell(CheckDialog::AfterColumn, CheckDialog::PictureRole).value<QImage>();
    shown.beforeNote = cell(CheckDialog::BeforeColumn, CheckDialog::NoteRole).toString();
    shown.afterNote = cell(CheckDialog::AfterColumn, CheckDialog::NoteRole).toString();
    return shown;
}

class CheckDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = freshGame("game");
        const CheckScene scene = makeCheckScene(game);
        road = scene.road;
        mod = scene.mod;
        window.show();
        QApplication::processEvents();
    }

    // Queues the mod's path and the script first and clicks afterwards, because the dialog runs
    // within the click. When this returns the dialog is done with, so scripts may hold references
    // to the test's locals, and the log can be read straight away.
    void checkThen(const std::function<void(CheckDialog&)>& script)
    {
        dialogs.files.push_back(QString::fromStdString(mod.string()));
        dialogs.dialogScripts.push_back([script](QDialog& shown) {
            auto* dialog = qobject_cast<CheckDialog*>(&shown);
            ASSERT_NE(dialog, nullptr) << shown.objectName().toStdString();
            // The script starts only once the check has ended, so it sees the full list and the
            // final summary. A test that needs a check still under way has to queue its own
            // script.
            ASSERT_TRUE(waitUntil([&] { return dialog->checkFinished(); }, WaitMs));
            script(*dialog);
        });
        QTest::mouseClick(window.checkButton(), Qt::LeftButton);
        // Shows that the dialog really came up. Without this, a click that opened nothing would
        // skip the expectations in the script and the test would pass.
        EXPECT_TRUE(dialogs.dialogScripts.empty());
    }

    // An empty log gives a list with one empty string, not an empty list, so first() and last()
    // are valid on it.
    QStringList logLines() const { return window.log()->toPlainText().split('\n'); }

    // Declared before the window, so it is built earlier and destroyed later, and the window never
    // outlives its scripted answers.
    ScriptedDialogs dialogs;
    PatcherWindow window;
    fs::path game, mod;
    TextureSpot road;
};

TEST_F(CheckDialogTest, ListsTheRowsOfCheckWithPicturesBeforeAndAfterAndWritesNothing)
{
    const auto before = snapshot(game);
    // The reference comes from running the check directly on the same game, before the dialog
    // does: three texture rows and then the summary, four lines in all.
    std::vector<std::string> expected;
    {
        RecordedLog log;
        checkMod(mod, game, [&](const std::string& row) { expected.push_back(row); }, log);
    }
    checkThen([&](CheckDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "CheckDialog");
        EXPECT_EQ(dialog.summary()->text(), "1 would change, 1 already in place, 1 skipped");
        EXPECT_TRUE(dialog.applyButton()->isEnabled());
        ASSERT_EQ(dialog.list()->model()->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const Shown shown = shownRow(dialog, row);
            QString line = shown.text.mid(0, 3).join('\t');
            // The tab is added only with a conflict, since a row of the check without one ends
            // after its outcome.
            if (!shown.text[3].isEmpty())
                line += '\t' + shown.text[3];
            EXPECT_EQ(line.toStdString(), expected[size_t(row)]) << "row " << row;

            if (shown.text[1] == "road") {
                EXPECT_TRUE(shown.text[3].startsWith("changed before by first.GTA3_Mod (")) << shown.text[3].toStdString();
                EXPECT_EQ(dialog.list()->model()->index(row, CheckDialog::ConflictColumn).data(Qt::BackgroundRole).isValid(), true)
                    << "the conflict is not highlighted";
                // The pixel comparison below needs a real image, so a missing one stops the script
                // here.
                ASSERT_FALSE(shown.before.isNull() || shown.after.isNull());
                EXPECT_EQ(shown.before.size(), QSize(CheckDialog::ThumbnailEdge, CheckDialog::ThumbnailEdge));
                EXPECT_NE(shown.before, shown.after);
                // One pixel against the game's texture as the editor decodes it.
                const DecodedImage full = decodeTextureLevel(road.dataFile, road.texture, 0);
                const int x = 17, y = 40;
                // The decoded image is rows of four-byte texels, so the offset is (row * width +
                // column) * 4. With a width of 128, row 40 and column 17 it would be (5120 + 17) *
                // 4 = 20548. texelUnder turns a thumbnail coordinate into the texture's, with the
                // height for y and the width for x.
                const uint8_t* texel =
                    &full.bgra[(size_t(texelUnder(y, CheckDialog::ThumbnailEdge, full.height)) * size_t(full.width) +
                                size_t(texelUnder(x, CheckDialog::ThumbnailEdge, full.width))) * 4];
                // The bytes lie as blue, green, red, alpha while qRgba takes red first, hence the
                // indices 2, 1, 0, 3.
                EXPECT_EQ(shown.before.pixel(x, y), qRgba(texel[2], texel[1], texel[0], texel[3]));
            } else if (shown.text[1] == "dxt5_mips") {
                EXPECT_TRUE(shown.text[3].isEmpty());
                ASSERT_FALSE(shown.before.isNull()) << shown.beforeNote.toStdString();
                EXPECT_EQ(shown.before, shown.after) << "in place: the mod's is the game's";
            } else {
                // The only row left is the texture the game does not have, the one counted as
                // skipped.
                EXPECT_EQ(shown.text[1], "no_such_texture");
                EXPECT_TRUE(shown.before.isNull() && shown.after.isNull());
                // Must hold for the next check to mean anything, because every string ends with an
                // empty one.
                EXPECT_FALSE(shown.beforeNote.isEmpty());
                EXPECT_TRUE(shown.text[2].endsWith(shown.beforeNote)) << "the box gives the reason";
            }
        }
        // Closes the dialog, which lets the click in checkThen return.
        QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    });
    // The log keeps --check's lines, and nothing was written.
    QStringList expectedLog;
    for (const std::string& line : expected)
        expectedLog.push_back(QString::fromStdString(line));
    // Compared as a whole, so an extra line in the log fails as surely as a missing one.
    EXPECT_EQ(logLines(), expectedLog);
    EXPECT_TRUE(snapshot(game) == before) << "the check wrote";
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

// Closed at once, the check stops where it is: no error, nothing written,
// and the log keeps the lines that came before the close.
TEST_F(CheckDialogTest, ClosedBeforeTheCheckEndsItStopsWithoutWriting)
{
    const auto before = snapshot(game);
    QStringList whole;
    {
        RecordedLog log;
        checkMod(mod, game, [&](const std::string& row) { whole.push_back(QString::fromStdString(row)); }, log);
    }
    // Queued by hand and not through checkThen, which would wait for the check to finish before
    // the close.
    dialogs.files.push_back(QString::fromStdString(mod.string()));
    dialogs.dialogScripts.push_back([](QDialog& dialog) { dialog.reject(); });
    QTest::mouseClick(window.checkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
    const QString logged = window.log()->toPlainText();
    // How many lines arrive before the close depends on timing, so the log need only be a
    // beginning of the full output: two lines are compared with the first two. An empty log is
    // passed over because splitting it gives one empty line, which would match nothing.
    if (!logged.isEmpty()) {
        const QStringList lines = logged.split('\n');
        EXPECT_EQ(lines, whole.mid(0, lines.size()));
    }
    EXPECT_TRUE(snapshot(game) == before) << "the check wrote";
}

TEST_F(CheckDialogTest, AModThatCannotBeReadSaysWhyAndCannotBeApplied)
{
    // Replaces the fixture's mod, so checkThen hands this one to the window.
    mod = game / "broken.GTA3_Mod";
    writeWholeFile(mod, std::vector<uint8_t>(40, 'x'));
    checkThen([](CheckDialog& dialog) {
        EXPECT_EQ(dialog.list()->model()->rowCount(), 0);
        // The summary carries the error and, after the line break, the reason.
        EXPECT_TRUE(dialog.summary()->text().startsWith("Error opening mod-file\n")) << dialog.summary()->text().toStdString();
        EXPECT_FALSE(dialog.applyButton()->isEnabled());
    });
    EXPECT_EQ(logLines().first(), "Error opening mod-file");
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

TEST_F(CheckDialogTest, ApplyRunsTheModAsTheWindowsButtonDoes)
{
    // Worked out before the click, so that it cannot be derived from bytes the apply has already
    // written.
    const std::vector<uint8_t> modsRoad = repaintedLevelZero(itemFor(1, road));
    checkThen([](CheckDialog& dialog) { QTest::mouseClick(dialog.applyButton(), Qt::LeftButton); });
    // The same three counts the check gave, with the texture that would change now written. The
    // log is complete here, so the apply has run by the time the click returns.
    EXPECT_EQ(logLines().last(), "Done: 1 written, 1 already in place, 1 skipped");
    // Read back from the game, so the test does not rest on the log's word alone.
    EXPECT_EQ(readItemBytes(itemFor(1, road)), modsRoad);
}

} // namespace
} // namespace tr
