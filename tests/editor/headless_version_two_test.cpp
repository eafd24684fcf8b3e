// The headless commands on San Andreas' one-file archive (sample-game's
// sa/models/gta3.img): every command that takes PATH reads its rows as it
// reads a .dir; imports, the journal, Create Mod's sources and undo work on
// the .img itself; a first-version .img given as PATH names its .dir.
// What is proven is how the commands read and write such an archive, so
// beside a few runs of the built program the commands run in this process
// (headless_here.h); every form runs as the program in headless_test.cpp.
#include "cached_fixture.h"
#include "editor/editor_fixture.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "sample_game/sample_game.h"

#include "headless_here.h"
#include "program_run.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;
using test::freshFolder;
using testing_support::ProgramRun;

ProgramRun texrigger(const QStringList& arguments) { return testing_support::runProgram("texrigger", arguments); }

ProgramRun texriggerHere(const QStringList& arguments) { return testing_support::runTexriggerHere(arguments); }

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Gives each test its own copy of the sample game under its own folder name, because the import
// tests write into the archives and the reading tests compare exact bytes.
fs::path sampleGame(const std::string& name)
{
    const fs::path game = freshFolder(name);
    test::copyCachedFixture(game, "sample-game", sample::makeSampleGame);
    return game;
}

// Finds the first entry whose name is spelled exactly so; unlike the commands, this lookup heeds
// case. A missing name marks the test failed but does not stop it: the caller goes on with a
// default entry.
ResourceEntry entryOf(const fs::path& img, const std::string& name)
{
    for (const ResourceEntry& e : readDirectoryEntries(img))
        if (e.name == name)
            return e;
    ADD_FAILURE() << "no entry " << name;
    return {};
}

TEST(HeadlessVersionTwo, CommandsThatReadReadItsRows)
{
    const fs::path game = sampleGame("read");
    const fs::path img = game / "sa" / "models" / "gta3.img";
    const fs::path out = freshFolder("read-out");
    const ResourceEntry generic = entryOf(img, "generic.txd");

    const ProgramRun list = texrigger({"--list", q(img)});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto rows = testing_support::outputLines(list.out);
    // The second line must start with 2, so the printed number matches the line's place in the
    // output. Tabs divide number, name, offset, length in bytes and kind.
    ASSERT_EQ(rows.size(), 4u) << list.out;
    EXPECT_EQ(rows[1], "2\tgeneric.txd\t" + std::to_string(generic.fpos) + "\t" + std::to_string(generic.size) + "\ttxd");

    struct Case {
        QStringList arguments;
        int exitCode;
        fs::path written; // empty: nothing to look at
        bool asProgram = false; // else in this process
    };
    // Each row is a command, the exit code it must give and a file it must leave behind. The
    // upper-case SA_KINDS.TXD in the first row shows that entry names are matched without regard
    // to case. The last row expects exit code 1 and still a written dxt1.tga, so one damaged
    // record must not stop the rest of the export.
    const Case cases[] = {
        {{"--list", q(img), "SA_KINDS.TXD"}, 0, {}},
        {{"--save-tga", q(img), "generic.txd", "road", q(out / "road.tga")}, 0, out / "road.tga", true},
        {{"--save-png", q(img), "sa_kinds.txd", "dxt5_mips", q(out / "d.png")}, 0, out / "d.png"},
        {{"--save-alpha", q(img), "generic.txd", "road", q(out / "a.tga")}, 0, out / "a.tga"},
        {{"--extract", q(img), "player.dff", q(out / "player.dff")}, 0, out / "player.dff"},
        {{"--export-all", q(img), "generic.txd", q(out / "one")}, 0, out / "one" / "road.tga"},
        // sa_kinds.txd holds a damaged record
        {{"--export-all", q(img), "-", q(out / "all")}, 1, out / "all" / "sa_kinds" / "dxt1.tga"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = c.asProgram ? texrigger(c.arguments) : texriggerHere(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << run.err;
        if (!c.written.empty()) {
            EXPECT_TRUE(fs::is_regular_file(c.written)) << c.written;
        }
    }
    // The extracted file must be exactly the slice of the archive from the entry's offset over its
    // length, with no padding and no missing tail.
    const ResourceEntry player = entryOf(img, "player.dff");
    const std::vector<uint8_t> all = fileBytes(img);
    EXPECT_EQ(fileBytes(out / "player.dff"),
              std::vector<uint8_t>(all.begin() + player.fpos, all.begin() + player.fpos + player.size));
}

TEST(HeadlessVersionTwo, ImportsAreJournaledBesideTheImgAndUndone)
{
    const fs::path game = sampleGame("edit");
    const fs::path img = game / "sa" / "models" / "gta3.img";
    const std::vector<uint8_t> original = fileBytes(img);
    const fs::path pack = freshFolder("pack");
    // The picture's file name picks the texture in a folder import: DXT1.png goes to dxt1 of
    // sa_kinds.txd although the case differs.
    fs::copy_file(game / "pictures" / "sprite.png", pack / "DXT1.png");

    const ProgramRun one = texriggerHere({"--import", q(img), "generic.txd", "road", q(game / "pictures" / "photo.png")});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const ProgramRun folder = texriggerHere({"--import-folder", q(img), "sa_kinds.txd", q(pack)});
    ASSERT_EQ(folder.exitCode, 0) << folder.out << folder.err;
    EXPECT_NE(fileBytes(img), original);
    // Same length but other bytes: both imports overwrite pixels in place, so no entry moves and
    // offsets read before stay good.
    EXPECT_EQ(fileBytes(img).size(), original.size());
    EXPECT_TRUE(fs::is_regular_file(game / "sa" / "models" / "gta3.img.undo"));
    // One history line for each command: the single import and the folder import each count as one
    // edit.
    EXPECT_EQ(testing_support::outputLines(texriggerHere({"--history", q(img)}).out).size(), 2u);

    // This has to run while the journal still holds the two edits, since they are what the mod is
    // made from; the undo loop below empties it.
    const fs::path mod = freshFolder("mods") / "edits.GTA3_Mod";
    const ProgramRun fromEdits = texrigger({"--make-mod-from-edits", q(img), q(mod)});
    EXPECT_EQ(fromEdits.exitCode, 0) << fromEdits.err;
    EXPECT_TRUE(fs::is_regular_file(mod));

    // The export list names the .img as SOURCE.
    const ResourceEntry generic = entryOf(img, "generic.txd");
    // The list line needs the texture's own offset and length, so they are looked up in the
    // archive as it stands after the imports.
    TextureEntry road;
    for (const TextureEntry& t : texturesOf(img, generic))
        if (t.name == "road")
            road = t;
    const fs::path list = mod.parent_path() / "list.txt";
    // Fields are divided by bars and the line ends in CR LF. The full path of the .img comes
    // first, then archive, entry and texture names, with the texture's offset and length as the
    // last two fields.
    const std::string line = img.string() + "|gta3.img|generic.txd|road|32|" + std::to_string(road.fpos) + "|" +
                             std::to_string(road.sizeBytes) + "\r\n";
    writeWholeFile(list, std::vector<uint8_t>(line.begin(), line.end()));
    const ProgramRun fromList = texriggerHere({"--make-mod", q(list), q(mod.parent_path() / "list.GTA3_Mod")});
    EXPECT_EQ(fromList.exitCode, 0) << fromList.err;

    // Two edits need two undos, the folder import first and then the road import. Neither way of
    // making a mod may add an edit of its own, or the second undo would not reach the original
    // bytes.
    for (int edit = 0; edit < 2; ++edit) {
        const ProgramRun undo = texriggerHere({"--undo", q(img)});
        EXPECT_EQ(undo.exitCode, 0) << undo.err;
    }
    EXPECT_EQ(fileBytes(img), original);
}

TEST(HeadlessVersionTwo, AFirstVersionDataFileNamesItsDirectory)
{
    const fs::path game = sampleGame("pair");
    // This is the archive under models, which has a separate directory file, not the one-file
    // archive under sa/models that the other tests use.
    const QString img = q(game / "models" / "gta3.img");
    const QStringList commands[] = {
        {"--list", img},
        {"--save-tga", img, "generic.txd", "road", q(game / "road.tga")},
        {"--import", img, "generic.txd", "road", q(game / "pictures" / "photo.png")},
    };
    for (const QStringList& arguments : commands) {
        // The loop variable is a reference into the array, so its address equals the array's start
        // for the first command alone. Only --list therefore starts the built program; the other
        // two run in this process.
        const ProgramRun run = &arguments == commands ? texrigger(arguments) : texriggerHere(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.front().toStdString();
        EXPECT_NE(run.err.find("gta3.img is the data file of an archive; open gta3.dir beside it"), std::string::npos)
            << arguments.front().toStdString() << ": " << run.err;
    }
    // The refused --import must stop before the journal is begun, so no .undo file may appear
    // beside the data file.
    EXPECT_FALSE(fs::exists(game / "models" / "gta3.img.undo"));
}

} // namespace
} // namespace tr
