// Textures of every kind through the headless commands: every row of a
// dictionary gets a kind, every sound texture saves and exports as the
// decoded picture of its full-size level, a damaged one is named. What is
// proven is what the commands make of each kind: the first run of each
// command is the built program's, the others run in this process
// (headless_here.h).
#include "editor/editor_fixture.h"
#include "formats/texture_dictionary.h"
#include "pixels/preview/texture_decoder.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <QStringList>
#include "headless_here.h"
#include "program_run.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using test::fileBytes;
using test::freshFolder;
using L = RasterLayout;
using testing_support::ProgramRun;

testing_support::ProgramRun texrigger(const QStringList& arguments)
{
    return testing_support::runProgram("texrigger", arguments);
}

ProgramRun texriggerHere(const QStringList& arguments) { return testing_support::runTexriggerHere(arguments); }

QString q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A loose dictionary of a few kinds with a damaged record between them.
std::filesystem::path kindsDictionary()
{
    sample::RawRaster broken;
    broken.rasterFormat = RasterFormat::Format565;
    broken.depth = 16;
    broken.compression = 1;
    broken.levels = {sample::Bytes(32, 0)};
    sample::Bytes bad = sample::rasterRecord("broken", "", 8, 8, broken);
    putU32(&bad[TextureHeader::Size], 5000); // level 0 claims more than the record holds
    const auto file = freshFolder("kinds") / "kinds.txd";
    writeWholeFile(file, sample::dictionary({
                             sample::kindRecord("dxt5", 20, 12, {L::Dxt5, 5}, 1),
                             bad,
                             sample::kindRecord("pal4", 16, 16, {L::Palette4, 1}, 2),
                             sample::kindRecord("sa_565", 8, 8, {L::Rgb565, 1, 9}, 3),
                         }));
    return file;
}

std::vector<std::string> lines(const std::string& text) { return testing_support::outputLines(text); }

TEST(HeadlessKinds, ListGivesEveryRecordAKindWithLevelsFormatAndProblem)
{
    const ProgramRun run = texrigger({"--list", q(kindsDictionary()), "kinds.txd"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Pos\tName\tDesc\tType\tDimensions\tSize\tSizeBytes\tFPos\tImagePos\tBits\tLevels\tFormat\tProblem");
    // Sorted by name: broken, dxt5, pal4, sa_565.
    const auto starts = [](const std::string& row, const std::string& head) { return row.rfind(head, 0) == 0; };
    EXPECT_TRUE(starts(rows[1], "2\tbroken\t\tdamaged\t8x8\t\t0\t")) << rows[1];
    EXPECT_NE(rows[1].find("more than the dictionary has left"), std::string::npos) << rows[1];
    EXPECT_TRUE(starts(rows[2], "1\tdxt5\t\tDXT5, 5 levels\t20x12\t")) << rows[2];
    EXPECT_EQ(rows[2].substr(rows[2].size() - 8), "\t5\tDXT5\t");
    EXPECT_TRUE(starts(rows[3], "3\tpal4\t\t4bit paletted\t16x16\t")) << rows[3];
    EXPECT_TRUE(starts(rows[4], "4\tsa_565\t\t16bit 565\t8x8\t")) << rows[4];
    // Bits: the depth each record stores, every kind (what a mod made of it
    // carries); none for the damaged one.
    const auto bits = [](const std::string& row) { return QString::fromStdString(row).split('\t').value(9).toStdString(); };
    EXPECT_EQ(bits(rows[1]), "");
    EXPECT_EQ(bits(rows[2]), "16");
    EXPECT_EQ(bits(rows[3]), "8"); // a 4-bit palette's record as the generator writes it
    EXPECT_EQ(bits(rows[4]), "16");
}

TEST(HeadlessKinds, SavedFilesHoldTheDecodedFullSizeLevel)
{
    const auto file = kindsDictionary();
    const auto out = freshFolder("saved");
    const TextureEntry dxt5 = readDictionaryTextures(file, 0, 1, -1).at(0);
    const DecodedImage picture = decodeTextureLevel(file, dxt5, 0);

    ASSERT_EQ(texrigger({"--save-tga", q(file), "kinds.txd", "DXT5", q(out / "d.tga")}).exitCode, 0);
    const std::vector<uint8_t> tga = fileBytes(out / "d.tga");
    ASSERT_EQ(tga.size(), 18u + 20 * 12 * 4);
    EXPECT_EQ(tga[16], 32);
    EXPECT_EQ(tga[17], 0x28); // 8 alpha bits, top row first
    EXPECT_TRUE(std::equal(picture.bgra.begin(), picture.bgra.end(), tga.begin() + 18));

    ASSERT_EQ(texriggerHere({"--save-png", q(file), "kinds.txd", "dxt5", q(out / "d.png")}).exitCode, 0);
    const QImage png = QImage(q(out / "d.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.width(), 20);
    for (int y : {0, 11})
        for (int x : {0, 19}) {
            const uint8_t* p = &picture.bgra[(size_t(y) * 20 + size_t(x)) * 4];
            EXPECT_EQ(png.pixel(x, y), qRgba(p[2], p[1], p[0], p[3])) << x << "," << y;
        }
}

TEST(HeadlessKinds, ExportAllWritesEverySoundTextureAndNamesTheDamagedOne)
{
    const auto file = kindsDictionary();
    for (const char* format : {"tga", "png"}) {
        const auto out = freshFolder(std::string("all-") + format);
        const QStringList arguments{"--export-all", q(file), "kinds.txd", q(out), "--format", format};
        const ProgramRun run = std::string(format) == "tga" ? texrigger(arguments) : texriggerHere(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("not exported: Texture broken is damaged: "), std::string::npos) << run.err;
        for (const char* name : {"dxt5", "pal4", "sa_565"})
            EXPECT_TRUE(std::filesystem::exists(out / (std::string(name) + "." + format))) << name << " " << format;
        EXPECT_FALSE(std::filesystem::exists(out / (std::string("broken.") + format)));
    }
    EXPECT_EQ(texriggerHere({"--export-all", q(file), "kinds.txd", q(freshFolder("bad")), "--format", "gif"}).exitCode, 2);
}

} // namespace
} // namespace tr
