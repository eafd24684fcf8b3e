#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"

#include "fixture_files.h"
#include "io/error.h"
#include "sample_game.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using sample::Bytes;
using sample::directoryEntry;
using testing::scratchDir;
using testing::writeScratch;

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct LengthCase {
    size_t bytes;
    size_t rows;
};

class DirectoryLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DirectoryLength, CountsWholeEntriesOnly)
{
    Bytes dir;
    for (int i = 0; dir.size() < GetParam().bytes; ++i) {
        const Bytes e = directoryEntry(uint32_t(i), 1, "e" + std::to_string(i) + ".dff");
        dir.insert(dir.end(), e.begin(), e.end());
    }
    dir.resize(GetParam().bytes);
    EXPECT_EQ(readDirectoryEntries(writeScratch("a.dir", dir)).size(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DirectoryLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{31, 0}, LengthCase{32, 1},
                                           LengthCase{100, 3}, LengthCase{128, 4}));

TEST(ArchiveDirectory, ReadsEveryFieldOfAnEntry)
{
    const std::string name24 = "abcdefghijklmnopqrst.txd";
    ASSERT_EQ(name24.size(), 24u);
    const auto path = writeScratch("gta3.dir", concat({directoryEntry(3, 5, "GENERIC.TXD"),
                                                       directoryEntry(0, 0, name24),
                                                       directoryEntry(7, 1, "a.b.c"),
                                                       directoryEntry(8, 2, "readme"),
                                                       directoryEntry(9, 1, "ends.")}));
    const auto rows = readDirectoryEntries(path);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].pos, 1);
    EXPECT_EQ(rows[0].name, "GENERIC.TXD");
    EXPECT_EQ(rows[0].ext, "txd");
    EXPECT_EQ(rows[0].fpos, 6144);
    EXPECT_EQ(rows[0].size, 10240);
    EXPECT_EQ(rows[1].name, name24);
    EXPECT_EQ(rows[1].ext, "txd");
    EXPECT_EQ(rows[1].size, 0);
    EXPECT_EQ(rows[2].ext, "c");
    EXPECT_EQ(rows[3].ext, "");
    EXPECT_EQ(rows[4].ext, "");
    EXPECT_EQ(rows[4].pos, 5);
}

TEST(ArchiveDirectory, SectorCountsBecomeByteCountsWithoutWrapping)
{
    // 0x100000 sectors are 2 GB: in 32 bits the position would wrap to a
    // negative offset. Listed with the true figures, failing only when read.
    const auto rows = readDirectoryEntries(writeScratch("big.dir", directoryEntry(0x100000, 0x200000, "far.txd")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fpos, int64_t(1) << 31);
    EXPECT_EQ(rows[0].size, int64_t(1) << 32);
}

TEST(ArchiveDirectory, LooseDictionaryIsOneEntrySpanningTheFile)
{
    const auto path = writeScratch("Loose.TXD", Bytes(12345, 7));
    const auto rows = readDirectoryEntries(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pos, 1);
    EXPECT_EQ(rows[0].name, "Loose.TXD");
    EXPECT_EQ(rows[0].size, 12345);
    EXPECT_EQ(rows[0].fpos, 0);
    EXPECT_EQ(rows[0].ext, "");

    RecordTable table = makeDirectoryTable();
    ReadDirectory(path, table);
    ASSERT_EQ(table.count(), 1);
    for (const char* empty : {"Ext", "String", "NewPos"})
        EXPECT_TRUE(table.isNull(0, table.fieldIndex(empty))) << empty;
}

TEST(ArchiveDirectory, TableRowsMatchTheEntriesAndAppendToWhatIsThere)
{
    const auto path = writeScratch("m.dir", concat({directoryEntry(1, 2, "b.txd"), directoryEntry(4, 1, "noext")}));
    RecordTable table = makeDirectoryTable();
    appendResourceEntry(table, ResourceEntry{9, "earlier.dff", 2048, 0, "dff"});
    ReadDirectory(path, table);
    ASSERT_EQ(table.count(), 3);
    const ResourceEntry b = resourceEntryAt(table, 1);
    EXPECT_EQ(b.pos, 1);
    EXPECT_EQ(b.name, "b.txd");
    EXPECT_EQ(b.size, 4096);
    EXPECT_EQ(b.fpos, 2048);
    EXPECT_EQ(b.ext, "txd");
    EXPECT_TRUE(table.isNull(2, table.fieldIndex("Ext")));
    EXPECT_TRUE(table.isNull(1, table.fieldIndex("String")));
    EXPECT_TRUE(table.isNull(1, table.fieldIndex("NewPos")));
}

TEST(ArchiveDirectory, TableHasTheDeclaredFieldsInOrder)
{
    const RecordTable table = makeDirectoryTable();
    const std::vector<std::pair<std::string, int>> expected = {
        {"Pos", 0}, {"Name", 255}, {"Size", 0}, {"String", 1000}, {"NewPos", 0}, {"FPos", 0}, {"Ext", 20}};
    ASSERT_EQ(table.fields().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.fields()[i].name, expected[i].first);
        EXPECT_EQ(table.fields()[i].width, expected[i].second);
    }
}

TEST(ArchiveDirectory, MissingFileRaisesTheFileLayerMessage)
{
    const auto path = scratchDir() / "absent.dir";
    RecordTable table = makeDirectoryTable();
    try {
        ReadDirectory(path, table);
        FAIL() << "no error";
    } catch (const CannotOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path.string());
    }
    EXPECT_TRUE(table.isEmpty());
}

struct KindCase {
    const char* chosen;
    ResourceKind kind;
    const char* dataFile;
};

class ChosenPath : public ::testing::TestWithParam<KindCase> {};

TEST_P(ChosenPath, DecidesKindAndDataFile)
{
    const auto dir = scratchDir();
    const auto chosen = dir / GetParam().chosen;
    EXPECT_EQ(resourceKindOf(chosen), GetParam().kind);
    EXPECT_EQ(dataFileFor(chosen), dir / GetParam().dataFile);
}

INSTANTIATE_TEST_SUITE_P(Paths, ChosenPath,
                         ::testing::Values(KindCase{"maps.dir", ResourceKind::Archive, "maps.img"},
                                           KindCase{"GTA3.TXD", ResourceKind::LooseDictionary, "GTA3.TXD"},
                                           KindCase{"hud.Txd", ResourceKind::LooseDictionary, "hud.Txd"},
                                           KindCase{"odd.bin", ResourceKind::Archive, "odd.img"},
                                           KindCase{"noext", ResourceKind::Archive, "noext.img"}));

TEST(ArchiveDirectory, DataFileIsFoundRegardlessOfLetterCase)
{
    const auto dir = scratchDir();
    writeWholeFile(dir / "GTA3.DIR", Bytes{});
    writeWholeFile(dir / "GTA3.IMG", Bytes{});
    EXPECT_EQ(dataFileFor(dir / "GTA3.DIR"), dir / "GTA3.IMG");

    // The exact name wins when it exists; a folder of that name is no data file.
    writeWholeFile(dir / "x.dir", Bytes{});
    writeWholeFile(dir / "x.img", Bytes{});
    writeWholeFile(dir / "X.IMG", Bytes{});
    EXPECT_EQ(dataFileFor(dir / "x.dir"), dir / "x.img");
    std::filesystem::create_directories(dir / "Y.IMG");
    EXPECT_EQ(dataFileFor(dir / "y.dir"), dir / "y.img");
}

} // namespace
} // namespace tr

namespace tr {
namespace {

// An entry named as users name it: letter case ignored, the extension left
// off when only one entry (or one dictionary) fits, and "-" for a loose
// dictionary's one entry.
TEST(EntryNamed, TakesTheNameWithoutItsExtensionWhenOneEntryFitsAndDashForALooseDictionary)
{
    const auto dir = testing::scratchDir() / "gta3.dir";
    {
        sample::Bytes bytes;
        for (const char* name : {"GENERIC.TXD", "generic.col", "road.txd", "road.dff", "fonts.txd", "a.b.txd", "sky.dff", "sky.col"}) {
            const sample::Bytes e = directoryEntry(0, 0, name);
            bytes.insert(bytes.end(), e.begin(), e.end());
        }
        writeWholeFile(dir, bytes);
    }
    const auto loose = testing::writeScratch("hud.txd", {});
    struct Case {
        std::filesystem::path chosen;
        const char* name;
        const char* found;   // the entry, or empty when refused
        const char* refusal; // part of the message
    };
    for (const Case& c : std::vector<Case>{
             {dir, "generic.txd", "GENERIC.TXD", ""},
             {dir, "GENERIC", "GENERIC.TXD", ""},
             {dir, "Fonts", "fonts.txd", ""},
             {dir, "a.b", "", "No entry named a.b in "}, // a dot: taken as a whole name
             {dir, "road", "road.txd", ""}, // of two, the one dictionary
             {dir, "sky", "", "The name sky fits 2 entries of "},
             {dir, "-", "", "No entry named - in "},
             {dir, "generic.dff", "", "No entry named generic.dff in "},
             {loose, "-", "hud.txd", ""},
             {loose, "HUD", "hud.txd", ""},
             {loose, "hud.txd", "hud.txd", ""},
         }) {
        if (*c.found) {
            EXPECT_EQ(entryNamed(c.chosen, c.name).name, c.found) << c.name;
        } else {
            try {
                entryNamed(c.chosen, c.name);
                ADD_FAILURE() << c.name << " was taken";
            } catch (const Error& error) {
                EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            }
        }
    }
}

} // namespace
} // namespace tr
