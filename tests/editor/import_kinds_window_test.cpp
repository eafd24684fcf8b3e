// Imports from the main window into textures of every kind: the preview
// shows the decoded bytes about to be written; "Import folder..." asks, sums
// up, and writes one edit; "Add my edits to the export list" lists what the
// edits changed.
#include "desktop/scripted_dialogs.h"
#include "editor/window/data_grid.h"
#include "editor/editor_fixture.h"
#include "editor/window_checks.h"
#include "editor/core/export_item.h"
#include "editor/window/export_list_window.h"
#include "editor/window/folder_import_progress.h"
#include "editor/window/import_preview_dialog.h"
#include "editor/window/main_window.h"
#include "formats/texture_entry.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "pixels/preview/texture_decoder.h"
#include "sample_game/sample_game.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <QToolButton>
#include <cstring>
#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;
using L = RasterLayout;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

void writePicture(const fs::path& file, int w, int h, int seed)
{
    fs::create_directories(file.parent_path());
    const sample::Bytes bgra = sample::picture32(w, h, file.stem().string(), true, seed);
    QImage(bgra.data(), w, h, w * 4, QImage::Format_ARGB32).copy().save(q(file));
}

// Runs a step at each event the application delivers (in the window's
// thread), given its receiver, until the step says it is done.
class StopAtFirstEvent : public QObject {
public:
    explicit StopAtFirstEvent(std::function<bool(QObject* receiver)> step) : step_(std::move(step))
    {
        QApplication::instance()->installEventFilter(this);
    }
    ~StopAtFirstEvent() override { QApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done_ && !inStep_) {
            inStep_ = true;
            done_ = step_(watched);
            inStep_ = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QObject*)> step_;
    bool done_ = false;
    bool inStep_ = false; // the step's own click delivers events too
};

class KindsFromWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = test::freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        txd = folder / "kinds.txd";
        writeWholeFile(txd, sample::dictionary({sample::kindRecord("dxt", 32, 16, {L::Dxt5, 3}, 1),
                                                sample::kindRecord("pal4", 16, 16, {L::Palette4, 2}, 2),
                                                sample::colour32Record("c32", "", 8, 8,
                                                                       sample::picture32(8, 8, "c", true, 3))}));
        window.show();
        QApplication::processEvents();
        dialogs.files.push_back(q(txd));
        window.action("BtnOpen")->trigger();
        window.directoryGrid()->selectRow(0);
    }

    void TearDown() override { EXPECT_EQ(QApplication::overrideCursor(), nullptr); }

    void select(const std::string& texture) { test::selectTexture(window, texture); }
    TextureEntry current() { return test::currentTexture(window); }
    void runFromMenu(const char* item) { test::runImportMenuItem(window, item); }

    fs::path folder, txd;
    test::ScriptedDialogs dialogs;
    MainWindow window;
};

TEST_F(KindsFromWindow, PreviewShowsTheDecodedBytesThatAreWritten)
{
    select("dxt");
    const auto before = fileBytes(txd);
    writePicture(folder / "pic.png", 48, 20, 4);
    dialogs.files.push_back(q(folder / "pic.png"));
    QImage shown;
    dialogs.dialogScripts.push_back([&shown](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Texture Preview");
        shown = qobject_cast<ImportPreviewDialog*>(&d)->picture().convertToFormat(QImage::Format_ARGB32);
        d.findChild<QPushButton*>("Button1")->click();
    });
    runFromMenu("BtnImport");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("; ").toStdString();
    ASSERT_EQ(fileBytes(txd).size(), before.size());
    const DecodedImage written = decodeTextureLevel(txd, current(), 0);
    ASSERT_EQ(shown.size(), QSize(written.width, written.height));
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_EQ(0, std::memcmp(shown.constScanLine(y), written.bgra.data() + size_t(y) * written.width * 4,
                                 size_t(written.width) * 4))
            << "row " << y;

    // A cancelled preview writes nothing.
    const auto afterFirst = fileBytes(txd);
    dialogs.files.push_back(q(folder / "pic.png"));
    dialogs.dialogScripts.push_back([](QDialog& d) { d.findChild<QPushButton*>("Button2")->click(); });
    runFromMenu("BtnImport");
    EXPECT_EQ(fileBytes(txd), afterFirst);
}

// The line above the buttons gives the import's quality figure and the
// alpha the texture gets: a picture without alpha at the size of a 32-bit
// texture is lossless and keeps the texture's alpha; a picture with alpha
// gives a DXT5 texture its own.
TEST_F(KindsFromWindow, PreviewShowsTheQualityAndTheAlphaTheTextureGets)
{
    const struct {
        const char* texture;
        int width, height;
        bool pictureAlpha;
        const char* figure; // nullptr: any figure of the form "PSNR 12.3 dB"
        const char* alpha;
    } cases[] = {
        {"c32", 8, 8, false, "PSNR inf dB", "The texture keeps its alpha"},
        {"dxt", 48, 20, true, nullptr, "Alpha from the picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        select(c.texture);
        const fs::path picture = folder / (std::string(c.texture) + ".png");
        const sample::Bytes bgra = sample::picture32(c.width, c.height, "q", c.pictureAlpha, 6);
        QImage(bgra.data(), c.width, c.height, c.width * 4, QImage::Format_ARGB32).copy().save(q(picture));
        dialogs.files.push_back(q(picture));
        QString line;
        bool shown = false;
        dialogs.dialogScripts.push_back([&](QDialog& d) {
            const QLabel* quality = d.findChild<QLabel*>("QualityLabel");
            EXPECT_NE(quality, nullptr);
            if (quality) {
                line = quality->text();
                shown = quality->isVisibleTo(&d);
            }
            d.findChild<QPushButton*>("Button1")->click();
        });
        runFromMenu("BtnImport");
        EXPECT_TRUE(shown);
        const QStringList parts = line.split(". ");
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        if (c.figure) {
            EXPECT_EQ(parts[0], c.figure);
        } else {
            EXPECT_TRUE(parts[0].startsWith("PSNR ") && parts[0].endsWith(" dB")) << line.toStdString();
            bool number = false;
            EXPECT_GT(parts[0].mid(5, parts[0].size() - 8).toDouble(&number), 20.0);
            EXPECT_TRUE(number) << line.toStdString();
        }
        EXPECT_EQ(parts[1], c.alpha);
    }
}

TEST_F(KindsFromWindow, ImportFolderSumsUpWritesOneEditAndTheEditsGoOnTheExportList)
{
    select("dxt");
    const auto before = fileBytes(txd);
    writePicture(folder / "pack" / "DXT.png", 32, 16, 1);
    writePicture(folder / "pack" / "pal4.png", 20, 20, 2);
    writePicture(folder / "pack" / "stray.png", 8, 8, 3);
    writeWholeFile(folder / "pack" / "c32.png", sample::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});

    // Declined: nothing written.
    dialogs.folders.push_back(q(folder / "pack"));
    dialogs.confirmations.push_back(false);
    runFromMenu("BtnImportFolder");
    ASSERT_EQ(dialogs.messages.size(), 1);
    const QString summary = dialogs.messages[0];
    EXPECT_TRUE(summary.startsWith("3 pictures name a texture of kinds.txd.")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("1 picture names no texture:\n    stray.png")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("1 picture cannot be read and will be refused:\n    c32.png")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("1 picture is of another size")) << summary.toStdString() << " (not the unreadable one)";
    EXPECT_EQ(fileBytes(txd), before);

    dialogs.folders.push_back(q(folder / "pack"));
    dialogs.confirmations.push_back(true);
    runFromMenu("BtnImportFolder");
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join("; ").toStdString();
    const JournalContents journal = readJournal(txd);
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_EQ(journal.edits[0].label, "Import 2 pictures from pack");
    EXPECT_TRUE(window.action("BtnUndoImport")->isEnabled());

    runFromMenu("BtnAddEdits");
    RecordTable& ex = window.exportWindow()->Ex();
    ASSERT_EQ(ex.count(), 2);
    EXPECT_EQ(ex.text(0, ExportField::ImageName), "dxt");
    EXPECT_EQ(ex.text(1, ExportField::ImageName), "pal4");

    dialogs.confirmations.push_back(true);
    runFromMenu("BtnUndoImport");
    EXPECT_EQ(fileBytes(txd), before);
}

// Stop in the folder import's progress: the import ends after the picture
// being handled, and what was done is one edit, which one undo takes back.
TEST_F(KindsFromWindow, ImportFolderStoppedKeepsWhatWasDoneAsOneEdit)
{
    // The first texture takes long to encode (sixteen times the texels of
    // each other one), and nothing is handled before it is: the Stop comes
    // while it is being made.
    constexpr int Pictures = 40;
    const fs::path many = folder / "many.txd";
    std::vector<sample::Bytes> records;
    for (int i = 0; i < Pictures; ++i) {
        const int side = i == 0 ? 128 : 32;
        records.push_back(sample::kindRecord("t" + std::to_string(i), side, side, {L::Dxt1, i == 0 ? 8 : 6}, i));
        writePicture(folder / "many" / ("t" + std::to_string(i) + ".png"), side, side, i);
    }
    writeWholeFile(many, sample::dictionary(records));
    const auto before = fileBytes(many);
    dialogs.files.push_back(q(many));
    window.action("BtnOpen")->trigger();
    window.directoryGrid()->selectRow(0);

    // Stop at the first event the window's thread hands to anything but the
    // progress window once that exists, shown or not yet: the import's
    // thread has just started, so no timer's interval or pending repaint of
    // the main window comes between its start and the Stop. (The progress
    // window's own events while it is set up come before Stop is its.) A
    // click before the window takes Stop leaves the button enabled, and the
    // next event clicks again.
    QString stopping;
    StopAtFirstEvent stopper([&](QObject* receiver) {
        auto* progress = window.findChild<QProgressDialog*>("progress");
        if (!progress)
            return false;
        for (QObject* o = receiver; o; o = o->parent())
            if (o == progress)
                return false;
        auto* button = progress->findChild<QPushButton*>();
        button->click();
        if (button->isEnabled())
            return false;
        EXPECT_EQ(progress->windowTitle(), "Import folder");
        stopping = progress->labelText();
        return true;
    });
    dialogs.folders.push_back(q(folder / "many"));
    dialogs.confirmations.push_back(true);
    runFromMenu("BtnImportFolder");
    EXPECT_EQ(stopping, "Stopping after the picture being imported; what was done is written as one edit.");
    EXPECT_EQ(window.findChild<QProgressDialog*>("progress"), nullptr);

    const JournalContents journal = readJournal(many);
    ASSERT_EQ(journal.edits.size(), 1u);
    const size_t done = journal.edits[0].ranges.size();
    EXPECT_GE(done, 1u);
    EXPECT_LT(done, size_t(Pictures));
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages.back(), QString("%1: done.\nStopped after %2 of %3 pictures; what was done is one edit.")
                                           .arg(QString::fromStdString(journal.edits[0].label))
                                           .arg(done)
                                           .arg(Pictures));
    dialogs.confirmations.push_back(true);
    runFromMenu("BtnUndoImport");
    EXPECT_EQ(fileBytes(many), before);
}

TEST(FolderImportProgressText, CountsThePicturesAndTellsTheTimeLeftAtThePaceSoFar)
{
    using std::chrono::milliseconds;
    struct Case {
        size_t done, total;
        milliseconds elapsed;
        const char* text;
    };
    const Case cases[] = {
        {0, 40, milliseconds(900), "0 of 40 pictures imported"},
        {3, 40, milliseconds(3000), "3 of 40 pictures imported\nAbout 37 s left"},
        {39, 40, milliseconds(10), "39 of 40 pictures imported\nAbout 1 s left"},
        {1, 100, milliseconds(2000), "1 of 100 pictures imported\nAbout 3 min left"},
        {1, 1, milliseconds(2000), "1 of 1 picture imported"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderImportProgressText(c.done, c.total, c.elapsed), c.text) << c.done << " of " << c.total;
}

} // namespace
} // namespace tr
