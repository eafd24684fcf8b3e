// The headless commands as the built program: --apply prints the log the
// window shows and exits 0, 1 or 2; --game-dir takes the place of the mod's
// folder; --list prints the file list in file order; usage errors exit 2.
#include "patcher_fixture.h"

#include "container/stream.h"
#include "io/file.h"

#include <QProcess>
#include <QStringList>
#include "program_run.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

using testing_support::ProgramRun;

ProgramRun modsplicer(const QStringList& arguments)
{
    return testing_support::runProgram("modsplicer", arguments, 120000);
}

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

ModItem item(const fs::path& game, int32_t pos, const std::string& dictionary, const std::string& texture)
{
    return itemFor(pos, spotOf(game, dictionary, texture));
}

TEST(Headless, ApplyPrintsTheLogAndExitsByWhatWasWritten)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "all.GTA3_Mod";
    writeMod(mod, {item(game, 1, "hud.txd", "crosshair"), item(game, 2, "generic.txd", "road")});
    ProgramRun run = modsplicer({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Let's start modding :)\n"
                       "Indexing models/gta3.dir\n"
                       "Parsed 6 textures\n"
                       "Check OK, Injecting generic.txd/road  - OK!\n"
                       "Indexing txd/hud.txd\n"
                       "Parsed 2 textures\n"
                       "Check OK, Injecting hud.txd/crosshair  - OK!\n");

    ModItem missing = item(game, 3, "generic.txd", "road");
    missing.ImageName = "nosuch";
    writeMod(mod, {item(game, 1, "generic.txd", "road"), missing});
    run = modsplicer({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("--> Skipping:  not found : generic.txd/nosuch\n"), std::string::npos) << run.out;

    writeWholeFile(game / "broken.GTA3_Mod", std::vector<uint8_t>(40, 'z'));
    run = modsplicer({"--apply", q(game / "broken.GTA3_Mod")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "Error opening mod-file\nCan't recognize compressed file header\n");
}

TEST(Headless, GameDirTakesThePlaceOfTheModsFolder)
{
    const fs::path game = freshGame("game");
    const fs::path downloads = caseFolder("downloads");
    const fs::path mod = downloads / "hud.GTA3_Mod";
    writeMod(mod, {item(game, 1, "hud.txd", "crosshair")});

    ProgramRun run = modsplicer({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Let's start modding :)\nCannot find hud.txd\n");

    run = modsplicer({"--apply", q(mod), "--game-dir", q(game)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Indexing txd/hud.txd\n"), std::string::npos) << run.out;
}

TEST(Headless, UndoTakesBackTheModAndExitsByWhatWasUndone)
{
    const fs::path game = freshGame("game");
    const std::vector<uint8_t> original = readWholeFile(game / "txd" / "hud.txd");
    const fs::path downloads = caseFolder("downloads");
    const fs::path mod = downloads / "hud.GTA3_Mod";
    writeMod(mod, {item(game, 1, "hud.txd", "crosshair")}, [](const ModItem& i) {
        std::vector<uint8_t> bytes = readItemBytes(i);
        bytes.back() ^= 0xFF;
        return bytes;
    });
    ASSERT_EQ(modsplicer({"--apply", q(mod), "--game-dir", q(game)}).exitCode, 0);
    ASSERT_NE(readWholeFile(game / "txd" / "hud.txd"), original);

    ProgramRun run = modsplicer({"--undo", q(mod), "--game-dir", q(game)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Undone on txd/hud.txd\nRestored crosshair\n");
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original);

    run = modsplicer({"--undo", q(mod), "--game-dir", q(game)}); // nothing left to undo
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.starts_with("Cannot undo on txd/hud.txd: ")) << run.out;
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original);

    writeWholeFile(game / "broken.GTA3_Mod", std::vector<uint8_t>(40, 'z'));
    EXPECT_EQ(modsplicer({"--undo", q(game / "broken.GTA3_Mod")}).exitCode, 2);
}

TEST(Headless, AllowResizeLetsATextureOfAnotherSizeInAndUndoTakesItBack)
{
    const fs::path game = freshGame("game");
    const fs::path hud = game / "txd" / "hud.txd";
    const std::vector<uint8_t> original = readWholeFile(hud);
    const fs::path mod = game / "txd" / "bigger.GTA3_Mod";
    writeMod(mod, {item(game, 1, "hud.txd", "radar_centre")},
             [](const ModItem& i) { return modBytesLike(i, TextureKind::Dxt1, 64, 64, 7); });

    ProgramRun run = modsplicer({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("--> Skipping: Sizes do not match: 4212/"), std::string::npos) << run.out;
    EXPECT_EQ(readWholeFile(hud), original);

    run = modsplicer({"--apply", q(mod), "--allow-resize"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Let's start modding :)\n"
                       "Indexing hud.txd\n"
                       "Parsed 2 textures\n"
                       "Check OK, Injecting hud.txd/radar_centre  - OK!\n"
                       "Resized radar_centre of hud.txd: 32x32 32bit -> 64x64 DXT1, 7 levels\n");
    EXPECT_NE(fs::file_size(hud), original.size());

    run = modsplicer({"--undo", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(readWholeFile(hud), original) << "the undo left other bytes or another length";
}

// The whole road through the programs: a growing import in the editor,
// --make-mod-from-edits, and the mod applied to a pristine game.
TEST(Headless, AModOfAGrowingImportNeedsAllowResizeAndLeavesTheGameAsImported)
{
    const fs::path source = caseFolder("source");
    sample::makeSampleGame(source);
    const fs::path target = freshGame("target");
    const fs::path dir = target / "models" / "gta3.dir";
    const fs::path img = target / "models" / "gta3.img";
    const std::vector<uint8_t> pristineDir = readWholeFile(dir);
    const std::vector<uint8_t> pristineImg = readWholeFile(img);
    const ProgramRun import = testing_support::runProgram(
        "texrigger", {"--import", q(source / "models" / "gta3.dir"), "generic.txd", "road",
                      q(source / "pictures" / "photo.png"), "--size", "256x256", "--kind", "dxt1", "--levels", "full"},
        120000);
    ASSERT_EQ(import.exitCode, 0) << import.out << import.err;
    ASSERT_NE(fs::file_size(source / "models" / "gta3.img"), pristineImg.size()) << "the import did not grow";
    const fs::path mod = target / "models" / "photo.GTA3_Mod";
    const ProgramRun made = testing_support::runProgram(
        "texrigger", {"--make-mod-from-edits", q(source / "models" / "gta3.dir"), q(mod)}, 120000);
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    ProgramRun run = modsplicer({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(readWholeFile(img), pristineImg);

    run = modsplicer({"--apply", q(mod), "--allow-resize"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nResized road of generic.txd: 64x64 32bit -> 256x256 DXT1, 9 levels\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(readWholeFile(dir), readWholeFile(source / "models" / "gta3.dir"));
    EXPECT_EQ(readWholeFile(img), readWholeFile(source / "models" / "gta3.img"));

    run = modsplicer({"--undo", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(readWholeFile(dir), pristineDir);
    EXPECT_EQ(readWholeFile(img), pristineImg) << "the undo left other bytes or another length";
}

TEST(Headless, ListPrintsTheFileListInFileOrder)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "two.GTA3_Mod";
    writeMod(mod, {item(game, 4, "hud.txd", "crosshair"), item(game, 2, "generic.txd", "road")});
    const std::vector<uint8_t> before = readWholeFile(mod);
    const ProgramRun run = modsplicer({"--list", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "IMGName\tTXDName\tImageName\tArcName\tBits\n"
                       "hud.txd\thud.txd\tcrosshair\tpos4\t8\n"
                       "gta3.dir\tgeneric.txd\troad\tpos2\t32\n");
    EXPECT_EQ(readWholeFile(mod), before);

    EXPECT_EQ(modsplicer({"--list", q(game / "none.GTA3_Mod")}).exitCode, 2);

    // Names print escaped, one row per record whatever bytes they hold.
    const ModFileRecord odd{"gta3.dir", "a\tb.txd", "line\nbreak\\", "pos1", 8};
    ArchiveComponent compress;
    MemoryStream list(encodeFileList({odd}));
    compress.AppendStreamEntry(game / "odd.GTA3_Mod", list, FileListEntry, methodLH5);
    const ProgramRun escaped = modsplicer({"--list", q(game / "odd.GTA3_Mod")});
    EXPECT_EQ(escaped.out, "IMGName\tTXDName\tImageName\tArcName\tBits\n"
                           "gta3.dir\ta\\tb.txd\tline\\nbreak\\\\\tpos1\t8\n");
}

TEST(Headless, HelpAndUsageErrors)
{
    const ProgramRun help = modsplicer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: modsplicer")) << help.out;
    EXPECT_NE(help.out.find("--apply MOD [--game-dir DIR]"), std::string::npos);
    EXPECT_NE(help.out.find("--undo MOD [--game-dir DIR]"), std::string::npos);

    for (const QStringList& wrong : {QStringList{"--apply"}, QStringList{"--apply", "a", "b"},
                                     QStringList{"--apply", "a", "--game-dir"}, QStringList{"--undo"},
                                     QStringList{"--undo", "a", "b"}, QStringList{"--undo", "a", "--allow-resize"},
                                     QStringList{"--apply", "a", "--allow-resize", "--allow-resize"},
                                     QStringList{"--list"},
                                     QStringList{"--frobnicate"}}) {
        const ProgramRun run = modsplicer(wrong);
        EXPECT_EQ(run.exitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_NE(run.err.find("Usage: modsplicer"), std::string::npos);
    }
}

} // namespace
} // namespace tr
