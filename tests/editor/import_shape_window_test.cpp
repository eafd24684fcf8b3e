// The import preview from the main window, on a dictionary of an archive:
// the texture named with its size, kind and levels and shown as it is; a
// size, kind or level choice that makes it anew, the record shown being
// the one written and one undo taking it back; every choice at keep
// writing what the in-place import writes; the keyboard.
#include "desktop/scripted_dialogs.h"
#include "editor/editor_fixture.h"
#include "editor/window_checks.h"
#include "editor/core/texture_import.h"
#include "editor/window/data_grid.h"
#include "editor/window/image_view.h"
#include "editor/window/import_preview_dialog.h"
#include "editor/window/main_window.h"
#include "formats/texture_entry.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "pixels/preview/texture_decoder.h"
#include "sample_game/sample_game.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <cstring>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;
using L = RasterLayout;
using Form = ImportPreviewDialog;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The bytes of a picture as B G R A rows, as the views hold them.
std::vector<uint8_t> bgraOf(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> out;
    for (int y = 0; y < argb.height(); ++y)
        out.insert(out.end(), argb.constScanLine(y), argb.constScanLine(y) + size_t(argb.width()) * 4);
    return out;
}

void press(QDialog& d, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&d, &event);
}

Form& formOf(QDialog& d)
{
    auto* form = qobject_cast<Form*>(&d);
    EXPECT_NE(form, nullptr);
    return *form;
}

sample::Bytes paletted8()
{
    std::vector<sample::Rgba> palette;
    sample::Bytes indices;
    sample::picture8(16, 8, "P", true, 5, palette, indices);
    return sample::paletted8Record("pal8", "", 16, 8, palette, indices);
}

// A classic 32-bit texture whose left half is transparent red and right
// half opaque blue: colours weighed by their alpha would lose the red.
sample::Bytes halves()
{
    constexpr int Side = 8;
    sample::Bytes bgra;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const bool left = x < Side / 2;
            bgra.insert(bgra.end(), {uint8_t(left ? 0 : 255), 0, uint8_t(left ? 255 : 0), uint8_t(left ? 0 : 255)});
        }
    return sample::colour32Record("halves", "", Side, Side, bgra);
}

// A dictionary of a DXT5 texture with levels, a 4-bit palette, two classic
// 32-bit textures and a classic 8-bit one, between two other entries of an
// archive.
class ImportShapeFromWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir = folder / "gta3.dir";
        img = folder / "gta3.img";
        sample::writeArchive(
            dir,
            {{"model.dff", sample::Bytes(3000, 0x11)},
             {"kinds.txd",
              sample::dictionary({sample::kindRecord("dxt", 32, 16, {L::Dxt5, 3}, 1),
                                  sample::kindRecord("pal4", 16, 16, {L::Palette4, 2}, 2),
                                  sample::colour32Record("c32", "", 8, 8, sample::picture32(8, 8, "c", true, 3)),
                                  paletted8(), halves()})},
             {"tail.col", sample::Bytes(100, 0x22)}});
        picture = folder / "picture.png";
        const sample::Bytes bgra = sample::picture32(48, 20, "pic", true, 4);
        QImage(bgra.data(), 48, 20, 48 * 4, QImage::Format_ARGB32).copy().save(q(picture));
        alphaPicture = folder / "alpha.png";
        QImage grey(10, 10, QImage::Format_RGB32);
        grey.fill(qRgb(AlphaGrey, AlphaGrey, AlphaGrey));
        grey.save(q(alphaPicture));
        window.show();
        QApplication::processEvents();
        dialogs.files.push_back(q(dir));
        window.action("BtnOpen")->trigger();
        for (int row = 0; row < window.RxM().count(); ++row)
            if (window.RxM().text(row, ResourceField::Name) == "kinds.txd")
                window.directoryGrid()->selectRow(row);
    }

    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    void select(const std::string& texture) { test::selectTexture(window, texture); }
    TextureEntry current() { return test::currentTexture(window); }
    void runFromMenu(const char* item) { test::runImportMenuItem(window, item); }

    // "Import Texture" of the picture on the texture, the preview run by script.
    void importWith(const std::string& texture, std::function<void(Form&)> script)
    {
        select(texture);
        dialogs.files.push_back(q(picture));
        dialogs.dialogScripts.push_back([script](QDialog& d) { script(formOf(d)); });
        runFromMenu("BtnImport");
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("; ").toStdString();
    }

    static constexpr int AlphaGrey = 0x80; // the alpha picture's one grey
    fs::path folder, dir, img, picture, alphaPicture;
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

struct NamedCase {
    const char* texture;
    const char* line;
};

TEST_F(ImportShapeFromWindow, ThePreviewNamesTheTextureAndShowsItAsItIs)
{
    const NamedCase cases[] = {
        {"dxt", "dxt: 32x16 DXT5, 3 levels"},
        {"pal4", "pal4: 16x16 PAL4, 2 levels"},
        {"c32", "c32: 8x8 8888, 1 level"},
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.texture);
        const auto before = fileBytes(img);
        QString line;
        std::vector<uint8_t> shown;
        importWith(c.texture, [&](Form& form) {
            line = form.textureLabel->text();
            shown = form.beforeView->picture().bgra;
            EXPECT_TRUE(form.shapesOffered());
            EXPECT_EQ(form.sizeChoice->currentIndex(), Form::KeepSize);
            EXPECT_EQ(form.kindChoice->currentIndex(), 0);
            EXPECT_EQ(form.levelsChoice->currentIndex(), Form::KeepLevels);
            form.cancelButton->click();
        });
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(shown, decodeTextureLevel(img, current(), 0).bgra);
        EXPECT_EQ(fileBytes(img), before);
    }
}

// Sets the preview's shape choices as a user would.
struct ShapeChoice {
    int size = Form::KeepSize;
    int width = 0, height = 0;  // OtherSize
    const char* kind = nullptr; // the kind's entry ("DXT1"); nullptr keeps
    int levels = Form::KeepLevels;
    int count = 0; // LevelCount
};

void choose(Form& form, const ShapeChoice& choice)
{
    form.sizeChoice->setCurrentIndex(choice.size);
    if (choice.size == Form::OtherSize) {
        form.widthBox->setValue(choice.width);
        form.heightBox->setValue(choice.height);
    }
    if (choice.kind)
        form.kindChoice->setCurrentIndex(form.kindChoice->findText(choice.kind));
    form.levelsChoice->setCurrentIndex(choice.levels);
    if (choice.levels == Form::LevelCount)
        form.levelCountBox->setValue(choice.count);
}

struct ShapeCase {
    const char* label;
    const char* texture;
    ShapeChoice choice;
    int width, height;
    const char* format; // as the texture list's Format column shows it
    int levels;
    const char* shape; // above the result
    const char* alpha; // where the quality line says the alpha comes from
};

class ShapeChoices : public ImportShapeFromWindow, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeChoices, ImportTheTextureAnewAsShownAndOneUndoTakesItBack)
{
    const ShapeCase& c = GetParam();
    const auto dirBefore = fileBytes(dir), imgBefore = fileBytes(img);
    QString quality, shape;
    std::vector<uint8_t> shown;
    importWith(c.texture, [&](Form& form) {
        choose(form, c.choice);
        quality = form.qualityLabel->text();
        shape = form.resultLabel->text();
        shown = bgraOf(form.picture());
        EXPECT_EQ(form.picture().size(), QSize(c.width, c.height));
        EXPECT_EQ(form.afterView->picture().bgra, shown) << "the view shows the result";
        form.importButton->click();
    });
    EXPECT_EQ(shape, QString("After: ") + c.shape);
    EXPECT_TRUE(quality.startsWith("PSNR ") && quality.endsWith(QString(" dB. ") + c.alpha)) << quality.toStdString();

    // The list shows the new record, and its level 0 is what the preview showed.
    const TextureEntry made = current();
    EXPECT_EQ(made.name, c.texture);
    EXPECT_EQ(QSize(made.width, made.height), QSize(c.width, c.height));
    EXPECT_EQ(made.format, c.format);
    EXPECT_EQ(made.levels, c.levels);
    EXPECT_EQ(decodeTextureLevel(img, made, 0).bgra, shown);
    EXPECT_EQ(window.colourView()->picture().bgra, shown) << "the main window shows the texture as written";

    dialogs.confirmations.push_back(true);
    runFromMenu("BtnUndoImport");
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("; ").toStdString();
    EXPECT_EQ(fileBytes(dir), dirBefore);
    EXPECT_EQ(fileBytes(img), imgBefore);
    EXPECT_EQ(current().width, made.name == "c32" ? 8 : made.name == "dxt" ? 32 : 16);
}

const ShapeCase ShapeCases[] = {
    {"dxt_grows_keeping_kind_and_levels", "dxt", {Form::OtherSize, 64, 32}, 64, 32, "DXT5", 3, "64x32 DXT5, 3 levels",
     "Alpha from the picture"},
    {"pal4_to_dxt1_with_every_level", "pal4", {.kind = "DXT1", .levels = Form::FullChain}, 16, 16, "DXT1", 5,
     "16x16 DXT1, 5 levels", "Opaque"},
    {"classic_to_the_pictures_size_with_two_levels", "c32",
     {.size = Form::PictureSize, .levels = Form::LevelCount, .count = 2}, 48, 20, "8888", 2, "48x20 8888, 2 levels",
     "Alpha from the picture"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShapeChoices, ::testing::ValuesIn(ShapeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Every choice at keep, even after one was changed and set back, is the
// in-place import: the same bytes as the headless --import writes.
TEST_F(ImportShapeFromWindow, KeepEverythingWritesWhatTheInPlaceImportWrites)
{
    for (const char* texture : {"dxt", "pal4", "c32"}) {
        SCOPED_TRACE(texture);
        const fs::path copy = test::freshFolder(std::string("expected-") + texture);
        fs::copy_file(dir, copy / "gta3.dir");
        fs::copy_file(img, copy / "gta3.img");
        runHeadlessImport(locateTexture(copy / "gta3.dir", "kinds.txd", texture), picture, std::nullopt);
        importWith(texture, [](Form& form) {
            choose(form, {Form::OtherSize, 32, 32, "DXT1", Form::FullChain});
            EXPECT_NE(form.resultLabel->text(), "After");
            choose(form, {.size = Form::KeepSize});
            form.kindChoice->setCurrentIndex(0);
            EXPECT_EQ(form.resultLabel->text(), "After");
            form.importButton->click();
        });
        EXPECT_EQ(fileBytes(dir), fileBytes(copy / "gta3.dir"));
        EXPECT_EQ(fileBytes(img), fileBytes(copy / "gta3.img"));
    }
}

// A shape the kind cannot take is named on the quality line and Enter does
// not import it; a shape it can take is imported by Enter; Esc cancels.
TEST_F(ImportShapeFromWindow, EnterImportsWhatCanBeMadeAndEscCancels)
{
    const auto before = fileBytes(img);
    select("dxt");
    dialogs.files.push_back(q(picture));
    dialogs.dialogScripts.push_back([](QDialog& d) { press(d, Qt::Key_Escape); });
    runFromMenu("BtnImport");
    EXPECT_EQ(fileBytes(img), before);

    QString refusal;
    bool stayedOpen = false;
    importWith("dxt", [&](Form& form) {
        choose(form, {Form::OtherSize, 30, 30});
        refusal = form.qualityLabel->text();
        EXPECT_FALSE(form.importButton->isEnabled());
        press(form, Qt::Key_Return);
        stayedOpen = form.isVisible();
        form.widthBox->setValue(32);
        form.heightBox->setValue(32);
        EXPECT_TRUE(form.importButton->isEnabled());
        press(form, Qt::Key_Return);
    });
    EXPECT_TRUE(refusal.contains("30x30") && refusal.contains("32x32")) << refusal.toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(QSize(current().width, current().height), QSize(32, 32));
    EXPECT_EQ(current().levels, 3);
}

// The view choice draws both sides alike: the colours as stored, the alpha
// as its grey level, or the colours over a checkerboard.
TEST_F(ImportShapeFromWindow, TheViewChoiceDrawsBothSidesAlike)
{
    importWith("dxt", [](Form& form) {
        for (const int view : {Form::ColourView, Form::AlphaView, Form::CombinedView}) {
            SCOPED_TRACE(view);
            form.viewChoice->setCurrentIndex(view);
            for (ImageView* side : {form.beforeView, form.afterView}) {
                EXPECT_EQ(side->combined(), view == Form::CombinedView);
                const std::vector<uint8_t>& bgra = side->picture().bgra;
                ASSERT_FALSE(bgra.empty());
                bool greyAlpha = true, varied = false;
                for (size_t i = 0; i < bgra.size(); i += 4) {
                    greyAlpha =
                        greyAlpha && bgra[i] == bgra[i + 3] && bgra[i + 1] == bgra[i + 3] && bgra[i + 2] == bgra[i + 3];
                    varied = varied || bgra[i + 3] != bgra[3];
                }
                EXPECT_TRUE(varied) << "the fixture's texture should have alpha to show";
                EXPECT_EQ(greyAlpha, view == Form::AlphaView);
            }
        }
        form.cancelButton->click();
    });
}

// An import with an alpha picture offers the shapes on its last preview,
// the alpha preview: the classic 8-bit texture's colour preview does not.
// Made anew, the texture takes the alpha picture's grey as its alpha, and
// the colours of the colour picture, or of the 32-bit texture itself, its
// transparent ones too.
TEST_F(ImportShapeFromWindow, AnAlphaImportOffersTheShapesOnItsLastPreview)
{
    constexpr double MostColourChange = 12; // mean per colour byte: about 7 as made, 21 if weighed by alpha
    select("pal8");
    dialogs.files = {q(picture), q(alphaPicture)};
    std::vector<bool> offered;
    dialogs.dialogScripts.push_back([&](QDialog& d) {
        offered.push_back(formOf(d).shapesOffered());
        formOf(d).importButton->click();
    });
    dialogs.dialogScripts.push_back([&](QDialog& d) {
        offered.push_back(formOf(d).shapesOffered());
        choose(formOf(d), {Form::OtherSize, 32, 16});
        formOf(d).importButton->click();
    });
    runFromMenu("BtnImportAlpha");
    EXPECT_EQ(offered, (std::vector<bool>{false, true}));
    ASSERT_EQ(QSize(current().width, current().height), QSize(32, 16));
    const DecodedImage written = decodeTextureLevel(img, current(), 0);
    for (size_t i = 3; i < written.bgra.size(); i += 4)
        ASSERT_NEAR(written.bgra[i], AlphaGrey, 2) << "pixel " << i / 4;

    select("halves");
    const DecodedImage colours = decodeTextureLevel(img, current(), 0);
    dialogs.files = {q(alphaPicture)};
    dialogs.dialogScripts.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Alpha Preview");
        choose(formOf(d), {.levels = Form::LevelCount, .count = 2});
        formOf(d).importButton->click();
    });
    runFromMenu("BtnImportAlpha");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("; ").toStdString();
    ASSERT_EQ(current().levels, 2);
    const DecodedImage made = decodeTextureLevel(img, current(), 0);
    ASSERT_EQ(made.bgra.size(), colours.bgra.size());
    double colourDifference = 0;
    for (size_t i = 0; i < made.bgra.size(); ++i) {
        if (i % 4 == 3)
            ASSERT_NEAR(made.bgra[i], AlphaGrey, 2) << "pixel " << i / 4;
        else
            colourDifference += std::abs(int(made.bgra[i]) - int(colours.bgra[i]));
    }
    // Resampled, so not to the byte, but far from the neighbours' colours.
    EXPECT_LT(colourDifference / double(made.bgra.size() / 4 * 3), MostColourChange);
}

} // namespace
} // namespace tr
