/*
 * Tests how archive directories, loose dictionaries and version-2 archives become lists of
 * entries, and how a chosen file or entry name is resolved. Inputs are built in memory with the
 * sample-game helpers, written to a scratch folder and read back through readDirectoryEntries,
 * which yields plain entries, or ReadDirectory, which adds rows to a RecordTable. Archives store
 * positions and sizes in sectors of 2048 bytes, while the entries give bytes, so expected figures
 * are the stored ones times 2048. Damaged input must raise its own error and leave the table
 * without rows.
 */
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
using sample::versionTwoRow;
using testing::scratchDir;
using testing::writeScratch;

// Joins the parts in the order given with nothing between them, so that a head and its rows end up
// adjacent, as the reader expects them.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A directory cut to `bytes` bytes and the number of entries it must yield. An entry takes 32
// bytes: 100 bytes hold three and a rest of 4 that is dropped, and 31 bytes hold none.
struct LengthCase {
    size_t bytes;
    size_t rows;
};

class DirectoryLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DirectoryLength, CountsWholeEntriesOnly)
{
    Bytes dir;
    // Whole entries are added until the wanted size is reached or passed, and the resize below
    // cuts the last one short: for 100 bytes, four entries make 128 and 28 bytes go again.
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
    // Fills the 24-byte name field to its last byte, so no zero ends the name; the reader has to
    // stop at the end of the field instead of running into the next entry.
    const std::string name24 = "abcdefghijklmnopqrst.txd";
    ASSERT_EQ(name24.size(), 24u);
    const auto path = writeScratch("gta3.dir", concat({directoryEntry(3, 5, "GENERIC.TXD"),
                                                       directoryEntry(0, 0, name24),
                                                       directoryEntry(7, 1, "a.b.c"),
                                                       directoryEntry(8, 2, "readme"),
                                                       directoryEntry(9, 1, "ends.")}));
    const auto rows = readDirectoryEntries(path);
    ASSERT_EQ(rows.size(), 5u);
    // Positions count from 1 in directory order, while the vector is indexed from 0.
    EXPECT_EQ(rows[0].pos, 1);
    EXPECT_EQ(rows[0].name, "GENERIC.TXD");
    // The extension comes out in lower case and without its dot; the name keeps its letter case.
    EXPECT_EQ(rows[0].ext, "txd");
    // Sector 3 begins at 3 * 2048 = 6144, and 5 sectors are 10240 bytes.
    EXPECT_EQ(rows[0].fpos, 6144);
    EXPECT_EQ(rows[0].size, 10240);
    EXPECT_EQ(rows[1].name, name24);
    EXPECT_EQ(rows[1].ext, "txd");
    EXPECT_EQ(rows[1].size, 0);
    // The extension is what follows the last dot. A name without a dot and one that ends in a dot
    // both give an empty one.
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
    // 0x200000 * 2048 is 2^32, which 32 bits would turn into 0, so the size needs 64-bit
    // arithmetic as much as the position does.
    EXPECT_EQ(rows[0].size, int64_t(1) << 32);
}

TEST(ArchiveDirectory, LooseDictionaryIsOneEntrySpanningTheFile)
{
    // 12345 is no multiple of 2048: the size of a loose dictionary is the file's own length, not
    // rounded to sectors.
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
    // The empty extension becomes a null field in the table, not an empty text. String and NewPos
    // get no value from reading a directory.
    for (const char* empty : {"Ext", "String", "NewPos"})
        EXPECT_TRUE(table.isNull(0, table.fieldIndex(empty))) << empty;
}

TEST(ArchiveDirectory, TableRowsMatchTheEntriesAndAppendToWhatIsThere)
{
    const auto path = writeScratch("m.dir", concat({directoryEntry(1, 2, "b.txd"), directoryEntry(4, 1, "noext")}));
    RecordTable table = makeDirectoryTable();
    // A row that is there before the read. It must stay row 0, and the rows read after it start at
    // position 1 again, whatever its own position 9 says.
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
    // Name, String and Ext carry a width, the other four columns have 0. Comparing by index makes
    // swapped columns fail as well as missing ones.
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
    // Reached only after the exception, since FAIL returns from the test: a file that cannot be
    // opened must not leave rows behind.
    EXPECT_TRUE(table.isEmpty());
}

// A chosen file name with the kind and the data file expected for it; both names are relative to
// the scratch folder.
struct KindCase {
    const char* chosen;
    ResourceKind kind;
    const char* dataFile;
};

class ChosenPath : public ::testing::TestWithParam<KindCase> {};

// Writes no files itself, so the answers have to follow from the chosen path alone.
TEST_P(ChosenPath, DecidesKindAndDataFile)
{
    const auto dir = scratchDir();
    const auto chosen = dir / GetParam().chosen;
    EXPECT_EQ(resourceKindOf(chosen), GetParam().kind);
    EXPECT_EQ(dataFileFor(chosen), dir / GetParam().dataFile);
}

// The letter case of .txd does not matter, and a loose dictionary is its own data file. The other
// names here count as archives: odd.bin has its extension replaced by .img, noext has it added,
// and a chosen .img stays as it is, letter case included.
INSTANTIATE_TEST_SUITE_P(Paths, ChosenPath,
                         ::testing::Values(KindCase{"maps.dir", ResourceKind::Archive, "maps.img"},
                                           KindCase{"GTA3.TXD", ResourceKind::LooseDictionary, "GTA3.TXD"},
                                           KindCase{"hud.Txd", ResourceKind::LooseDictionary, "hud.Txd"},
                                           KindCase{"odd.bin", ResourceKind::Archive, "odd.img"},
                                           KindCase{"noext", ResourceKind::Archive, "noext.img"},
                                           KindCase{"gta3.img", ResourceKind::Archive, "gta3.img"},
                                           KindCase{"GTA3.IMG", ResourceKind::Archive, "GTA3.IMG"}));

TEST(ArchiveDirectory, DataFileIsFoundRegardlessOfLetterCase)
{
    const auto dir = scratchDir();
    writeWholeFile(dir / "GTA3.DIR", Bytes{});
    writeWholeFile(dir / "GTA3.IMG", Bytes{});
    // Swapping the extension alone would give GTA3.img. Where the file system tells letter case
    // apart, no file has that exact name, so GTA3.IMG has to be found among the folder's files.
    EXPECT_EQ(dataFileFor(dir / "GTA3.DIR"), dir / "GTA3.IMG");

    // The exact name wins when it exists; a folder of that name is no data file.
    writeWholeFile(dir / "x.dir", Bytes{});
    writeWholeFile(dir / "x.img", Bytes{});
    writeWholeFile(dir / "X.IMG", Bytes{});
    EXPECT_EQ(dataFileFor(dir / "x.dir"), dir / "x.img");
    std::filesystem::create_directories(dir / "Y.IMG");
    // Y.IMG is a folder and is passed over, so the plain swapped name comes back although no such
    // file exists.
    EXPECT_EQ(dataFileFor(dir / "y.dir"), dir / "y.img");
}

// The head of a version-2 archive: magic and count.
Bytes versionTwoHead(uint32_t count)
{
    // Four letters of magic, then four bytes that the count overwrites. The rows follow from byte
    // 8.
    Bytes head = {'V', 'E', 'R', '2', 0, 0, 0, 0};
    putU32(head.data() + 4, count);
    return head;
}

// Fills with zeros up to `size`, to give an archive the length its entries need. A smaller size
// would cut bytes off, so callers pass one that lies beyond the rows.
Bytes padTo(Bytes bytes, size_t size)
{
    bytes.resize(size, 0);
    return bytes;
}

TEST(VersionTwoArchive, ReadsEveryRowAsTheFirstVersionDoes)
{
    // The second size word is the size "in the archive": not 0 here, and
    // still the first one is the entry's size.
    const Bytes rows = concat({versionTwoHead(3), versionTwoRow(1, 2, 0, "GENERIC.TXD"),
                               versionTwoRow(3, 1, 7, "player.dff"), versionTwoRow(4, 0, 0, "noext")});
    // Four sectors are just enough: player.dff ends at 8192 (3 + 1 sectors), and the empty noext
    // begins at 8192, the very end of the file, which is still accepted.
    const auto path = writeScratch("gta3.img", padTo(rows, 4 * SectorSize));
    const auto entries = readDirectoryEntries(path);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].pos, 1);
    EXPECT_EQ(entries[0].name, "GENERIC.TXD");
    EXPECT_EQ(entries[0].ext, "txd");
    EXPECT_EQ(entries[0].fpos, 2048);
    EXPECT_EQ(entries[0].size, 4096);
    EXPECT_EQ(entries[1].fpos, 3 * 2048);
    // One sector, from the first size word; the 7 in the second one would have given 14336.
    EXPECT_EQ(entries[1].size, 2048);
    EXPECT_EQ(entries[2].pos, 3);
    EXPECT_EQ(entries[2].ext, "");
    EXPECT_EQ(entries[2].size, 0);

    RecordTable table = makeDirectoryTable();
    ReadDirectory(path, table);
    ASSERT_EQ(table.count(), 3);
    EXPECT_EQ(resourceEntryAt(table, 1).name, "player.dff");
    EXPECT_EQ(archiveVersionOf(path), 2);
}

TEST(VersionTwoArchive, TheGeneratorsRowsReadBack)
{
    // 3000 bytes take two sectors and 10 bytes take one. Head and rows need 8 + 2 * 32 = 72 bytes,
    // so they fit the first sector, the entries start at sectors 1 and 3, and the file is 4
    // sectors long.
    const Bytes img = sample::versionTwoArchive({{"a.txd", Bytes(3000, 1)}, {"b.dff", Bytes(10, 2)}});
    const auto entries = readDirectoryEntries(writeScratch("x.IMG", img));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fpos, SectorSize); // the rows take the first sector
    EXPECT_EQ(entries[0].size, 2 * SectorSize);
    EXPECT_EQ(entries[1].fpos, 3 * SectorSize);
    EXPECT_EQ(int64_t(img.size()), entries[1].fpos + entries[1].size);

    uint8_t row[VersionTwoRowSize];
    // A name as long as the field leaves no room for its terminating zero, so writing such a row
    // is refused.
    EXPECT_THROW(putVersionTwoRow(row, 1, 1, std::string(VersionTwoNameSize, 'n')), Error);
}

struct DamagedCase {
    // Becomes part of the test's name, so it has to be unique among the cases and made of letters,
    // digits or underscores.
    const char* what;
    Bytes bytes;
    const char* message; // behind "Damaged archive PATH: "
};

class DamagedVersionTwo : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedVersionTwo, IsRefusedNamingTheRow)
{
    const auto path = writeScratch("gta3.img", GetParam().bytes);
    RecordTable table = makeDirectoryTable();
    try {
        ReadDirectory(path, table);
        FAIL() << "no error";
    } catch (const DamagedArchiveError& e) {
        EXPECT_EQ(std::string(e.what()), "Damaged archive " + path.string() + ": " + GetParam().message);
    }
    // Holds as well where row 1 is sound and row 2 is the damaged one, so rows must not be left in
    // the table as they are read one by one.
    EXPECT_TRUE(table.isEmpty()) << "no row of a refused archive is listed";
    EXPECT_THROW(readDirectoryEntries(path), DamagedArchiveError);
}

// Rows start at byte 8 and take 32 bytes. With one row in 40 bytes, row 2 is missing; 4096 bytes
// hold 127 whole rows, so row 128 is the first one missing, which is reported before the
// zero-filled rows are judged. 70 rows end at 8 + 70 * 32 = 2248, behind the start of sector 1 at
// 2048. Sector 2 plus 3 sectors ends at 10240, beyond 6144. An empty entry at sector 9 is refused
// for its position alone. A 24-character name leaves no zero byte in its field.
INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedVersionTwo,
    ::testing::Values(
        DamagedCase{"CountCutShort", {'V', 'E', 'R', '2', 1, 0}, "its entry count is cut short"},
        DamagedCase{"CountPastTheFile", concat({versionTwoHead(3), versionTwoRow(1, 1, 0, "a.txd")}),
                    "row 2 of 3 lies past the end of the file (40 bytes)"},
        DamagedCase{"CountPastTheFileByAHugeCount", padTo(versionTwoHead(0xFFFFFFFF), 2 * SectorSize),
                    "row 128 of 4294967295 lies past the end of the file (4096 bytes)"},
        DamagedCase{"RowsRunIntoTheFirstEntrysData",
                    padTo(concat({versionTwoHead(70), versionTwoRow(3, 1, 0, "a.txd"), versionTwoRow(1, 1, 0, "b.txd")}),
                          4 * SectorSize),
                    "row 2 (b.txd) has its data at byte 2048, inside the archive's 70 rows"},
        DamagedCase{"EntryBeyondTheFile",
                    padTo(concat({versionTwoHead(2), versionTwoRow(1, 1, 0, "a.txd"), versionTwoRow(2, 3, 0, "b.txd")}),
                          3 * SectorSize),
                    "row 2 (b.txd) runs past the end of the file: bytes 4096 to 10240 of 6144"},
        DamagedCase{"EmptyEntryBeyondTheFile",
                    padTo(concat({versionTwoHead(1), versionTwoRow(9, 0, 0, "gone.txd")}), SectorSize),
                    "row 1 (gone.txd) runs past the end of the file: bytes 18432 to 18432 of 2048"},
        DamagedCase{"NameWithoutItsZeroByte",
                    padTo(concat({versionTwoHead(2), versionTwoRow(1, 1, 0, "a.txd"),
                                  versionTwoRow(2, 1, 0, "abcdefghijklmnopqrst.txd")}),
                          3 * SectorSize),
                    "row 2 has a name without its terminating zero byte"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.what); });

TEST(VersionTwoArchive, AFirstVersionDataFileNamesItsDirectory)
{
    const auto dir = scratchDir();
    const sample::Archive pair = sample::archive({{"a.txd", Bytes(100, 1)}});
    writeWholeFile(dir / "GTA3.DIR", pair.dir);
    writeWholeFile(dir / "GTA3.IMG", pair.img);
    writeWholeFile(dir / "lone.img", Bytes{});
    // GTA3.DIR exists and is named in its real letter case. There is no lone.dir, so the message
    // falls back on the plain lower-case extension.
    const std::pair<const char*, const char*> cases[] = {
        {"GTA3.IMG", "GTA3.IMG is the data file of an archive; open GTA3.DIR beside it"},
        {"lone.img", "lone.img is the data file of an archive; open lone.dir beside it"},
    };
    for (const auto& [chosen, message] : cases) {
        try {
            readDirectoryEntries(dir / chosen);
            // ADD_FAILURE does not leave the test, unlike FAIL, so the remaining case still runs.
            ADD_FAILURE() << chosen << ": no error";
        } catch (const DataFileChosenError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // Without the version-2 magic an .img counts as version 1, and so does a .DIR. A loose
    // dictionary is no archive and gives 0; this test writes no hud.txd, so the name is enough for
    // that.
    EXPECT_EQ(archiveVersionOf(dir / "GTA3.IMG"), 1);
    EXPECT_EQ(archiveVersionOf(dir / "GTA3.DIR"), 1);
    EXPECT_EQ(archiveVersionOf(dir / "hud.txd"), 0);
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
            // Position and size stay 0, as the names alone matter. generic and road have one .txd
            // among two entries, sky has two entries and no .txd, and fonts and a.b have a single
            // entry.
            const sample::Bytes e = directoryEntry(0, 0, name);
            bytes.insert(bytes.end(), e.begin(), e.end());
        }
        writeWholeFile(dir, bytes);
    }
    // An empty file is enough: the one entry of a loose dictionary takes nothing from its
    // contents.
    const auto loose = testing::writeScratch("hud.txd", {});
    struct Case {
        std::filesystem::path chosen;
        const char* name;
        const char* found;   // the entry, or empty when refused
        const char* refusal; // part of the message
    };
    // An extension that is given has to match, so generic.dff is refused although generic fits
    // other entries. In an archive "-" has no special meaning and is looked up like another name.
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
        // An empty `found` marks a case that must throw.
        if (*c.found) {
            EXPECT_EQ(entryNamed(c.chosen, c.name).name, c.found) << c.name;
        } else {
            try {
                entryNamed(c.chosen, c.name);
                ADD_FAILURE() << c.name << " was taken";
            } catch (const Error& error) {
                // Only the part before the path is expected, so the message is searched instead of
                // compared whole.
                EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            }
        }
    }
}

} // namespace
} // namespace tr
