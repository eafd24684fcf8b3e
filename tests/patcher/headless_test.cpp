// The headless commands as the built program: --apply prints the log the
// window shows and exits 0, 1 or 2 (0 also when everything was in place); --game-dir takes the place of the mod's
// folder; --list prints the file list in file order; usage errors exit 2.
// Each command form runs the built program at least once; the steps that
// only set up a state or look at it again (an apply before an undo, the
// repeats of a form, the editor's edits a mod is made from) run the same
// commands in this process (modsplicer_here.h, headless_here.h).
#include "patcher_fixture.h"

#include "cached_fixture.h"

#include "container/stream.h"
#include "io/file.h"

#include <QProcess>
#include <QStringList>
#include "modsplicer_here.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

using testing_support::ProgramRun;

// Drives the patcher by its command lines and holds it to its exit code, its printed text and the
// bytes left in the game. The tests that touch files set up a game folder and a mod, then run
// commands either as a separate process or inside the test; both ways return a ProgramRun, so the
// expectations read alike. Steps within a test build on the files the earlier ones left: an undo
// needs its apply, and the reference bytes must be read before the first apply. Exit code 0 stands
// for success, 1 for something skipped or not undone, 2 for an unreadable mod or wrong usage.
ProgramRun modsplicer(const QStringList& arguments)
{
    return testing_support::runProgram("modsplicer", arguments, 120000);
}

// The same command in this process: log, exit code and files as the program's.
ProgramRun modsplicerHere(const QStringList& arguments) { return testing_support::runModsplicerHere(arguments); }

// Runs the editor's commands, not the patcher's. They supply the history, the import and the mod
// made from edits that the patcher's results are compared with.
ProgramRun texriggerHere(const QStringList& arguments) { return testing_support::runTexriggerHere(arguments); }

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Looks the texture up in the given game and makes a mod entry of it. The position becomes part of
// the entry's name in the mod: 4 is listed as pos4.
ModItem item(const fs::path& game, int32_t pos, const std::string& dictionary, const std::string& texture)
{
    return itemFor(pos, spotOf(game, dictionary, texture));
}

// Takes one game through the exit codes in turn: a first apply and a repeated one both give 0, a
// mod naming a texture the game lacks gives 1, and a file that is no mod gives 2.
TEST(Headless, ApplyPrintsTheLogAndExitsByWhatWasWritten)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "all.GTA3_Mod";
    // The hud texture comes first in the mod, yet the expected log handles gta3.dir before
    // hud.txd: the log does not follow the order of the mod's entries.
    writeMod(mod, {item(game, 1, "hud.txd", "crosshair"), item(game, 2, "generic.txd", "road")});
    ProgramRun run = modsplicer({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared, so a changed word, count or order fails here. The parsed
    // counts cover the textures of the indexed file, not those the mod asks for: 6 are parsed in
    // gta3.dir although only road is injected there.
    EXPECT_EQ(run.out, "Let's start modding :)\n"
                       "Indexing models/gta3.dir\n"
                       "Parsed 6 textures\n"
                       "Check OK, Injecting generic.txd/road  - OK!\n"
                       "Indexing txd/hud.txd\n"
                       "Parsed 2 textures\n"
                       "Check OK, Injecting hud.txd/crosshair  - OK!\n"
                       "Done: 2 written, 0 already in place, 0 skipped\n");
    // Applied again, nothing is written, each texture says so, and that is
    // success.
    run = modsplicerHere({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Let's start modding :)\n"
                       "Indexing models/gta3.dir\n"
                       "Parsed 6 textures\n"
                       "Check OK, generic.txd/road already in place\n"
                       "Indexing txd/hud.txd\n"
                       "Parsed 2 textures\n"
                       "Check OK, hud.txd/crosshair already in place\n"
                       "Done: 0 written, 2 already in place, 0 skipped\n");

    // Only the name is changed. The entry keeps the place of road, so there are real bytes to pack
    // while the name matches nothing in the game.
    ModItem missing = item(game, 3, "generic.txd", "road");
    missing.ImageName = "nosuch";
    // Replaces the mod at the same path. Its road entry names a texture the game does have, so the
    // exit code 1 below comes with just one of two entries skipped.
    writeMod(mod, {item(game, 1, "generic.txd", "road"), missing});
    run = modsplicerHere({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("--> Skipping:  not found : generic.txd/nosuch\n"), std::string::npos) << run.out;

    // Forty equal bytes make a file that exists and can be read but has no archive header. That
    // fails before any texture is looked at, hence 2 and not the 1 of a skipped texture.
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

    ProgramRun run = modsplicerHere({"--apply", q(mod)});
    // A dictionary that is nowhere to be found counts as a skipped texture, so the run still
    // reaches its Done line and exits 1.
    EXPECT_EQ(run.exitCode, 1);
    // The log says where it looked, and how to say where the game is.
    const std::string looked = "hud.txd was looked for in " + downloads.string() + ", " +
                               (downloads / "models").string() + ", " + (downloads / "txd").string() + ", " +
                               (downloads.parent_path() / "txd").string() + ", " +
                               (downloads.parent_path() / "models").string() +
                               "; if the game lies elsewhere, give its folder with --game-dir DIR\n";
    // The places are listed in a fixed order: the mod's folder, its models and txd, then the
    // parent's txd and models. The two names swap places for the parent, so the expected text must
    // not be sorted or evened out.
    EXPECT_EQ(run.out, "Let's start modding :)\nCannot find hud.txd\nDone: 0 written, 0 already in place, 1 skipped\n" +
                           looked);

    // The same mod file as before, still outside the game; only the option differs, so the success
    // is due to it.
    run = modsplicer({"--apply", q(mod), "--game-dir", q(game)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Indexing txd/hud.txd\n"), std::string::npos) << run.out;
}

TEST(Headless, UndoTakesBackTheModAndExitsByWhatWasUndone)
{
    const fs::path game = freshGame("game");
    // Read before anything is applied, as this is the state both undo runs are measured against.
    const std::vector<uint8_t> original = readWholeFile(game / "txd" / "hud.txd");
    const fs::path downloads = caseFolder("downloads");
    const fs::path mod = downloads / "hud.GTA3_Mod";
    writeMod(mod, {item(game, 1, "hud.txd", "crosshair")}, [](const ModItem& i) {
        std::vector<uint8_t> bytes = readItemBytes(i);
        // XOR with 0xFF changes the byte whatever its value was and keeps the record's length, so
        // the apply has something to write and needs no --allow-resize.
        bytes.back() ^= 0xFF;
        return bytes;
    });
    ASSERT_EQ(modsplicerHere({"--apply", q(mod), "--game-dir", q(game)}).exitCode, 0);
    // Proves that the apply altered the file. Without this, an undo that did nothing would pass
    // the comparison further down.
    ASSERT_NE(readWholeFile(game / "txd" / "hud.txd"), original);

    ProgramRun run = modsplicer({"--undo", q(mod), "--game-dir", q(game)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Undone on txd/hud.txd\nRestored crosshair\n");
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original);

    run = modsplicerHere({"--undo", q(mod), "--game-dir", q(game)}); // nothing left to undo
    EXPECT_EQ(run.exitCode, 1);
    // Only the start of the line is fixed, since the reason after the colon may be worded in
    // different ways. The file must stay at its original bytes after the refused undo.
    EXPECT_TRUE(run.out.starts_with("Cannot undo on txd/hud.txd: ")) << run.out;
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original);

    writeWholeFile(game / "broken.GTA3_Mod", std::vector<uint8_t>(40, 'z'));
    EXPECT_EQ(modsplicerHere({"--undo", q(game / "broken.GTA3_Mod")}).exitCode, 2);
}

// --check, --applied and --undo-all as a user runs them, with the exit codes.
TEST(Headless, CheckAppliedAndUndoAll)
{
    const fs::path game = freshGame("game");
    const std::vector<uint8_t> original = readWholeFile(game / "txd" / "hud.txd");
    const fs::path downloads = caseFolder("downloads");
    const fs::path mod = downloads / "hud.GTA3_Mod";
    ModItem missing = item(game, 2, "hud.txd", "crosshair");
    missing.ImageName = "nosuch";
    writeMod(mod, {item(game, 1, "hud.txd", "crosshair")}, [](const ModItem& i) {
        std::vector<uint8_t> bytes = readItemBytes(i);
        bytes.back() ^= 0xFF;
        return bytes;
    });
    // Appended to the commands below; leaving it out once shows what a check does when the game is
    // not found.
    const QStringList gameDir{"--game-dir", q(game)};

    ProgramRun run = modsplicer(QStringList{"--check", q(mod)} + gameDir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Fields are separated by tabs: dictionary, texture, outcome. A texture that would change is a
    // good result for a check, so the exit code is 0.
    EXPECT_EQ(run.out, "hud.txd\tcrosshair\twould change\n1 would change, 0 already in place, 0 skipped\n");
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original) << "the check wrote";
    run = modsplicerHere({"--check", q(mod)}); // the game is not beside the mod
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "hud.txd\tcrosshair\tskipped: Cannot find hud.txd\n0 would change, 0 already in place, 1 skipped\n");
    // The hint about the folder goes to the error stream, which leaves the standard output with
    // nothing but rows and the summary.
    EXPECT_NE(run.err.find("--game-dir DIR"), std::string::npos) << run.err;

    ASSERT_EQ(modsplicerHere(QStringList{"--apply", q(mod)} + gameDir).exitCode, 0);
    run = modsplicerHere(QStringList{"--check", q(mod)} + gameDir);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> rows = testing_support::outputLines(run.out);
    // One texture row and the summary. The assertion guards the indexing of rows[0] below.
    ASSERT_EQ(rows.size(), 2u) << run.out;
    // After the apply the row gains a fourth field. The mod that changed the texture before is
    // this very mod, so a texture can be in place and still carry a note of an earlier change.
    EXPECT_TRUE(rows[0].starts_with("hud.txd\tcrosshair\talready in place\tchanged before by hud.GTA3_Mod (")) << rows[0];
    // The time as the editor's history prints it.
    const std::vector<std::string> history =
        testing_support::outputLines(texriggerHere({"--history", q(game / "txd" / "hud.txd")}).out);
    ASSERT_EQ(history.size(), 1u);
    // Cuts the 19 characters after the first tab out of the history line. The check's row must end
    // with the same text in brackets, so the two programs have to print the time alike.
    const std::string historyTime = history[0].substr(history[0].find('\t') + 1, 19);
    EXPECT_TRUE(rows[0].ends_with("(" + historyTime + ")")) << rows[0] << " / " << history[0];

    run = modsplicer(QStringList{"--applied"} + gameDir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> applied = testing_support::outputLines(run.out);
    ASSERT_EQ(applied.size(), 1u) << run.out;
    EXPECT_TRUE(applied[0].starts_with("hud.GTA3_Mod\t")) << applied[0];
    EXPECT_TRUE(applied[0].ends_with("\t1\tcan be undone alone")) << applied[0];

    // No mod is named here: what there is to undo has to be found from the game folder alone.
    run = modsplicer(QStringList{"--undo-all"} + gameDir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Undone on txd/hud.txd\nRestored crosshair\n");
    EXPECT_EQ(readWholeFile(game / "txd" / "hud.txd"), original);
    // With everything undone the list is empty, without a heading or a message in its place.
    EXPECT_EQ(modsplicerHere(QStringList{"--applied"} + gameDir).out, "");

    writeWholeFile(downloads / "broken.GTA3_Mod", std::vector<uint8_t>(40, 'z'));
    EXPECT_EQ(modsplicerHere({"--check", q(downloads / "broken.GTA3_Mod")}).exitCode, 2);
}

// Applies the same mod twice, first without and then with --allow-resize, so the option is the
// only difference between the refusal and the write.
TEST(Headless, AllowResizeLetsATextureOfAnotherSizeInAndUndoTakesItBack)
{
    const fs::path game = freshGame("game");
    const fs::path hud = game / "txd" / "hud.txd";
    const std::vector<uint8_t> original = readWholeFile(hud);
    // The mod lies in the txd folder, right beside hud.txd, so no --game-dir is needed and the log
    // says hud.txd where a mod in the game's root gives txd/hud.txd.
    const fs::path mod = game / "txd" / "bigger.GTA3_Mod";
    // The packed record is 64x64 DXT1 while the game's texture is 32x32 in 32 bits. Seven levels
    // are the full chain for that size: 64, 32, 16, 8, 4, 2, 1.
    writeMod(mod, {item(game, 1, "hud.txd", "radar_centre")},
             [](const ModItem& i) { return modBytesLike(i, TextureKind::Dxt1, 64, 64, 7); });

    ProgramRun run = modsplicerHere({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("--> Skipping: Sizes do not match: 4212/"), std::string::npos) << run.out;
    EXPECT_EQ(readWholeFile(hud), original);

    run = modsplicer({"--apply", q(mod), "--allow-resize"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Let's start modding :)\n"
                       "Indexing hud.txd\n"
                       "Parsed 2 textures\n"
                       "Check OK, Injecting hud.txd/radar_centre  - OK!\n"
                       "Resized radar_centre of hud.txd: 32x32 32bit -> 64x64 DXT1, 7 levels\n"
                       "Done: 1 written, 0 already in place, 0 skipped\n");
    // The file's length has changed too, so the undo must restore the length as well as the bytes;
    // comparing whole files below covers both.
    EXPECT_NE(fs::file_size(hud), original.size());

    run = modsplicerHere({"--undo", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(readWholeFile(hud), original) << "the undo left other bytes or another length";
}

// The whole road through both programs' commands: a growing import in the
// editor, --make-mod-from-edits, and the mod applied to a pristine game.
// What is proven is the road's bytes, so every step runs in this process;
// --apply --allow-resize as a program is the case above.
TEST(Headless, AModOfAGrowingImportNeedsAllowResizeAndLeavesTheGameAsImported)
{
    // Two games are needed: the editor changes the source, and the target receives the mod. They
    // must start with equal bytes, or the comparison of their archives at the end would mean
    // nothing.
    const fs::path source = caseFolder("source");
    copyCachedFixture(source, "sample-game", sample::makeSampleGame);
    const fs::path target = freshGame("target");
    const fs::path dir = target / "models" / "gta3.dir";
    const fs::path img = target / "models" / "gta3.img";
    const std::vector<uint8_t> pristineDir = readWholeFile(dir);
    const std::vector<uint8_t> pristineImg = readWholeFile(img);
    // Replaces the 64x64 road by a 256x256 one with all its levels. Halving from 256 down to 1
    // gives the 9 levels the log names later.
    const ProgramRun import =
        texriggerHere({"--import", q(source / "models" / "gta3.dir"), "generic.txd", "road",
                       q(source / "pictures" / "photo.png"), "--size", "256x256", "--kind", "dxt1", "--levels", "full"});
    ASSERT_EQ(import.exitCode, 0) << import.out << import.err;
    // If the archive kept its length, the rest of the test would not exercise a growing entry, so
    // it stops here.
    ASSERT_NE(fs::file_size(source / "models" / "gta3.img"), pristineImg.size()) << "the import did not grow";
    // Placed beside the target's gta3.dir, so the patcher finds the archive without --game-dir.
    const fs::path mod = target / "models" / "photo.GTA3_Mod";
    const ProgramRun made = texriggerHere({"--make-mod-from-edits", q(source / "models" / "gta3.dir"), q(mod)});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;

    ProgramRun run = modsplicerHere({"--apply", q(mod)});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // A refused resize must leave the archive untouched, which also makes it a valid starting
    // point for the next apply.
    EXPECT_EQ(readWholeFile(img), pristineImg);

    run = modsplicerHere({"--apply", q(mod), "--allow-resize"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nResized road of generic.txd: 64x64 32bit -> 256x256 DXT1, 9 levels\n"),
              std::string::npos)
        << run.out;
    // The directory file records where each entry lies in the img, so both files have to match:
    // equal texture data behind a wrong directory would still be a broken game.
    EXPECT_EQ(readWholeFile(dir), readWholeFile(source / "models" / "gta3.dir"));
    EXPECT_EQ(readWholeFile(img), readWholeFile(source / "models" / "gta3.img"));

    run = modsplicerHere({"--undo", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Again both files are compared, as the apply had to change the directory along with the
    // archive.
    EXPECT_EQ(readWholeFile(dir), pristineDir);
    EXPECT_EQ(readWholeFile(img), pristineImg) << "the undo left other bytes or another length";
}

TEST(Headless, ListPrintsTheFileListInFileOrder)
{
    const fs::path game = freshGame("game");
    const fs::path mod = game / "two.GTA3_Mod";
    // Position 4 is written before position 2, so a listing sorted by position would come out in
    // the other order and fail.
    writeMod(mod, {item(game, 4, "hud.txd", "crosshair"), item(game, 2, "generic.txd", "road")});
    const std::vector<uint8_t> before = readWholeFile(mod);
    const ProgramRun run = modsplicer({"--list", q(mod)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // For a dictionary that is a file of its own, the first two columns hold the same name; for
    // one inside an archive, the first column names the archive's directory file.
    EXPECT_EQ(run.out, "IMGName\tTXDName\tImageName\tArcName\tBits\n"
                       "hud.txd\thud.txd\tcrosshair\tpos4\t8\n"
                       "gta3.dir\tgeneric.txd\troad\tpos2\t32\n");
    // Listing only reads: the mod's bytes must be the same afterwards.
    EXPECT_EQ(readWholeFile(mod), before);

    EXPECT_EQ(modsplicerHere({"--list", q(game / "none.GTA3_Mod")}).exitCode, 2);

    // Names print escaped, one row per record whatever bytes they hold.
    const ModFileRecord odd{"gta3.dir", "a\tb.txd", "line\nbreak\\", "pos1", 8};
    // This mod is built by hand and holds the file list alone, with no texture entries, which is
    // enough for its rows to be printed.
    ArchiveComponent compress;
    MemoryStream list(encodeFileList({odd}));
    compress.AppendStreamEntry(game / "odd.GTA3_Mod", list, FileListEntry, methodLH5);
    // The tab, the line break and the backslash in the names each come out as two characters, so a
    // row can still be split at its real tabs and line ends.
    const ProgramRun escaped = modsplicerHere({"--list", q(game / "odd.GTA3_Mod")});
    EXPECT_EQ(escaped.out, "IMGName\tTXDName\tImageName\tArcName\tBits\n"
                           "gta3.dir\ta\\tb.txd\tline\\nbreak\\\\\tpos1\t8\n");
}

TEST(Headless, HelpAndUsageErrors)
{
    const ProgramRun help = modsplicer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: modsplicer")) << help.out;
    EXPECT_NE(help.out.find("--apply MOD [--game-dir DIR]"), std::string::npos);
    for (const char* form : {"--undo MOD [--game-dir DIR]", "--check MOD [--game-dir DIR]", "--applied [--game-dir DIR]",
                             "--undo-all [--game-dir DIR]"})
        EXPECT_NE(help.out.find(form), std::string::npos) << form;

    // The table covers a missing operand, one too many, --game-dir without its folder,
    // --allow-resize given to --undo, --allow-resize given twice, and an unknown command.
    for (const QStringList& wrong : {QStringList{"--apply"}, QStringList{"--apply", "a", "b"},
                                     QStringList{"--apply", "a", "--game-dir"}, QStringList{"--undo"},
                                     QStringList{"--undo", "a", "b"}, QStringList{"--undo", "a", "--allow-resize"},
                                     QStringList{"--apply", "a", "--allow-resize", "--allow-resize"},
                                     QStringList{"--list"}, QStringList{"--check"},
                                     QStringList{"--applied", "x"}, QStringList{"--undo-all", "--game-dir"},
                                     QStringList{"--frobnicate"}}) {
        // The first of a command's forms and the unknown option as the
        // program prints them; the table's other forms in this process.
        const bool asProgram = wrong.join(' ') == "--apply" || wrong.join(' ') == "--undo" || wrong[0] == "--frobnicate";
        const ProgramRun run = asProgram ? modsplicer(wrong) : modsplicerHere(wrong);
        EXPECT_EQ(run.exitCode, 2) << wrong.join(' ').toStdString();
        // The message and one line: the command's usage, not the whole help.
        const std::string hint = wrong[0] == "--frobnicate" ? "\nsee modsplicer --help\n"
                                 : wrong[0] == "--list"     ? "\nusage: modsplicer --list MOD (see modsplicer --help)\n"
                                 : wrong[0] == "--applied" || wrong[0] == "--undo-all"
                                     ? "\nusage: modsplicer " + wrong[0].toStdString() +
                                           " [--game-dir DIR] (see modsplicer --help)\n"
                                 : wrong[0] == "--apply" || wrong[0] == "--check"
                                     ? "\nusage: modsplicer " + wrong[0].toStdString() +
                                           " MOD [--game-dir DIR] [--allow-resize] (see modsplicer --help)\n"
                                     : "\nusage: modsplicer " + wrong[0].toStdString() +
                                           " MOD [--game-dir DIR] (see modsplicer --help)\n";
        // The hint opens with the line break that ends the message and closes with its own.
        // Exactly two breaks in all therefore mean a message of one line followed by one line of
        // usage.
        EXPECT_TRUE(run.err.starts_with("modsplicer: ") && run.err.ends_with(hint) &&
                    std::count(run.err.begin(), run.err.end(), '\n') == 2)
            << run.err;
    }
}

} // namespace
} // namespace tr
