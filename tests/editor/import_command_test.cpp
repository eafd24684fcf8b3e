// The import commands end to end, headless: scripted answers stand in for
// the picture dialogs and the preview, and the game files are made here.
#include "editor/window/import_command.h"
#include "editor/window/import_preview_dialog.h"
#include "editor/core/texture_import.h"
#include "desktop/user_dialogs.h"
#include "desktop/window_place.h"

#include "formats/texture_lookup.h"
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <deque>
#include <functional>
#include <set>

namespace fs = std::filesystem;
using tr::sample::Bytes;

namespace {

// ------------------------------------------------------------------ answers

struct ScriptedDialogs : tr::UserDialogs {
    // An empty optional in this queue plays a user who cancels the picture dialog.
    std::deque<std::optional<QString>> files;      // answers to openFile, in order
    // Each function gets the dialog in place of a user, acts on it and returns the result that
    // exec would have given.
    std::deque<std::function<int(QDialog&)>> runs; // answers to execDialog, in order
    // These lists record what the command asked for, in order. Tests read them to prove that a
    // dialog did or did not come up, so a request is noted even when no answer is queued for it.
    std::vector<QString> filters, messages, captions;
    std::vector<QSize> sizes, pictureSizes;

    std::optional<QString> openFile(QWidget*, const tr::FileRequest& r) override
    {
        filters.push_back(r.filter);
        if (files.empty())
            ADD_FAILURE() << "unexpected picture dialog";
        if (files.empty())
            return std::nullopt;
        // The answer is copied before the pop, because front() gives a reference that pop_front()
        // would leave dangling.
        auto answer = files.front();
        files.pop_front();
        return answer;
    }
    std::optional<QString> saveFile(QWidget*, const tr::FileRequest&) override { return std::nullopt; }
    std::optional<QString> chooseFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void message(QWidget*, const QString& text) override { messages.push_back(text); }
    bool confirm(QWidget*, const QString&) override { return false; }
    int execDialog(QDialog& dialog) override
    {
        // Caption and sizes are taken before the scripted answer runs, so they show the dialog as
        // the command handed it over. The picture's size is added only for an import preview, so
        // pictureSizes can be shorter than captions.
        captions.push_back(dialog.windowTitle());
        sizes.push_back(dialog.size());
        if (auto* form = qobject_cast<tr::ImportPreviewDialog*>(&dialog))
            pictureSizes.push_back(form->picture().size());
        // With no script left the dialog counts as cancelled, so a surprise preview fails the test
        // but cannot hang it waiting for a user.
        if (runs.empty()) {
            ADD_FAILURE() << "unexpected preview";
            return QDialog::Rejected;
        }
        auto run = runs.front();
        runs.pop_front();
        return run(dialog);
    }
};

// Clicking the real button runs the dialog's own handlers at once, without an event loop; the
// result they set is then read back. Returning a fixed code would skip those handlers.
int accept(QDialog& d)
{
    // Press "Import" as a user would.
    d.findChild<QPushButton*>("Button1")->click();
    return d.result();
}

// The same for the button that cancels, Button2.
int reject(QDialog& d)
{
    d.findChild<QPushButton*>("Button2")->click();
    return d.result();
}

// ------------------------------------------------------------------ fixture

fs::path scratch()
{
    // TR_TEST_TMP wins over the system's temporary folder. The folder is not emptied, so files of
    // an earlier run may still lie there; tests that count journal edits have to remove the old
    // journal first.
    const char* dir = std::getenv("TR_TEST_TMP");
    fs::path p = fs::path(dir ? dir : fs::temp_directory_path().string()) / "import";
    fs::create_directories(p);
    return p;
}

QApplication& app()
{
    // QApplication keeps references to argc and argv for its whole life, so these must be static
    // and not locals. The object is made on the first call, shared by all later ones and never
    // deleted.
    static int argc = 1;
    static char name[] = "import_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Saves into the shared scratch folder, where a picture of the same name is replaced. The format
// follows from the extension in the name.
fs::path writePicture(const std::string& name, const QImage& image)
{
    const fs::path p = scratch() / name;
    image.save(QString::fromStdString(p.string()));
    return p;
}

// Red rises with x, green with y, and blue is their product modulo 256, so neighbouring pixels
// differ and a picture has many more colours than a small palette holds. Red stops short of 255:
// at width 40 the last column gives 39 * 255 / 40 = 248.
QImage colourful(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    return img;
}

// Dividing by w - 1 makes the ramp run from exactly 0 to exactly 255, so w must be at least 2. At
// width 16 each column is 255 / 15 = 17 higher than the one before.
QImage greyRamp(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / (w - 1), x * 255 / (w - 1), x * 255 / (w - 1)));
    return img;
}

// An archive with a model entry, a dictionary of every kind and another
// entry behind it, so a stray write anywhere would show.
struct Game {
    fs::path dir, img;
    tr::ResourceEntry dictionary;           // tex.txd
    // Read once, when the game is made. Imports write in place, so these offsets and sizes also
    // hold for the file after an import.
    std::vector<tr::TextureEntry> textures; // pal8, col32, col16, mip, wide
    tr::ImportTarget target(const tr::TextureEntry& t) const { return {img, dir, dictionary, t}; }
    tr::TextureEntry named(const std::string& n) const
    {
        for (const auto& t : textures)
            if (t.name == n)
                return t;
        // Throwing ends the test at once, where a default entry would send later reads to a wrong
        // offset.
        throw std::runtime_error("no texture " + n);
    }
};

// Writes the archive pair anew and then reads it back through the ordinary directory and texture
// readers, so the offsets that tests use are those the program itself finds. The name keeps the
// files of different tests apart in the shared folder.
Game makeGame(const std::string& name)
{
    std::vector<tr::sample::Rgba> palette;
    Bytes indices;
    tr::sample::picture8(16, 8, "P", true, 3, palette, indices);
    std::vector<tr::sample::Rgba> widePalette;
    Bytes wideIndices;
    // Wider than a view's least size, lower than its least height; no more
    // texels, each of which every import of it chooses a palette entry for.
    tr::sample::picture8(300, 20, "W", false, 4, widePalette, wideIndices);
    // The records cover the cases the commands tell apart: 8-bit with a palette, 32-bit, 16-bit
    // (which is refused), one with several levels and one much wider than high.
    const Bytes dictionary = tr::sample::dictionary({
        tr::sample::paletted8Record("pal8", "", 16, 8, palette, indices),
        tr::sample::colour32Record("col32", "col32a", 8, 8, tr::sample::picture32(8, 8, "C", true, 5)),
        tr::sample::colour16Record("col16", "", 8, 4, tr::sample::picture16(8, 4, "S", 6)),
        tr::sample::mipmapped8Record("mip", "", 16, 16, 3, palette),
        tr::sample::paletted8Record("wide", "", 300, 20, widePalette, wideIndices),
    });
    Game g;
    g.dir = scratch() / (name + ".dir");
    g.img = scratch() / (name + ".img");
    fs::remove(tr::journalPathFor(g.img)); // no history carried over from an earlier run
    tr::sample::writeArchive(g.dir, {{"model.dff", Bytes(3000, 0x11)}, {"tex.txd", dictionary}, {"tail.col", Bytes(100, 0x22)}});
    g.dictionary = tr::entryNamed(g.dir, "tex.txd");
    g.textures = tr::texturesOf(g.img, g.dictionary);
    return g;
}

// Every byte outside [begin, end) is as before.
void expectOnlyBlockChanged(const Bytes& before, const Bytes& after, size_t begin, size_t end)
{
    // The lengths must agree before the loop indexes both buffers with one counter. A failed
    // ASSERT leaves only this helper; the calling test runs on, though it is marked failed.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (i < begin || i >= end) {
            ASSERT_EQ(before[i], after[i]) << "byte " << i << " outside the pixel block changed";
        }
    }
}

// How far a palette's alpha may move when its entries are chosen anew for
// the picture's colours and the kept alpha together.
constexpr int KeptPaletteAlphaTolerance = 8;

// The bytes an import may change, counted from imagePos: 256 palette entries of 4 bytes for an
// 8-bit texture only, a 4-byte size word, then the pixels. For the 8 by 8 col32 that is 4 + 256 =
// 260, for the 16 by 8 pal8 1024 + 4 + 128 = 1156. Both optionals must be set.
size_t blockLength(const tr::TextureEntry& t) { return size_t((*t.bits == 8 ? 1024 : 0) + 4 + *t.size); }

class ImportCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application has to exist before a command builds any widget, so it comes first.
        app();
        tr::setUserDialogs(&dialogs);
    }
    // The commands reach the script through a global pointer to a member of this fixture, so it is
    // withdrawn before the fixture is destroyed.
    void TearDown() override { tr::setUserDialogs(nullptr); }
    ScriptedDialogs dialogs;
};

// ------------------------------------------------------------------ tests

// The opaque picture's colours go in; the texture's alpha stays (the
// 32-bit one's byte for byte, the palette's as near as its entries allow).
TEST_F(ImportCommand, ImportTextureWritesAnOpaquePictureIntoEachKindKeepingTheTexturesAlpha)
{
    const Game g = makeGame("plain");
    const fs::path picture = writePicture("colourful.png", colourful(40, 30));
    for (const char* name : {"pal8", "col32"}) {
        const tr::TextureEntry t = g.named(name);
        // Read again for each texture, as the second import starts from the file the first one
        // left.
        const Bytes before = tr::readWholeFile(g.img);
        dialogs.files = {QString::fromStdString(picture.string())};
        dialogs.runs = {accept};
        ASSERT_TRUE(tr::runImportCommand(nullptr, g.target(t), false)) << name;
        EXPECT_EQ(dialogs.captions.back(), "Texture Preview");
        // The preview shows the picture already scaled: 40 by 30 goes in, the texture's own size
        // comes out.
        EXPECT_EQ(dialogs.pictureSizes.back(), QSize(t.width, t.height));
        EXPECT_TRUE(dialogs.filters.back().startsWith("All pictures ("));
        const Bytes after = tr::readWholeFile(g.img);
        const size_t begin = size_t(*t.imagePos);
        expectOnlyBlockChanged(before, after, begin, begin + blockLength(t));
        EXPECT_NE(before, after) << name;
        if (*t.bits == 8) {
            // Each pixel's alpha, through its palette entry, as it was.
            const size_t indices = begin + 1024 + 4;
            bool translucent = false;
            for (size_t p = 0; p < size_t(t.width * t.height); ++p) {
                // The import may renumber the palette, so comparing raw indices or entries would
                // prove nothing. Each pixel is followed through its index to the fourth byte of
                // its entry, in the old and the new palette: index 5 leads to byte 4 * 5 + 3 = 23
                // of the block.
                const int was = before[begin + 4 * size_t(before[indices + p]) + 3];
                const int now = after[begin + 4 * size_t(after[indices + p]) + 3];
                ASSERT_NEAR(now, was, KeptPaletteAlphaTolerance) << "pixel " << p;
                translucent = translucent || was != 255;
            }
            EXPECT_TRUE(translucent) << "the fixture's 8-bit texture should have alpha to keep";
        } else {
            bool translucent = false;
            for (size_t p = 0; p < size_t(t.width * t.height); ++p) {
                // With no palette the texels begin right after the 4-byte size word, and nothing
                // is chosen anew, so the alpha byte has to match exactly.
                ASSERT_EQ(after[begin + 4 + 4 * p + 3], before[begin + 4 + 4 * p + 3]) << "pixel " << p;
                translucent = translucent || before[begin + 4 + 4 * p + 3] != 255;
            }
            EXPECT_TRUE(translucent) << "the fixture's 32-bit texture should have alpha to keep";
        }
        // The size word lies inside the range that may change, so it is checked on its own: behind
        // the palette at 8 bits, at the block's start at 32.
        EXPECT_EQ(tr::getU32(&after[begin + (*t.bits == 8 ? 1024 : 0)]), uint32_t(*t.size));
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ImportCommand, ImportWithAlphaMergesSixteenColoursAndLevelsOnPaletted)
{
    const Game g = makeGame("merge");
    const tr::TextureEntry t = g.named("pal8");
    const Bytes before = tr::readWholeFile(g.img);
    // The order matters: the command asks for the colour picture first and the alpha picture
    // second.
    dialogs.files = {QString::fromStdString(writePicture("c.png", colourful(33, 17)).string()),
                     QString::fromStdString(writePicture("a.png", greyRamp(16, 8)).string())};
    // The colour preview has no figure yet; the alpha preview gives the one
    // of the texture the two pictures make.
    std::vector<QString> qualityLines;
    // The label is read before the click, while the form still holds its text. isVisibleTo(form)
    // tells whether the label would show if the form did; isVisible would be false here, since the
    // form is never put on screen.
    const auto acceptNoting = [&](QDialog& d) {
        const auto* form = qobject_cast<tr::ImportPreviewDialog*>(&d);
        qualityLines.push_back(form && form->qualityLabel->isVisibleTo(form) ? form->qualityLabel->text() : "");
        return accept(d);
    };
    dialogs.runs = {acceptNoting, acceptNoting};
    ASSERT_TRUE(tr::runImportCommand(nullptr, g.target(t), true));
    EXPECT_EQ(dialogs.captions, (std::vector<QString>{"Texture Preview", "Alpha Preview"}));
    ASSERT_EQ(qualityLines.size(), 2u);
    EXPECT_EQ(qualityLines[0], "");
    EXPECT_TRUE(qualityLines[1].startsWith("PSNR ") && qualityLines[1].endsWith(" dB. Alpha from the alpha picture"))
        << qualityLines[1].toStdString();
    const Bytes after = tr::readWholeFile(g.img);
    const size_t begin = size_t(*t.imagePos);
    expectOnlyBlockChanged(before, after, begin, begin + blockLength(t));
    // Colours and alphas are gathered from the entries that pixels really use, with 1028 as the
    // 1024 palette bytes plus the size word. They go into separate sets because one colour may
    // stand in several entries with different alpha.
    std::set<uint32_t> colours;
    std::set<uint8_t> alphas;
    for (size_t p = 0; p < size_t(t.width * t.height); ++p) {
        const uint8_t* e = &after[begin + 4 * after[begin + 1028 + p]];
        colours.insert(uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]);
        alphas.insert(e[3]);
    }
    EXPECT_LE(colours.size(), 16u);
    // Multiples of 17 from 0 to 255 are sixteen levels, and sixteen colours at sixteen levels each
    // fill the 256 palette entries.
    for (uint8_t a : alphas)
        EXPECT_EQ(a % 17, 0) << int(a);
    EXPECT_GT(alphas.size(), 4u); // the ramp spans many levels
}

TEST_F(ImportCommand, ImportAlphaOnTrueColourAsksOnePictureAndKeepsColours)
{
    const Game g = makeGame("alpha32");
    const tr::TextureEntry t = g.named("col32");
    const Bytes before = tr::readWholeFile(g.img);
    dialogs.files = {QString::fromStdString(writePicture("ramp.png", greyRamp(64, 64)).string())};
    // A 32-bit texture can take alpha without touching its colours, so a single picture and a
    // single preview are queued; a second request would fail the test.
    dialogs.runs = {accept};
    ASSERT_TRUE(tr::runImportCommand(nullptr, g.target(t), true));
    EXPECT_EQ(dialogs.captions, (std::vector<QString>{"Alpha Preview"}));
    const Bytes after = tr::readWholeFile(g.img);
    const size_t begin = size_t(*t.imagePos);
    expectOnlyBlockChanged(before, after, begin, begin + blockLength(t));
    for (size_t p = 0; p < size_t(t.width * t.height); ++p) {
        const size_t at = begin + 4 + 4 * p;
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(after[at + k], before[at + k]) << "colour byte of pixel " << p;
        // The alpha is cut to the sixteen multiples of 17 here too, although a 32-bit texel could
        // hold every value of the ramp.
        ASSERT_EQ(after[at + 3] % 17, 0) << "alpha of pixel " << p;
    }
}

TEST_F(ImportCommand, WhiteAndBlackAlphaPicturesGiveFullAndNoAlpha)
{
    const Game g = makeGame("extremes");
    const tr::TextureEntry t = g.named("col32");
    // Both rounds write into the same texture, so the black picture must clear the full alpha that
    // the white one left. A flat picture stays flat when scaled, so each pixel has to come out at
    // the exact end of the range.
    for (const auto& [colour, level] : {std::pair{Qt::white, 255}, std::pair{Qt::black, 0}}) {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(colour);
        dialogs.files = {QString::fromStdString(writePicture("flat.png", img).string())};
        dialogs.runs = {accept};
        ASSERT_TRUE(tr::runImportCommand(nullptr, g.target(t), true));
        const Bytes after = tr::readWholeFile(g.img);
        for (size_t p = 0; p < size_t(t.width * t.height); ++p)
            ASSERT_EQ(after[size_t(*t.imagePos) + 4 + 4 * p + 3], level);
    }
}

struct RefusalCase {
    const char* texture;
    bool withAlpha;
    const char* message; // beginning of the message
};

// Joins the dialog fixture with a parameter, so that each case runs with fresh scripted dialogs.
class Refusals : public ImportCommand, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, MessageAndNoDialog)
{
    const RefusalCase& c = GetParam();
    const Game g = makeGame(std::string("refuse-") + c.texture);
    const Bytes before = tr::readWholeFile(g.img);
    EXPECT_FALSE(tr::runImportCommand(nullptr, g.target(g.named(c.texture)), c.withAlpha));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].startsWith(c.message)) << dialogs.messages[0].toStdString();
    // No filter recorded means no picture dialog was opened, and no caption means no preview: the
    // refusal comes before the user is asked for anything.
    EXPECT_TRUE(dialogs.filters.empty());
    EXPECT_TRUE(dialogs.captions.empty());
    EXPECT_EQ(tr::readWholeFile(g.img), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Refusals,
                         ::testing::Values(RefusalCase{"col16", false, "Sorry, can't replace 16bit images :("},
                                           RefusalCase{"col16", true, "16 bit textures don't support alpha-blending!"}));

// Every picture is chosen before the first preview: a cancel meets either
// a picture dialog or a preview.
struct CancelCase {
    // Names both the game's files and the test case, so labels must differ from each other and
    // hold only letters, digits and underscores, as GoogleTest requires of test names.
    const char* label;
    const char* texture;
    bool withAlpha;
    int chosenBefore;   // pictures chosen before the cancel
    int acceptedBefore; // previews accepted before the cancel
    bool cancelPreview; // cancel the preview (else the picture dialog)
};

class Cancels : public ImportCommand, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancels, NothingIsWritten)
{
    const CancelCase& c = GetParam();
    const Game g = makeGame(std::string("cancel-") + c.label);
    const Bytes before = tr::readWholeFile(g.img);
    const QString picture = QString::fromStdString(writePicture("p.png", colourful(20, 20)).string());
    // The same picture serves as colour and alpha, since nothing is ever written from it.
    for (int i = 0; i < c.chosenBefore; ++i)
        dialogs.files.push_back(picture);
    for (int i = 0; i < c.acceptedBefore; ++i)
        dialogs.runs.push_back(accept);
    // The cancel goes to the end of its queue, behind the accepted steps. For alpha8_alpha_preview
    // that makes two pictures, one accepted preview and then a rejected one.
    if (c.cancelPreview)
        dialogs.runs.push_back(reject);
    else
        dialogs.files.push_back(std::nullopt);
    EXPECT_FALSE(tr::runImportCommand(nullptr, g.target(g.named(c.texture)), c.withAlpha));
    // Empty queues prove that the command got as far as the cancel, and a request beyond it would
    // have failed as unexpected. Together they pin the exact step at which it stopped.
    EXPECT_TRUE(dialogs.files.empty());
    EXPECT_TRUE(dialogs.runs.empty());
    EXPECT_EQ(tr::readWholeFile(g.img), before);
}

// An 8-bit texture with alpha has four places to cancel, two pictures and two previews. The other
// combinations ask for one picture and show one preview, so they have two each.
INSTANTIATE_TEST_SUITE_P(
    Paths, Cancels,
    ::testing::Values(CancelCase{"pal8_open", "pal8", false, 0, 0, false},
                      CancelCase{"pal8_preview", "pal8", false, 1, 0, true},
                      CancelCase{"col32_open", "col32", false, 0, 0, false},
                      CancelCase{"col32_preview", "col32", false, 1, 0, true},
                      CancelCase{"alpha8_colour_open", "pal8", true, 0, 0, false},
                      CancelCase{"alpha8_alpha_open", "pal8", true, 1, 0, false},
                      CancelCase{"alpha8_colour_preview", "pal8", true, 2, 0, true},
                      CancelCase{"alpha8_alpha_preview", "pal8", true, 2, 1, true},
                      CancelCase{"alpha32_open", "col32", true, 0, 0, false},
                      CancelCase{"alpha32_preview", "col32", true, 1, 0, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ImportPreviewDialog, EachViewTakesTheTexturesSizeFrom256To512)
{
    // Width and height are held between 256 and 512 independently, without keeping the
    // proportions: 2048 by 4 becomes 512 by 256.
    const struct {
        int w, h;
        QSize view;
    } cases[] = {{64, 64, {256, 256}}, {300, 100, {300, 256}}, {512, 512, {512, 512}}, {2048, 4, {512, 256}},
                 {16, 480, {256, 480}}};
    for (const auto& c : cases)
        EXPECT_EQ(tr::ImportPreviewDialog::viewSizeFor(c.w, c.h), c.view) << c.w << "x" << c.h;
}

// The first size shows both views at their size where the screen has room
// for it, and the window always inside the screen.
TEST_F(ImportCommand, PreviewFirstShowsBothViewsAtTheTexturesSizeInsideTheScreen)
{
    const Game g = makeGame("wide");
    // The views' sizes are what this case looks at, not the colours: a
    // picture of one colour has its palette chosen at once.
    QImage plain(64, 64, QImage::Format_RGB32);
    plain.fill(qRgb(40, 90, 160));
    dialogs.files = {QString::fromStdString(writePicture("w.png", plain).string())};
    QSize before, after;
    // Child widgets get their real sizes only once the dialog is shown and its layout events have
    // run, so the script shows it, processes events and measures before it cancels.
    dialogs.runs = {[&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        before = d.findChild<QWidget*>("BeforeView")->size();
        after = d.findChild<QWidget*>("ImageScrollBox")->size();
        return reject(d);
    }};
    EXPECT_FALSE(tr::runImportCommand(nullptr, g.target(g.named("wide")), false));
    EXPECT_EQ(dialogs.pictureSizes.at(0), QSize(300, 20));
    // The texture is 300 by 20: its width is kept, its height is raised to the least view size of
    // 256.
    EXPECT_GE(before.width(), 300);
    EXPECT_GE(before.height(), 256);
    EXPECT_EQ(after, before);

    // The form is a single shared instance, so it can be sized here directly without running
    // another import.
    tr::ImportPreviewDialog& form = tr::ImportPreviewDialog::instance();
    const QRect screen = form.screen()->availableGeometry();
    for (const QSize texture : {QSize(16, 16), QSize(512, 512), QSize(4096, 4096)}) {
        form.fitTo(texture.width(), texture.height());
        form.show();
        QApplication::processEvents();
        // frameGeometry includes the title bar and borders, so the whole window has to fit and not
        // just its contents. The 4096 texture is far over the largest view size.
        EXPECT_TRUE(screen.contains(form.frameGeometry())) << texture.width() << "x" << texture.height();
        form.hide();
    }
}

TEST_F(ImportCommand, UnreadablePictureRaisesAndWritesNothing)
{
    const Game g = makeGame("junk");
    const fs::path junk = scratch() / "junk.png";
    // Sixty-four equal bytes are no PNG whatever the name says, so decoding must fail. No preview
    // is scripted, so showing one would also fail the test.
    tr::writeWholeFile(junk, Bytes(64, 0x42));
    const Bytes before = tr::readWholeFile(g.img);
    dialogs.files = {QString::fromStdString(junk.string())};
    EXPECT_THROW(tr::runImportCommand(nullptr, g.target(g.named("pal8")), false), tr::Error);
    EXPECT_EQ(tr::readWholeFile(g.img), before);
}

TEST_F(ImportCommand, SpoiledSizeWordIsRefusedBeforeAnyDialog)
{
    const Game g = makeGame("spoiled");
    const tr::TextureEntry t = g.named("col32");
    Bytes bytes = tr::readWholeFile(g.img);
    // This entry was read before the change and still gives the right size, 8 * 8 * 4 = 256, while
    // the file now says 12345. A 32-bit block has no palette, so its size word is its first four
    // bytes.
    tr::putU32(&bytes[size_t(*t.imagePos)], 12345);
    tr::writeWholeFile(g.img, bytes);
    EXPECT_THROW(tr::runImportCommand(nullptr, g.target(t), false), tr::Error);
    EXPECT_TRUE(dialogs.filters.empty());
    EXPECT_EQ(tr::readWholeFile(g.img), bytes);
}

// ------------------------------------------------------------------ headless

TEST(HeadlessImport, WritesColourAndAlphaByNames)
{
    // These tests use no fixture, so each makes sure of the application itself.
    app();
    const Game g = makeGame("headless");
    const fs::path colour = writePicture("hc.png", colourful(50, 50));
    const fs::path alpha = writePicture("ha.png", greyRamp(50, 50));
    const tr::TextureEntry t = g.named("col32");
    const Bytes before = tr::readWholeFile(g.img);
    // The upper-case names find tex.txd and col32, so both lookups ignore case.
    tr::runHeadlessImport(tr::locateTexture(g.dir, "TEX.TXD", "COL32"), colour, std::nullopt);
    const Bytes mid = tr::readWholeFile(g.img);
    expectOnlyBlockChanged(before, mid, size_t(*t.imagePos), size_t(*t.imagePos) + blockLength(t));
    tr::runHeadlessImport(tr::locateTexture(g.dir, "tex.txd", "col32"), colour, alpha);
    const Bytes after = tr::readWholeFile(g.img);
    expectOnlyBlockChanged(mid, after, size_t(*t.imagePos), size_t(*t.imagePos) + blockLength(t));
    for (size_t p = 0; p < size_t(t.width * t.height); ++p) {
        const size_t at = size_t(*t.imagePos) + 4 + 4 * p;
        // The second import brings the same colour picture again, so a colour byte that differs
        // from the middle state would mean that adding alpha had disturbed the colours.
        ASSERT_EQ(after[at], mid[at]);
        ASSERT_EQ(after[at + 3] % 17, 0);
    }
}

TEST(HeadlessImport, LooseDictionaryIsItsOwnEntry)
{
    app();
    std::vector<tr::sample::Rgba> palette;
    Bytes indices;
    tr::sample::picture8(8, 8, "L", false, 7, palette, indices);
    const fs::path txd = scratch() / "loose.txd";
    tr::writeWholeFile(txd, tr::sample::dictionary({tr::sample::paletted8Record("leaf", "", 8, 8, palette, indices)}));
    const Bytes before = tr::readWholeFile(txd);
    tr::runHeadlessImport(tr::locateTexture(txd, "loose.txd", "leaf"), writePicture("l.png", colourful(8, 8)), std::nullopt);
    const Bytes after = tr::readWholeFile(txd);
    // The pixel block begins at byte 28 + 112 = 140 and ends before byte 140 + 1092 = 1232: 1024
    // for the palette, 4 for the size word and 64 for the 8 by 8 indices.
    expectOnlyBlockChanged(before, after, 28 + 112, 28 + 112 + 1024 + 4 + 64);
    EXPECT_NE(before, after);
}

TEST(HeadlessImport, RefusalsAreErrorsAndWriteNothing)
{
    app();
    const Game g = makeGame("headless-refuse");
    const fs::path picture = writePicture("hr.png", colourful(8, 8));
    const Bytes before = tr::readWholeFile(g.img);
    const struct {
        const char* entry;
        const char* texture;
        bool alpha;
        std::string message;
    } cases[] = {
        {"tex.txd", "col16", false, "Sorry, can't replace 16bit images :("},
        {"tex.txd", "col16", true, "16 bit textures don't support alpha-blending!"},
        {"tex.txd", "nothing", false, "No texture named nothing in tex.txd"},
        {"none.txd", "pal8", false, "No entry named none.txd in " + g.dir.string()},
    };
    for (const auto& c : cases) {
        try {
            // Lookup and import share one try, because a missing name and an unsupported kind have
            // to reach the caller alike as tr::Error. The window shows a message box for the
            // 16-bit kinds, while here the same text is the error.
            tr::runHeadlessImport(tr::locateTexture(g.dir, c.entry, c.texture), picture,
                                  c.alpha ? std::optional<fs::path>(picture) : std::nullopt);
            ADD_FAILURE() << "no error for " << c.texture;
        } catch (const tr::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(tr::readWholeFile(g.img), before);
}

// ------------------------------------------------------------------ undo

// Each import is one edit of the data file's journal, and undo takes the
// edits back newest first, byte for byte.
TEST(ImportUndo, ImportsUndoneNewestFirstEndAtTheOriginal)
{
    app();
    const Game g = makeGame("undo-archive");
    const Bytes original = tr::readWholeFile(g.img);
    const fs::path colour = writePicture("uc.png", colourful(20, 20));
    const fs::path alpha = writePicture("ua.png", greyRamp(20, 20));
    struct Step {
        const char* texture;
        std::optional<fs::path> colour, alpha;
        const char* label; // the history tells an alpha import from a colour one
    };
    // pal8 is imported twice on purpose: undoing the third step must bring back the pixels of the
    // first import and not the original ones. The col32 step gives alpha alone.
    const Step steps[] = {{"pal8", colour, std::nullopt, "Import pal8 into tex.txd"},
                          {"col32", std::nullopt, alpha, "Import alpha of col32 into tex.txd"},
                          {"pal8", colour, alpha, "Import pal8 with alpha into tex.txd"},
                          {"wide", colour, std::nullopt, "Import wide into tex.txd"}};
    // states[i] is the file before step i, and the last element is the file after all of them.
    std::vector<Bytes> states = {original};
    for (const Step& step : steps) {
        tr::runHeadlessImport(tr::locateTexture(g.dir, "tex.txd", step.texture), step.colour, step.alpha);
        states.push_back(tr::readWholeFile(g.img));
        // An import that changed nothing would let the undo check below pass without proving
        // anything.
        ASSERT_NE(states.back(), states[states.size() - 2]) << step.texture;
    }
    const tr::JournalContents journal = tr::readJournal(g.img);
    ASSERT_EQ(journal.edits.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) {
        const tr::JournalEdit& edit = journal.edits[i];
        const tr::TextureEntry t = g.named(steps[i].texture);
        EXPECT_EQ(edit.label, steps[i].label);
        EXPECT_TRUE(edit.complete);
        // Each import records one range that covers the texture's whole block, even where only the
        // alpha changed. The journal lists edits oldest first, so index i matches step i.
        ASSERT_EQ(edit.ranges.size(), 1u);
        EXPECT_EQ(edit.ranges[0].name, steps[i].texture);
        EXPECT_EQ(edit.ranges[0].offset, *t.imagePos);
        EXPECT_EQ(edit.ranges[0].length, blockLength(t));
    }
    // The index is unsigned, so the test comes before the decrement: the body sees 3, 2, 1, 0 and
    // the loop ends without wrapping round.
    for (size_t i = std::size(steps); i-- > 0;) {
        const tr::UndoResult undone = tr::undoNewestEdit(g.img);
        EXPECT_EQ(undone.restored, std::vector<std::string>{steps[i].texture});
        ASSERT_EQ(tr::readWholeFile(g.img), states[i]) << "after undoing step " << i;
    }
    EXPECT_FALSE(fs::exists(tr::journalPathFor(g.img))) << "an empty history leaves no journal";
    EXPECT_THROW(tr::undoNewestEdit(g.img), tr::Error);
    EXPECT_EQ(tr::readWholeFile(g.img), original);
}

TEST_F(ImportCommand, WindowImportIntoALooseDictionaryIsUndoneByteForByte)
{
    std::vector<tr::sample::Rgba> palette;
    Bytes indices;
    tr::sample::picture8(8, 8, "U", false, 9, palette, indices);
    const fs::path txd = scratch() / "undo-loose.txd";
    // The file name is the same in every run, so a journal left from before would spoil the count
    // of one edit below.
    fs::remove(tr::journalPathFor(txd));
    tr::writeWholeFile(txd, tr::sample::dictionary({tr::sample::paletted8Record("leaf", "", 8, 8, palette, indices),
                                                    tr::sample::colour32Record("bark", "", 4, 4,
                                                                               tr::sample::picture32(4, 4, "B", true, 3))}));
    const Bytes original = tr::readWholeFile(txd);
    const tr::TextureLocation where = tr::locateTexture(txd, "undo-loose.txd", "bark");
    dialogs.files = {QString::fromStdString(writePicture("ul.png", colourful(4, 4)).string())};
    dialogs.runs = {accept};
    // A loose dictionary stands in both places, as the data file and as the file that names it, so
    // its journal lies beside the .txd itself.
    ASSERT_TRUE(tr::runImportCommand(nullptr, {txd, txd, where.dictionary, where.texture}, false));
    ASSERT_NE(tr::readWholeFile(txd), original);
    const tr::JournalContents journal = tr::readJournal(txd);
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_EQ(journal.edits[0].label, "Import bark into undo-loose.txd");
    tr::undoNewestEdit(txd);
    EXPECT_EQ(tr::readWholeFile(txd), original);
}

// Another program (or a later patch without journal) wrote into the block
// after the import: undo would overwrite that, so it refuses whole.
TEST(ImportUndo, AFileChangedSinceRefusesUndoNamingTheTexture)
{
    app();
    const Game g = makeGame("undo-changed");
    const fs::path colour = writePicture("uch.png", colourful(8, 8));
    tr::runHeadlessImport(tr::locateTexture(g.dir, "tex.txd", "pal8"), colour, std::nullopt);
    tr::runHeadlessImport(tr::locateTexture(g.dir, "tex.txd", "col32"), colour, std::nullopt);
    Bytes changed = tr::readWholeFile(g.img);
    const tr::TextureEntry col32 = g.named("col32");
    // Skips the size word and flips bits in byte 17 of the texels, the second byte of pixel 4. XOR
    // with a value other than zero always changes the byte. col32 was imported last, so its edit
    // is the one undo tries.
    changed[size_t(*col32.imagePos) + 4 + 17] ^= 0x5a;
    tr::writeWholeFile(g.img, changed);
    const Bytes journalBefore = tr::readWholeFile(tr::journalPathFor(g.img));
    try {
        tr::undoNewestEdit(g.img);
        ADD_FAILURE() << "undo of a changed file";
    } catch (const tr::Error& e) {
        EXPECT_NE(std::string(e.what()).find("col32"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nothing was written"), std::string::npos) << e.what();
    }
    EXPECT_EQ(tr::readWholeFile(g.img), changed);
    // The journal has to stay byte for byte as well, so a refused undo does not use up the edit.
    EXPECT_EQ(tr::readWholeFile(tr::journalPathFor(g.img)), journalBefore);
}

} // namespace
