// The editor on a desktop: files dropped on the window as a file manager
// drops them (real drag events with file URLs, sent to the widget under the
// cursor), the recent files under Open, the layout remembered across runs,
// and the names and icon the desktop groups the windows by. Settings live
// in the test program's scratch folder and are emptied before each case.
#include "cached_fixture.h"
#include "desktop/drop_events.h"
#include "desktop/scripted_dialogs.h"
#include "editor/window/application_identity.h"
#include "editor/window/data_grid.h"
#include "editor/editor_fixture.h"
#include "editor/window/main_window.h"
#include "editor/core/resource_listing.h"
#include "editor/window_checks.h"
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "sample_game.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QUrl>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::editorFixture;
using test::dropOn;
using test::fileBytes;

// Drives a real main window through drops, menu actions and scripted dialogs, and checks what it
// shows, writes and remembers. The fixture starts with empty settings and a shown window; its
// helpers open a file, select a texture and read the recent files. Answers and dialog scripts must
// be queued before the action that asks for them, because the question comes while the action
// runs. Cases about a later run replace the window with a new one and look at what it took from
// the settings.
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }
QUrl url(const fs::path& path) { return QUrl::fromLocalFile(q(path)); }

// A copy of a fixture file under another name (another letter case, say).
fs::path copyAs(const fs::path& from, const std::string& folder, const std::string& name)
{
    const fs::path to = test::freshFolder(folder) / name;
    fs::copy_file(from, to);
    return to;
}

fs::path pictureFile(const std::string& name)
{
    const fs::path p = test::freshFolder("pictures") / name;
    QImage img(12, 9, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 90));
    EXPECT_TRUE(img.save(q(p), "PNG"));
    return p;
}


// Gives each case its own window and dialogs; state passes from one window to the next through the
// settings alone.
class DesktopEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the window is made, or it could start with the layout and recent files
        // of the case before.
        QSettings().clear();
        window = std::make_unique<MainWindow>();
        window->show();
        // Lets the events of showing the window run, so that sizes and visibility are settled when
        // the case reads them.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A wait cursor put up by an action has to be taken down again by the end of the case.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The window goes before the settings are cleared, so nothing it may still store is left
        // for the next case.
        window.reset();
        QSettings().clear();
    }

    // The answer is queued first, since Open asks for the file during trigger(); a question
    // without an answer fails the test.
    void open(const fs::path& path)
    {
        dialogs.files.push_back(q(path));
        window->action("BtnOpen")->trigger();
    }

    // The order counts: selecting the entry loads its dictionary, and only then can the texture's
    // row be looked up in it. The assertion at the end leaves just this helper when it fails, not
    // the calling case.
    void select(const std::string& entry, const std::string& texture)
    {
        window->directoryGrid()->selectRow(findRowNoCase(window->RxM(), ResourceField::Name, entry));
        window->textureGrid()->selectRow(findRowNoCase(window->QueryTXD(), TextureField::Name, texture));
        ASSERT_EQ(window->QueryTXD().text(TextureField::Name), texture);
    }

    // Returns the entries as the user would see them, newest first. Disabled entries are skipped,
    // so a list with nothing to choose comes back empty.
    QStringList recentEntries()
    {
        QMenu* menu = window->recentMenu();
        menu->popup(QPoint(0, 0)); // fills the menu as it opens
        menu->hide();
        QStringList texts;
        for (QAction* entry : menu->actions())
            if (entry->isEnabled())
                texts << entry->text();
        return texts;
    }

    // Declared before the window, so it is installed before the window exists and is destroyed
    // after it.
    test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DesktopEditor, ADirectoryOrDictionaryDroppedAnywhereOpensLikeOpen)
{
    // Letter case of the extension does not matter; of several files the
    // first that fits is taken; files elsewhere than on this machine and
    // pictures outside the preview are passed over.
    const fs::path loose = copyAs(editorFixture().looseTxd, "upper", "ROADS.TXD");
    // The first address is not local and the picture does not fit on the grid, so the third file
    // is taken; the directory after it would fit as well but comes too late.
    EXPECT_TRUE(dropOn(window->directoryGrid()->viewport(),
                       {QUrl("https://example.org/x.txd"), url(pictureFile("p.png")), url(loose),
                        url(editorFixture().dir)}));
    EXPECT_EQ(window->dataFile(), loose);
    // A loose dictionary is shown as a list with one entry, and is its own data file.
    EXPECT_EQ(window->RxM().count(), 1);
    EXPECT_GT(window->QueryTXD().count(), 0);
    EXPECT_TRUE(window->action("BtnSortExt")->isEnabled());

    // The preview takes archives as well as pictures. Dropping the directory makes the .img beside
    // it the data file.
    EXPECT_TRUE(dropOn(window->colourView(), {url(editorFixture().dir)}));
    EXPECT_EQ(window->dataFile(), editorFixture().img);
    EXPECT_EQ(window->RxM().count(), int(editorFixture().entries.size()));
    EXPECT_EQ(window->directoryGrid()->currentIndex().row(), 0);

    // Nothing that fits: the drag is refused and nothing changes.
    EXPECT_FALSE(dropOn(window->textureGrid()->viewport(), {url(pictureFile("q.png"))}));
    // The name alone would fit; the drag is refused because the address is not a local file.
    EXPECT_FALSE(dropOn(window->directoryGrid()->viewport(), {QUrl("https://example.org/gta3.dir")}));
    EXPECT_EQ(window->dataFile(), editorFixture().img);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    // A drop already names its file, so no file dialog may have been opened.
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(DesktopEditor, SanAndreasArchiveOpensByDropAndRecentFilesAndTheStatusBarNamesTheGame)
{
    const fs::path game = test::freshFolder("sa-game");
    test::copyCachedFixture(game, "sample-game", sample::makeSampleGame);
    const fs::path img = game / "sa" / "models" / "gta3.img";
    const QLabel* version = window->gameVersionLabel();
    // Hides the fixture's select within this case: it picks an entry without a texture and returns
    // the status bar text that results.
    const auto select = [&](const std::string& entry) {
        window->directoryGrid()->selectRow(findRowNoCase(window->RxM(), ResourceField::Name, entry));
        return version->text().toStdString();
    };

    // An archive of version 2 opens by its .img, which therefore is also the path in the recent
    // files.
    EXPECT_TRUE(dropOn(window->directoryGrid()->viewport(), {url(img)}));
    EXPECT_EQ(window->dataFile(), img);
    EXPECT_EQ(window->RxM().count(), 3);
    EXPECT_GT(window->QueryTXD().count(), 0);
    EXPECT_EQ(select("player.dff"), "Archive version 2 (San Andreas)");
    EXPECT_EQ(select("generic.txd"), "Archive version 2 (San Andreas); GTA3/Vice City dictionary (RenderWare 3.2, platform 8)");
    EXPECT_EQ(select("sa_kinds.txd"), "Archive version 2 (San Andreas); San Andreas dictionary (RenderWare 3.2, platform 9)");
    EXPECT_EQ(recentEntries().value(0), q(img));

    open(game / "models" / "gta3.dir");
    EXPECT_EQ(select("police.dff"), "Archive version 1 (GTA3/Vice City)");
    // A loose dictionary has no archive around it, so the text names the dictionary alone.
    open(game / "txd" / "sa_kinds.txd");
    EXPECT_EQ(version->text().toStdString(), "San Andreas dictionary (RenderWare 3.2, platform 9)");

    // The first version's data file names its directory; the list stays empty.
    open(game / "models" / "gta3.img");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "gta3.img is the data file of an archive; open gta3.dir beside it");
    EXPECT_TRUE(window->RxM().isEmpty());
    EXPECT_EQ(version->text(), "");

    // The menu is filled as it pops up, so it is opened once before its entries are searched. The
    // refused file above must not have cost the earlier archive its place in the list.
    window->recentMenu()->popup(QPoint(0, 0));
    window->recentMenu()->hide();
    for (QAction* entry : window->recentMenu()->actions())
        if (entry->text() == q(img))
            entry->trigger();
    EXPECT_EQ(window->dataFile(), img);
    EXPECT_EQ(window->RxM().count(), 3);
}

TEST_F(DesktopEditor, AFileThatCannotBeOpenedIsShownAsOpenShowsIt)
{
    open(editorFixture().looseTxd);
    // The alpha view is opened and must hold a picture, otherwise finding it empty later would
    // prove nothing.
    window->action("BtnAlpha")->trigger();
    ASSERT_TRUE(window->alphaView()->hasPicture());
    const QStringList opened = recentEntries();
    ASSERT_EQ(opened.size(), 1);

    const fs::path folder = test::freshFolder("gone");
    // There is no such file in the folder. The drop is still accepted, so the failure shows up in
    // an error box when the file is opened.
    EXPECT_TRUE(dropOn(window->directoryGrid()->viewport(), {url(folder / "gta3.dir")}));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith("Cannot open file")) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(window->dirLock());
    EXPECT_EQ(window->RxM().count(), 0);
    // Nothing of the file open before stays on screen.
    EXPECT_FALSE(window->colourView()->hasPicture());
    EXPECT_FALSE(window->alphaView()->hasPicture());
    EXPECT_FALSE(window->levelBox()->isVisible());
    // A file that did not open is no recent file; nor is a directory whose
    // data file is missing, though its entries list.
    EXPECT_EQ(recentEntries(), opened);
    // Now the directory exists but no gta3.img lies beside it: the entries are listed, a second
    // error appears, and the recent files stay as they were.
    fs::copy_file(editorFixture().dir, folder / "gta3.dir");
    EXPECT_TRUE(dropOn(window->directoryGrid()->viewport(), {url(folder / "gta3.dir")}));
    EXPECT_EQ(dialogs.errors.size(), 2);
    EXPECT_GT(window->RxM().count(), 0);
    EXPECT_EQ(recentEntries(), opened);
}

TEST_F(DesktopEditor, APictureDroppedOnThePreviewImportsThroughThePreviewDialog)
{
    open(editorFixture().dir);
    select("road.txd", "road");
    const auto before = fileBytes(window->dataFile());
    QStringList captions;
    // Runs while the preview dialog is really open; the click on Button1 accepts it. Without a
    // queued script the import could not be confirmed.
    dialogs.dialogScripts.push_back([&](QDialog& d) {
        captions << d.windowTitle();
        d.findChild<QPushButton*>("Button1")->click();
    });
    EXPECT_TRUE(dropOn(window->colourView(), {url(pictureFile("NEW.PNG"))}));
    EXPECT_EQ(captions, QStringList{"Texture Preview"});
    EXPECT_EQ(dialogs.fileRequests.size(), 1u); // Open's only: the drop chose the picture
    EXPECT_NE(fileBytes(window->dataFile()), before);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();

    // Cancelled in the preview: nothing written.
    const auto written = fileBytes(window->dataFile());
    // Button2 cancels. The bytes are compared with those after the first import, not with the
    // original ones.
    dialogs.dialogScripts.push_back([](QDialog& d) { d.findChild<QPushButton*>("Button2")->click(); });
    EXPECT_TRUE(dropOn(window->colourView(), {url(pictureFile("other.png"))}));
    EXPECT_EQ(fileBytes(window->dataFile()), written);
    EXPECT_EQ(dialogs.dialogsShown, 2);
}

TEST_F(DesktopEditor, APictureDroppedWithoutATextureIsRefusedPolitely)
{
    // Nothing is open yet. The drop itself is accepted and the refusal follows as a plain message,
    // not an error box, with no preview shown.
    EXPECT_TRUE(dropOn(window->colourView(), {url(pictureFile("p.png"))}));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_TRUE(dialogs.messages[0].startsWith("Select a texture first")) << dialogs.messages[0].toStdString();
    EXPECT_EQ(dialogs.dialogsShown, 0);

    // A 16-bit texture refuses as the menu item does.
    open(editorFixture().dir);
    select("road.txd", "Zeta");
    const auto before = fileBytes(window->dataFile());
    EXPECT_TRUE(dropOn(window->colourView(), {url(pictureFile("p.png"))}));
    // The last message is read because the one from the first drop is still in the list.
    EXPECT_EQ(dialogs.messages.last(), "Sorry, can't replace 16bit images :(");
    EXPECT_EQ(fileBytes(window->dataFile()), before);
}

TEST_F(DesktopEditor, RecentFilesKeepTheLastEightNewestFirst)
{
    EXPECT_TRUE(recentEntries().isEmpty());
    std::vector<fs::path> files;
    // Different folders and names, so nine openings give nine separate paths.
    for (int i = 0; i < 9; ++i)
        files.push_back(copyAs(editorFixture().looseTxd, "recent" + std::to_string(i), "t" + std::to_string(i) + ".txd"));
    for (const fs::path& file : files)
        open(file);
    QStringList expected;
    // Of t0 to t8 the oldest, t0, has dropped out; the rest is expected from t8 down to t1.
    for (int i = 8; i >= 1; --i)
        expected << q(files[size_t(i)]);
    EXPECT_EQ(recentEntries(), expected);

    // Opened again, from the list: it moves to the top and is listed once.
    const QList<QAction*> entries = window->recentMenu()->actions();
    // Counting from t8 at index 0, index 4 is t4, which is files[4]. In the expected list the same
    // entry moves from 4 to 0, and the length stays at eight.
    entries[4]->trigger();
    EXPECT_EQ(window->dataFile(), files[4]);
    expected.move(4, 0);
    EXPECT_EQ(recentEntries(), expected);

    // The list outlives the window.
    window = std::make_unique<MainWindow>();
    EXPECT_EQ(recentEntries(), expected);
}

TEST_F(DesktopEditor, AMissingRecentFileIsTakenOffTheListWithAMessage)
{
    const fs::path kept = copyAs(editorFixture().looseTxd, "kept", "kept.txd");
    const fs::path gone = copyAs(editorFixture().looseTxd, "gone", "gone.txd");
    open(kept);
    open(gone);
    // Removed after it was opened, so the list still holds it; the entry goes when it is chosen,
    // not when the menu is filled.
    fs::remove(gone);
    EXPECT_EQ(recentEntries(), (QStringList{q(gone), q(kept)}));

    window->recentMenu()->actions()[0]->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains(q(gone))) << dialogs.messages[0].toStdString();
    EXPECT_EQ(window->dataFile(), gone); // what was listed stays listed
    EXPECT_EQ(window->RxM().count(), 1);
    EXPECT_EQ(recentEntries(), QStringList{q(kept)});

    // Reading the list above refilled the menu, so index 0 is now the kept file. It opens without
    // a further message.
    window->recentMenu()->actions()[0]->trigger();
    EXPECT_EQ(window->dataFile(), kept);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(DesktopEditor, LayoutIsRememberedAcrossRunsAndBuiltInWithoutSettings)
{
    // Collects the sizes of all splitters in the order findChildren gives, which is comparable
    // between two windows built alike.
    auto splitterSizes = [](const MainWindow& w) {
        QList<QList<int>> sizes;
        for (QSplitter* s : w.findChildren<QSplitter*>())
            sizes << s->sizes();
        return sizes;
    };
    // No settings: the built-in layout.
    EXPECT_EQ(window->size(), test::mainWindowStartSize());
    EXPECT_EQ(window->directorySplitter()->sizes().at(0), 265);
    EXPECT_EQ(window->previewPanel()->height(), 151);

    // A size the screen holds, title bar and all (a larger one is shrunk).
    window->resize(760, 540);
    // The new window size is laid out first; otherwise that layout could still shift the splitters
    // set below.
    QApplication::processEvents();
    window->directorySplitter()->setSizes({320, 438});
    auto* textureSplitter = window->findChild<QSplitter*>("Splitter1");
    textureSplitter->setSizes({270, 200});
    QApplication::processEvents();
    // Takes the sizes the splitters really got, which may differ from the ones asked for, as a
    // splitter fits them to its space.
    const QList<QList<int>> left = splitterSizes(*window);
    window->close();

    window = std::make_unique<MainWindow>();
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(760, 540));
    EXPECT_EQ(splitterSizes(*window), left);
    // A fixed number besides the comparison: it differs from the built-in 265, so the remembered
    // size cannot be mistaken for the default.
    EXPECT_EQ(window->directorySplitter()->sizes().at(0), 320);
}

TEST_F(DesktopEditor, ShowAlphaAndFitHeightAreRememberedAcrossRuns)
{
    EXPECT_FALSE(window->action("BtnAlpha")->isChecked());
    EXPECT_FALSE(window->alphaView()->isVisible());
    EXPECT_FALSE(window->colourView()->combined());
    // Each trigger flips a setting that was just seen to be off, so finding it on in the next
    // window shows that it was remembered.
    window->action("BtnAlpha")->trigger();
    window->action("BtnZoom")->trigger();
    window->action("ViewCombined")->trigger();
    window->close();

    window = std::make_unique<MainWindow>();
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->action("BtnAlpha")->isChecked());
    EXPECT_TRUE(window->alphaView()->isVisible());
    EXPECT_TRUE(window->action("BtnZoom")->isChecked());
    EXPECT_TRUE(window->colourView()->fitHeight());
    EXPECT_TRUE(window->action("ViewCombined")->isChecked());
    EXPECT_TRUE(window->colourView()->combined());
    // The combined view is left by choosing the colour view, while the other two are switched off
    // by triggering them again.
    window->action("ViewColour")->trigger();

    // Turned off again, they stay off.
    window->action("BtnAlpha")->trigger();
    window->action("BtnZoom")->trigger();
    window->close();
    window = std::make_unique<MainWindow>();
    window->show();
    QApplication::processEvents();
    EXPECT_FALSE(window->action("BtnAlpha")->isChecked());
    EXPECT_FALSE(window->alphaView()->isVisible());
    EXPECT_FALSE(window->colourView()->fitHeight());
    EXPECT_FALSE(window->colourView()->combined());
}

// Runs without the fixture and makes its own window after the identity is applied.
TEST(DesktopIdentity, TheEditorNamesItsDesktopEntryAndCarriesItsIcon)
{
    applyEditorIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "texrigger"); // data/texrigger.desktop
    EXPECT_EQ(QCoreApplication::applicationName(), "texrigger");
    // QSettings without arguments takes its place from the organization and application names, so
    // neither may be empty.
    EXPECT_FALSE(QCoreApplication::organizationName().isEmpty());
    MainWindow window;
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
    EXPECT_FALSE(window.windowIcon().pixmap(256, 256).isNull());
}

} // namespace
} // namespace tr
