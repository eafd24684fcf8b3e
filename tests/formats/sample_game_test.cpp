/*
 * Checks the sample data the other tests and scripts build on by reading it back with the
 * program's own readers. One test runs the make-sample-game program and walks the folder it
 * writes: a directory with its data file, loose dictionaries, a one-file archive and pictures. The
 * other builds a large archive in process and counts its contents again, so that the reported
 * figures are not taken on trust.
 */
#include "sample_game.h"

#include "fixture_files.h"
#include "formats/archive_directory.h"
#include "formats/game_version.h"
#include "formats/texture_dictionary.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace tr {
namespace {

// Textures of a dictionary by name.
std::map<std::string, TextureEntry> byName(const std::vector<TextureEntry>& textures)
{
    // Assignment lets a later texture of the same name replace an earlier one, so the map shows
    // names, not how many records there were.
    std::map<std::string, TextureEntry> out;
    for (const TextureEntry& t : textures)
        out[t.name] = t;
    return out;
}

TEST(SampleGame, ProgramWritesTheGameFolderTheScriptsUse)
{
    // The folder of the built programs comes from the environment; without it the test fails here
    // instead of running a wrong command.
    const char* bin = std::getenv("TR_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const auto dir = testing::scratchDir() / "game";
    // The quotes keep a scratch path with spaces in one argument for the shell.
    const std::string command = std::string(bin) + "/make-sample-game '" + dir.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const auto dirFile = dir / "models" / "gta3.dir";
    const auto dataFile = dataFileFor(dirFile);
    std::map<std::string, ResourceEntry> entries;
    for (const ResourceEntry& e : readDirectoryEntries(dirFile))
        entries[e.name] = e;
    for (const char* name : {"generic.txd", "vehicles.txd", "long_dictionary_name.txd", "empty.txd", "RADAR00.TXD",
                             "player.dff", "generic.col"})
        EXPECT_TRUE(entries.count(name)) << name;

    const ResourceEntry& generic = entries.at("generic.txd");
    const auto textures = byName(readDictionaryTextures(dataFile, generic.fpos, generic.pos, generic.size));
    EXPECT_EQ(textures.at("wall_brick").type, "8bit paletted");
    EXPECT_EQ(textures.at("road").type, "32bit");
    EXPECT_EQ(textures.at("road").desc, "roadm");
    EXPECT_EQ(textures.at("sky").type, "16bit");
    // The mipmapped texture is listed though it is not of a recognised kind, and the walk has to
    // get past it to reach glass.
    EXPECT_FALSE(textures.at("tree_mip").recognised());
    EXPECT_EQ(textures.at("texture_name_with_32_characters1").desc, "mask_name_with_exactly_32_chars_");
    EXPECT_TRUE(textures.at("glass").recognised()) << "listed behind the unrecognised record";

    const ResourceEntry& empty = entries.at("empty.txd");
    EXPECT_TRUE(readDictionaryTextures(dataFile, empty.fpos, empty.pos, empty.size).empty());

    for (const char* loose : {"hud.txd", "LOADSC0.TXD", "fonts.txd"}) {
        const auto rows = readDirectoryEntries(dir / "txd" / loose);
        // A loose dictionary reads as a directory of one row. Its textures are then listed from
        // byte 0 at position 1, with -1 in place of an entry size.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_FALSE(readDictionaryTextures(dir / "txd" / loose, 0, 1, -1).empty()) << loose;
    }
    // San Andreas' one-file archive, with a dictionary of each platform.
    const auto sa = dir / "sa" / "models" / "gta3.img";
    std::map<std::string, std::string> games;
    // Entries that are no dictionary get an empty text, so comparing the whole map also proves
    // that the archive holds these three names and no others.
    for (const ResourceEntry& e : readDirectoryEntries(sa))
        games[e.name] = e.ext == "txd" ? dictionaryGameText(sa, e) : "";
    EXPECT_EQ(games, (std::map<std::string, std::string>{
                         {"player.dff", ""},
                         {"generic.txd", "GTA3/Vice City dictionary (RenderWare 3.2, platform 8)"},
                         {"sa_kinds.txd", "San Andreas dictionary (RenderWare 3.2, platform 9)"}}));
    EXPECT_EQ(archiveVersionOf(sa), 2);

    for (const char* picture : {"photo.png", "photo.jpg", "sprite.png", "icon.bmp", "mask.png"}) {
        // QImage is null when a file is missing or cannot be decoded, so this covers both.
        const QImage image(QString::fromStdString((dir / "pictures" / picture).string()));
        EXPECT_FALSE(image.isNull()) << picture;
    }
    EXPECT_TRUE(QImage(QString::fromStdString((dir / "pictures" / "sprite.png").string())).hasAlphaChannel());
}

TEST(SampleGame, LargeArchiveHoldsWhatItReports)
{
    const auto dirFile = testing::scratchDir() / "large.dir";
    const sample::LargeArchiveStats stats = sample::makeLargeArchive(dirFile, 60, 15, 150, 20);
    EXPECT_EQ(stats.entries, 60);
    EXPECT_EQ(stats.dictionaries, 15);
    EXPECT_EQ(stats.textures, 150);

    const auto entries = readDirectoryEntries(dirFile);
    ASSERT_EQ(entries.size(), 60u);
    // Counted from the files on disk, independently of the stats returned above.
    int dictionaries = 0, textures = 0, big = 0;
    for (const ResourceEntry& e : entries) {
        if (e.ext != "txd")
            continue;
        ++dictionaries;
        // big.txd is counted in the total as well, so its 20 textures are part of the 150.
        const auto rows = readDictionaryTextures(dataFileFor(dirFile), e.fpos, e.pos, e.size);
        textures += int(rows.size());
        if (e.name == "big.txd")
            big = int(rows.size());
    }
    EXPECT_EQ(dictionaries, 15);
    EXPECT_EQ(textures, 150);
    EXPECT_EQ(big, 20);
}

} // namespace
} // namespace tr
