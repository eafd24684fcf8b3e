// The import commands from the main window's toolbar, as a user runs them:
// pictures chosen, previews accepted or cancelled, and the texture view
// showing the bytes read back from the data file after a write.
#include "editor/data_grid.h"
#include "editor/editor_fixture.h"
#include "editor/main_window.h"
#include "desktop/scripted_dialogs.h"
#include "editor/import_preview_dialog.h"
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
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

void pressImport(QDialog& d) { d.findChild<QPushButton*>("Button1")->click(); }
void pressCancel(QDialog& d) { d.findChild<QPushButton*>("Button2")->click(); }

class ImportFromWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        QApplication::processEvents();
        dialogs.files.push_back(q(editorFixture().dir));
        window.action("BtnOpen")->trigger();
    }

    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    void select(const std::string& entry, const std::string& texture)
    {
        for (int row = 0; row < window.RxM().count(); ++row)
            if (window.RxM().text(row, tr::ResourceField::Name) == entry)
                window.directoryGrid()->selectRow(row);
        for (int row = 0; row < window.QueryTXD().count(); ++row)
            if (window.QueryTXD().text(row, tr::TextureField::Name) == texture)
                window.textureGrid()->selectRow(row);
        ASSERT_EQ(current().name, texture);
    }

    TextureEntry current() { return textureEntryAt(window.QueryTXD(), window.QueryTXD().current()); }

    // Opens the "Import" drop-down (which enables its items) and runs one.
    void runFromMenu(const char* item)
    {
        QMenu* menu = window.importMenuButton()->menu();
        menu->popup(QPoint(0, 0));
        menu->hide();
        window.action(item)->trigger();
    }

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
    EXPECT_EQ(shown, decodeTga(BuildColourImage(window.dataFile(), current())).bgra);
}

TEST_F(ImportFromWindow, ImportTexturePlusAlphaAsksTwoPicturesForPaletted)
{
    select("road.txd", "a.b");
    window.action("BtnAlpha")->trigger(); // "Show alpha" enables the item
    const auto before = fileBytes(window.dataFile());
    dialogs.files.push_back(q(picture("colour8", false)));
    dialogs.files.push_back(q(picture("alpha8", true)));
    QStringList captions;
    for (int i = 0; i < 2; ++i)
        dialogs.dialogScripts.push_back([&captions](QDialog& d) {
            captions << d.windowTitle();
            pressImport(d);
        });
    runFromMenu("BtnImportAlpha");
    EXPECT_EQ(captions, (QStringList{"Texture Preview", "Alpha Preview"}));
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

    select("road.txd", "Zeta");
    runFromMenu("BtnImport");
    EXPECT_EQ(dialogs.messages, QStringList{"Sorry, can't replace 16bit images :("});
    EXPECT_EQ(fileBytes(window.dataFile()), before);
}

} // namespace
} // namespace tr
