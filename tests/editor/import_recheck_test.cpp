// An import reads a texture's record when it begins and writes after the
// pictures are encoded (for a folder, after every picture): meanwhile
// another program may rebuild the dictionary. The one write checks every
// record again under the edit's lock, so a rebuilt dictionary refuses the
// edit, naming the texture, and keeps the rebuilt bytes; and a folder's
// picture names on what is no regular file are said, not passed over.
#include "editor/editor_fixture.h"
#include "editor/core/folder_import.h"
#include "editor/core/texture_import.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "program_run.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace tr {
namespace {

using test::fileBytes;
using test::freshFolder;
using L = RasterLayout;
namespace fs = std::filesystem;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

fs::path writePicture(const fs::path& file, int w, int h)
{
    fs::create_directories(file.parent_path());
    const sample::Bytes bgra = sample::picture32(w, h, file.stem().string(), true, 7);
    EXPECT_TRUE(QImage(bgra.data(), w, h, w * 4, QImage::Format_ARGB32).copy().save(q(file)));
    return file;
}

// A record of each road through the import; the rebuilt dictionary puts a
// record of the same shape, named otherwise, where the texture was, so only
// a check of the record itself (not of sizes alone) finds the change.
struct Shape {
    const char* label;
    std::function<sample::Bytes(const std::string& name)> record;
};

const Shape Shapes[] = {
    {"paletted8",
     [](const std::string& name) {
         std::vector<sample::Rgba> palette;
         sample::Bytes indices;
         sample::picture8(16, 8, name, true, 1, palette, indices);
         return sample::paletted8Record(name, "", 16, 8, palette, indices);
     }},
    {"colour32",
     [](const std::string& name) {
         return sample::colour32Record(name, "", 16, 8, sample::picture32(16, 8, name, true, 2));
     }},
    {"dxt1_levels", [](const std::string& name) { return sample::kindRecord(name, 16, 8, {L::Dxt1, 3}, 3); }},
    {"palette4", [](const std::string& name) { return sample::kindRecord(name, 16, 8, {L::Palette4, 1}, 4); }},
};

void expectRefusedKeeping(const std::function<void()>& write, const fs::path& txd, const sample::Bytes& rebuilt)
{
    try {
        write();
        ADD_FAILURE() << "the write went on over a rebuilt dictionary";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The texture tex cannot be written: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(fileBytes(txd), rebuilt);
    EXPECT_FALSE(fs::exists(journalPathFor(txd)) && !readJournal(txd).edits.empty());
}

class RebuiltMeanwhile : public ::testing::TestWithParam<Shape> {};

// A single import, the window's or --import: the record is described, the
// picture encoded, then the dictionary rebuilt before the write.
TEST_P(RebuiltMeanwhile, TheOneWriteRefusesAndLeavesTheRebuiltFile)
{
    const Shape& shape = GetParam();
    const fs::path folder = freshFolder(std::string("rebuilt-") + shape.label);
    const fs::path txd = folder / "d.txd";
    writeWholeFile(txd, sample::dictionary({shape.record("tex")}));
    const fs::path picture = writePicture(folder / "tex.png", 16, 8);
    const TextureLocation where = locateTexture(txd, "d.txd", "tex");

    std::function<void()> write;
    if (importsByKind(where.texture)) {
        auto import = std::make_shared<KindImport>(txd, where.texture, where.dictionary);
        auto encoded = std::make_shared<EncodedTexture>(import->encode(loadRgbaPicture(picture), nullptr));
        write = [import, encoded] { import->write(*encoded); };
    } else {
        auto import = std::make_shared<TextureImport>(txd, placeOf(where.texture, where.dictionary), false);
        auto pictures = std::make_shared<Pictures>();
        pictures->colour = PreparePicture(picture, where.texture.width, where.texture.height,
                                          colourReduction(where.texture, false));
        write = [import, pictures] { import->write(*pictures); };
    }
    const sample::Bytes rebuilt = sample::dictionary({shape.record("other"), shape.record("tex")});
    writeWholeFile(txd, rebuilt);
    expectRefusedKeeping(write, txd, rebuilt);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, RebuiltMeanwhile, ::testing::ValuesIn(Shapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.label); });

// A level that holds more bytes than its size needs keeps the rest as it
// is: the write (up to the last level) carries them with the values read when the import began,
// so a change there since refuses the write too.
TEST(RebuiltMeanwhileSlack, BytesBehindALevelChangedSinceRefuseTheWrite)
{
    const fs::path folder = freshFolder("rebuilt-slack");
    const fs::path txd = folder / "d.txd";
    sample::RawRaster raw;
    raw.rasterFormat = RasterFormat::Format565 | RasterFormat::Mipmaps;
    raw.depth = 16;
    // Level 0 holds 6 bytes beyond its pixels, before level 1's size word.
    raw.levels = {sample::Bytes(8 * 8 * 2 + 6, 0x11), sample::Bytes(4 * 4 * 2, 0x33)};
    writeWholeFile(txd, sample::dictionary({sample::rasterRecord("tex", "", 8, 8, raw)}));
    const TextureLocation where = locateTexture(txd, "d.txd", "tex");
    const KindImport import(txd, where.texture, where.dictionary);
    const EncodedTexture encoded = import.encode(loadRgbaPicture(writePicture(folder / "tex.png", 8, 8)), nullptr);

    sample::Bytes changed = fileBytes(txd);
    const int64_t slack = import.record().levels.front().pixelsPos() + 8 * 8 * 2;
    changed[size_t(slack) + 2] = 0x22;
    writeWholeFile(txd, changed);
    expectRefusedKeeping([&] { import.write(encoded); }, txd, changed);
}

// --import-folder: the pictures planned and encoded, the dictionary rebuilt
// before the one edit; no texture is written at its stale offset, none is
// reported imported.
TEST(FolderImportRebuiltMeanwhile, RefusesTheWholeEditNamingTheTexture)
{
    const fs::path folder = freshFolder("folder-rebuilt");
    const fs::path txd = folder / "d.txd";
    writeWholeFile(txd, sample::dictionary({Shapes[2].record("first"), Shapes[0].record("tex")}));
    writePicture(folder / "pack" / "first.png", 16, 8);
    writePicture(folder / "pack" / "tex.png", 16, 8);
    const FolderImportPlan plan = planFolderImport(txd, locateTexture(txd, "d.txd", "tex").dictionary, folder / "pack");
    ASSERT_EQ(plan.matched.size(), 2u);

    // "first" keeps its place; "tex" finds another record of its shape where it was.
    const sample::Bytes rebuilt =
        sample::dictionary({Shapes[2].record("first"), Shapes[0].record("other"), Shapes[0].record("tex")});
    const auto rebuildAtTheEnd = [&](size_t done, size_t total) {
        if (done == total)
            writeWholeFile(txd, rebuilt);
        return true;
    };
    expectRefusedKeeping([&] { runFolderImport(plan, rebuildAtTheEnd); }, txd, rebuilt);
}

// A FIFO named as a picture is neither read (it would block) nor passed
// over in silence.
TEST(FolderImportCommand, SaysWhichPictureNamesAreNoRegularFile)
{
    const fs::path folder = freshFolder("folder-fifo");
    const fs::path txd = folder / "d.txd";
    writeWholeFile(txd, sample::dictionary({Shapes[0].record("tex"), Shapes[1].record("pipe")}));
    writePicture(folder / "pack" / "tex.png", 16, 8);
    ASSERT_EQ(::mkfifo((folder / "pack" / "pipe.png").c_str(), 0600), 0);

    const testing_support::ProgramRun run =
        testing_support::runProgram("texrigger", {"--import-folder", q(txd), "d.txd", q(folder / "pack")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string imported = "d.txd\ttex\timported\ttex.png\tPSNR ";
    EXPECT_EQ(run.out.substr(0, imported.size()), imported);
    EXPECT_EQ(run.out.substr(run.out.size() < 4 ? 0 : run.out.size() - 4), " dB\n") << run.out;
    const std::string line =
        "texrigger: not imported: " + (folder / "pack" / "pipe.png").string() + " is no regular file";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
}

} // namespace
} // namespace tr
