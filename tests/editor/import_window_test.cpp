// The import commands from the main window's toolbar, as a user runs them:
// pictures chosen, previews accepted or cancelled, and the texture view
// showing the bytes read back from the data file after a write; then
// "Undo import" taking a write back.
#include "editor/window/data_grid.h"
#include "editor/editor_fixture.h"
#include "editor/window_checks.h"
#include "editor/window/main_window.h"
#include "desktop/scripted_dialogs.h"
#include "editor/window/import_preview_dialog.h"
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "io/file.h"
#include "pixels/preview/preview_image.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::editorFixture;
using test::fileBytes;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Writes a 12 by 9 PNG into a folder named after the picture. The factors keep each channel within
// a byte: x * 23 ends at 253, x * 20 at 220 and 255 - y * 25 at 55.
fs::path picture(const std::string& name, bool grey)
{
    const fs::path p = test::freshFolder("pictures-" + name) / (name + ".png");
    QImage img(12, 9, QImage::Format_RGB32);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            img.setPixel(x, y, grey ? qRgb(x * 23, x * 23, x * 23) : qRgb(x * 20, 255 - y * 25, 90));
    img.save(q(p));
    return p;
}

// Takes the dialog alone, so that it can be queued as a dialog script itself as well as be called
// from a longer one.
void pressImport(QDialog& d) { d.findChild<QPushButton*>("Button1")->click(); }
void pressCancel(QDialog& d) { d.findChild<QPushButton*>("Button2")->click(); }

class ImportFromWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        QApplication::processEvents();
        // The answer has to be queued before the trigger, because the open dialog asks for it
        // while trigger() is still running. It also makes this request number 0 in
        // dialogs.fileRequests for every test.
        dialogs.files.push_back(q(editorFixture().dir));
        window.action("BtnOpen")->trigger();
    }

    // Runs after every test, so an import or undo that leaves a wait cursor behind fails the test
    // that caused it, even when its own checks pass.
    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    // Selects the directory row first, since the texture is looked up in what that row shows.
    // There is no early exit: with two rows of the same name the last one stays selected, and with
    // none the selection is left as it was.
    void select(const std::string& entry, const std::string& texture)
    {
        for (int row = 0; row < window.RxM().count(); ++row)
            if (window.RxM().text(row, tr::ResourceField::Name) == entry)
                window.directoryGrid()->selectRow(row);
        test::selectTexture(window, texture);
    }

    TextureEntry current() { return test::currentTexture(window); }
    void runFromMenu(const char* item) { test::runImportMenuItem(window, item); }

    // Declared before the window, so the scripted dialogs are in place when the window is built
    // and outlive it when both are destroyed.
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(ImportFromWindow, ImportTextureWritesAndTheViewShowsTheBytesReadBack)
{
    select("road.txd", "road");
    const auto before = fileBytes(window.dataFile());
    const auto shownBefore = window.colourView()->picture().bgra;
    dialogs.files.push_back(q(picture("colour", false)));
    dialogs.dialogScripts.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Texture Preview");
        pressImport(d);
    });
    runFromMenu("BtnImport");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("; ").toStdString();
    EXPECT_NE(fileBytes(window.dataFile()), before);
    const auto shown = window.colourView()->picture().bgra;
    EXPECT_NE(shown, shownBefore);
    // The expected picture is decoded from the data file once more, so a view that merely kept the
    // accepted preview would pass only if the file held the same pixels.
    EXPECT_EQ(shown, decodeTga(BuildColourImage(window.dataFile(), current())).bgra);
}

TEST_F(ImportFromWindow, AReadOnlyGameFileIsNamedAsReadOnlyAndLeftAsItIs)
{
    // The permissions are changed on copies, as SetUp opens the fixture's own files for every
    // test.
    const fs::path folder = test::freshFolder("read-only-game");
    fs::copy_file(editorFixture().dir, folder / "gta3.dir");
    fs::copy_file(editorFixture().img, folder / "gta3.img");
    // Only the .img loses its write permission. Reading still works, so the archive opens and the
    // texture can be selected, and the message has to name this file rather than the .dir.
    fs::permissions(folder / "gta3.img", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    dialogs.files.push_back(q(folder / "gta3.dir"));
    window.action("BtnOpen")->trigger();
    select("road.txd", "road");
    const auto before = fileBytes(folder / "gta3.img");
    dialogs.files.push_back(q(picture("read-only", false)));
    // The preview is accepted, which leaves the read-only file as the only reason for nothing
    // being written.
    dialogs.dialogScripts.push_back(pressImport);
    runFromMenu("BtnImport");
    EXPECT_EQ(dialogs.messages, QStringList{"Cannot open file " + q(folder / "gta3.img") + ": it is read-only"});
    EXPECT_EQ(fileBytes(folder / "gta3.img"), before);
    fs::permissions(folder / "gta3.img", fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(ImportFromWindow, ImportTexturePlusAlphaAsksTwoPicturesForPaletted)
{
    select("road.txd", "a.b");
    window.action("BtnAlpha")->trigger(); // "Show alpha" enables the item
    const auto before = fileBytes(window.dataFile());
    dialogs.files.push_back(q(picture("colour8", false)));
    dialogs.files.push_back(q(picture("alpha8", true)));
    QStringList captions;
    // The scripts run inside runFromMenu below, while captions is still alive, so capturing it by
    // reference holds.
    for (int i = 0; i < 2; ++i)
        dialogs.dialogScripts.push_back([&captions, this](QDialog& d) {
            captions << d.windowTitle();
            // Three requests are the one from SetUp plus two pictures. The first preview already
            // expects all three, which fails if the alpha picture is asked for between the
            // previews.
            EXPECT_EQ(dialogs.fileRequests.size(), 3u) << "both pictures are chosen before a preview";
            pressImport(d);
        });
    runFromMenu("BtnImportAlpha");
    EXPECT_EQ(captions, (QStringList{"Texture Preview", "Alpha Preview"}));
    // The two open dialogs say which picture they want, and preview the
    // file under the cursor with the import's own loader.
    ASSERT_EQ(dialogs.fileRequests.size(), 3u); // Open, then the two pictures
    EXPECT_EQ(dialogs.fileRequests[1].title, "Open texture picture");
    EXPECT_EQ(dialogs.fileRequests[2].title, "Open alpha picture");
    for (size_t i : {1, 2}) {
        // The function is called on the next line, so an empty one has to end the test here.
        ASSERT_TRUE(dialogs.fileRequests[i].picturePreview);
        // 12 by 9 is the size picture() writes, so the preview must come from the file itself and
        // not be scaled.
        EXPECT_EQ(dialogs.fileRequests[i].picturePreview(q(picture("thumb", false))).size(), QSize(12, 9));
    }
    EXPECT_NE(fileBytes(window.dataFile()), before);
    EXPECT_EQ(window.alphaView()->picture().bgra, decodeTga(BuildAlphaImage(window.dataFile(), current())).bgra);
}

TEST_F(ImportFromWindow, CancelledPreviewAndSixteenBitRefusalWriteNothing)
{
    select("road.txd", "road");
    const auto before = fileBytes(window.dataFile());
    dialogs.files.push_back(q(picture("cancelled", false)));
    dialogs.dialogScripts.push_back(pressCancel);
    runFromMenu("BtnImport");
    EXPECT_EQ(fileBytes(window.dataFile()), before);

    // No file and no dialog script is queued for this texture: the refusal is expected without a
    // picture being supplied.
    select("road.txd", "Zeta");
    runFromMenu("BtnImport");
    // The whole list is compared, which also shows that the cancelled import before it gave no
    // message.
    EXPECT_EQ(dialogs.messages, QStringList{"Sorry, can't replace 16bit images :("});
    EXPECT_EQ(fileBytes(window.dataFile()), before);
}

// Imports a picture over the current texture, accepting its preview.
void queueColourImport(test::ScriptedDialogs& dialogs, const std::string& name)
{
    // Only queues the two answers; nothing is imported until the caller runs the menu item.
    dialogs.files.push_back(q(picture(name, false)));
    dialogs.dialogScripts.push_back(pressImport);
}

TEST_F(ImportFromWindow, UndoImportAsksWithTheLabelRestoresTheFileAndTheViews)
{
    QAction* undo = window.action("BtnUndoImport");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(window.importMenuButton()->menu()->actions().contains(undo));
    EXPECT_FALSE(undo->isEnabled()) << "a file without history offers no undo";

    select("road.txd", "road");
    // Turns the alpha view on before its picture is remembered, so that the undo can be checked
    // against both views.
    window.action("BtnAlpha")->trigger();
    const auto original = fileBytes(window.dataFile());
    const auto shownColour = window.colourView()->picture().bgra;
    const auto shownAlpha = window.alphaView()->picture().bgra;
    queueColourImport(dialogs, "undo-colour");
    runFromMenu("BtnImport");
    // If the import had changed nothing, the comparison with the original after the undo would
    // prove nothing, so the test stops here.
    ASSERT_NE(fileBytes(window.dataFile()), original);
    EXPECT_TRUE(undo->isEnabled());

    // Answering No changes nothing and keeps the item offered.
    dialogs.confirmations.push_back(false);
    runFromMenu("BtnUndoImport");
    // The question is logged with the messages, and its quoted part is the label of the newest
    // edit.
    EXPECT_EQ(dialogs.messages.back(), "Undo \"Import road into road.txd\"?");
    EXPECT_NE(fileBytes(window.dataFile()), original);
    EXPECT_TRUE(undo->isEnabled());

    dialogs.confirmations.push_back(true);
    runFromMenu("BtnUndoImport");
    // Looks at errors and not at messages, because messages already holds the questions asked.
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("; ").toStdString();
    EXPECT_EQ(fileBytes(window.dataFile()), original);
    EXPECT_FALSE(undo->isEnabled()) << "the one edit is gone from the history";
    EXPECT_EQ(current().name, "road") << "the texture stays selected";
    EXPECT_EQ(window.colourView()->picture().bgra, shownColour);
    EXPECT_EQ(window.alphaView()->picture().bgra, shownAlpha);
    EXPECT_TRUE(window.alphaViewShowsCurrent());
}

TEST_F(ImportFromWindow, UndoOfAChangedFileShowsWhyAndWritesNothing)
{
    select("road.txd", "a.b");
    queueColourImport(dialogs, "undo-changed");
    runFromMenu("BtnImport");
    auto changed = fileBytes(window.dataFile());
    const TextureEntry texture = current();
    // XOR with 0xff flips every bit, so the byte differs whatever it was: 0x00 becomes 0xff and
    // 0x5a becomes 0xa5.
    changed[size_t(*texture.imagePos) + 1] ^= 0xff; // another program wrote into the palette since
    writeWholeFile(window.dataFile(), changed);

    // The question is answered with Yes, so the undo is stopped by the file's content and not by
    // the user.
    dialogs.confirmations.push_back(true);
    runFromMenu("BtnUndoImport");
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains("a.b")) << dialogs.errors[0].toStdString();
    // Compared with the bytes including the foreign one: a refused undo must not restore even a
    // part of its range.
    EXPECT_EQ(fileBytes(window.dataFile()), changed);
    EXPECT_TRUE(window.action("BtnUndoImport")->isEnabled()) << "the edit stays in the history";
}

TEST_F(ImportFromWindow, OpeningAFileWithHistoryOffersUndo)
{
    select("road.txd", "road");
    queueColourImport(dialogs, "undo-reopen");
    runFromMenu("BtnImport");
    // Moves the window to another file and back. The item's state has to follow the history of the
    // file that is open, not what was done last in this window.
    dialogs.files.push_back(q(editorFixture().looseTxd));
    window.action("BtnOpen")->trigger();
    EXPECT_FALSE(window.action("BtnUndoImport")->isEnabled()) << "the loose dictionary has no history";
    dialogs.files.push_back(q(editorFixture().dir));
    window.action("BtnOpen")->trigger();
    EXPECT_TRUE(window.action("BtnUndoImport")->isEnabled());
}

} // namespace
} // namespace tr
