/*
 * Checks the walk over a texture dictionary: which rows it yields, where it steps next and how it
 * ends on faulty bytes. Sample records are built in memory, some with single words patched or the
 * tail cut off, and then listed through ReadDictionary into a record table, through
 * readDictionaryTextures into a vector, or through listDictionaryTextures with a callback. A fault
 * of the dictionary itself throws and keeps the rows already delivered, while a fault inside one
 * record yields a row marked damaged. The walks over a file and over memory must agree, and the
 * one in memory must not touch palettes or pixels.
 */
#include "case_names.h"
#include "formats/texture_dictionary.h"

#include "fixture_files.h"
#include "formats/archive_directory.h"
#include "io/error.h"
#include "io/mapped_file.h"
#include "sample_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tr {
namespace {

using sample::Bytes;
using testing::writeScratch;

// One byte a pixel, as an 8-bit record needs; the 16-bit and 32-bit helpers below fill two and
// four bytes a pixel. The values do not matter to the listing.
Bytes indices(int w, int h) { return Bytes(size_t(w) * size_t(h), 3); }
Bytes rec8(const std::string& name, int w, int h, const std::string& mask = "")
{
    return sample::paletted8Record(name, mask, w, h, {}, indices(w, h));
}
Bytes rec16(const std::string& name, int w, int h) { return sample::colour16Record(name, "", w, h, Bytes(size_t(w * h * 2), 1)); }
Bytes rec32(const std::string& name, int w, int h) { return sample::colour32Record(name, "", w, h, Bytes(size_t(w * h * 4), 2)); }
// The top level is fixed at 16x16, so five levels reach 1x1.
Bytes recMip(const std::string& name, int levels) { return sample::mipmapped8Record(name, "", 16, 16, levels, {}); }

// A loose dictionary file of the given records.
std::filesystem::path looseFile(const std::vector<Bytes>& records, const std::string& name = "t.txd")
{
    return writeScratch(name, sample::dictionary(records));
}

// A loose file is a single dictionary that begins at byte 0, takes position 1 and is given no
// entry size (-1).
std::vector<TextureEntry> listLoose(const std::filesystem::path& file)
{
    return readDictionaryTextures(file, 0, 1, -1);
}

TEST(TextureDictionary, ReadsEachRecognisedKind)
{
    struct Case {
        Bytes record;
        const char* type;
        int bits;
        bool paletted;
        int32_t size;
        // Counts from the record's first byte through its last pixel. For the 8-bit case that is
        // 112 of header, 1024 of palette, 4 of size word and 16384 of pixels, 17524 in all; the
        // 32-bit case has no palette and comes to 16500.
        int32_t sizeBytes;
        // The position lies right behind the header, so it is the palette of an 8-bit record and
        // the size word of the others, not the first pixel. That is why it is 112 for all three
        // kinds.
        int32_t imageOffset; // from the record's first byte
    };
    // 32-bit 64x64: Size 16384, SizeBytes 16500, ImagePos f + 112;
    // 8-bit 128x128: Size 16384, SizeBytes 17524.
    const std::vector<Case> cases = {
        {rec32("c32", 64, 64), "32bit", 32, false, 16384, 16500, 112},
        {rec8("c8", 128, 128), "8bit paletted", 8, true, 16384, 17524, 112},
        {rec16("c16", 8, 4), "16bit", 16, false, 64, 180, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The second record is there to show where the walk steps to; a wrong size for the first
        // would lose it.
        const auto rows = listLoose(looseFile({c.record, rec32("after", 2, 2)}));
        ASSERT_EQ(rows.size(), 2u);
        const TextureEntry& t = rows[0];
        EXPECT_EQ(t.pos, 1);
        EXPECT_EQ(t.dirId, 1);
        EXPECT_EQ(t.fpos, 28); // first record of a loose dictionary
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.bits, c.bits);
        EXPECT_EQ(t.paletted, c.paletted);
        EXPECT_EQ(t.size, c.size);
        EXPECT_EQ(t.sizeBytes, c.sizeBytes);
        EXPECT_EQ(t.imagePos, 28 + c.imageOffset);
        EXPECT_TRUE(t.recognised());
        // The next record starts behind the pixels and the closing chunk header.
        EXPECT_EQ(rows[1].fpos, 28 + c.sizeBytes + 12);
        EXPECT_EQ(rows[1].pos, 2);
        EXPECT_EQ(rows[1].name, "after");
    }
}

TEST(TextureDictionary, ArchiveEntryPositionsAreAbsolute)
{
    const Bytes txd = sample::dictionary({rec32("wall", 64, 64), rec8("floor", 128, 128)});
    const auto dirFile = testing::scratchDir() / "gta3.dir";
    // The 5000 bytes in front take three sectors of 2048, so the dictionary starts at byte 6144
    // and no position can be right by being counted from its own start.
    sample::writeArchive(dirFile, {{"first.dff", Bytes(5000, 1)}, {"generic.txd", txd}});
    const auto entries = readDirectoryEntries(dirFile);
    ASSERT_EQ(entries.size(), 2u);
    const int32_t f = entries[1].fpos;
    EXPECT_EQ(f, 3 * 2048);

    RecordTable table = makeTextureTable();
    ReadDictionary(dataFileFor(dirFile), entries[1], table);
    ASSERT_EQ(table.count(), 2);
    const TextureEntry wall = textureEntryAt(table, 0);
    // dirId is the entry's place in the archive, here the second, which ties a texture row to its
    // directory row.
    EXPECT_EQ(wall.dirId, 2);
    EXPECT_EQ(wall.fpos, f + 28);
    EXPECT_EQ(wall.imagePos, f + 140);
    EXPECT_EQ(wall.size, 16384);
    EXPECT_EQ(wall.sizeBytes, 16500);
    EXPECT_EQ(wall.dimensions, "64x64");
    EXPECT_EQ(wall.width, 64);
    EXPECT_EQ(wall.height, 64);
    const TextureEntry floor = textureEntryAt(table, 1);
    // 16512 is the first record's 16500 bytes and the 12-byte chunk header that closes it.
    EXPECT_EQ(floor.fpos, f + 28 + 16512);
    EXPECT_EQ(floor.imagePos, floor.fpos + 112);
    EXPECT_EQ(floor.sizeBytes, 17524);
}

TEST(TextureDictionary, NamesFillTheirFieldsAndAreReadSeparately)
{
    // At 32 characters both names fill their fields and leave no room for a NUL. A reader that
    // looked for one would run from the name into the mask and from the mask into the bytes
    // behind.
    const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345";
    const std::string mask32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ6789!_";
    const auto rows = listLoose(looseFile({rec8(name32, 2, 2, mask32), rec8("short", 2, 2, "m")}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, name32);
    EXPECT_EQ(rows[0].desc, mask32);
    EXPECT_EQ(rows[1].name, "short");
    EXPECT_EQ(rows[1].desc, "m");
}

TEST(TextureDictionary, CountOfZeroOrLessListsNothing)
{
    // The record is still in the file, so the count alone decides that nothing is listed, and a
    // negative one is no error.
    for (int32_t count : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        EXPECT_TRUE(listLoose(writeScratch("c.txd", sample::dictionaryWithCount({rec32("x", 2, 2)}, count))).empty());
    }
}

TEST(TextureDictionary, MipmappedRecordIsListedWithItsLevelsAndSteppedOver)
{
    const Bytes mip = recMip("tree", 5); // 16x16 down to 1x1
    // The classic records on both sides show that the walk enters and leaves the mipmapped one at
    // the right bytes.
    const auto file = looseFile({rec8("a", 4, 4), mip, rec32("b", 2, 2)});
    RecordTable table = makeTextureTable();
    ReadDictionary(file, readDirectoryEntries(file)[0], table);
    ASSERT_EQ(table.count(), 3);
    // Bits and Paletted belong to the classic kinds alone.
    for (const char* empty : {"Paletted", "Bits", "Problem"})
        EXPECT_TRUE(table.isNull(1, table.fieldIndex(empty))) << empty;
    const TextureEntry tree = textureEntryAt(table, 1);
    // Not recognised means not one of the three classic kinds; such a row can still be shown, and
    // its type, format and levels are filled in.
    EXPECT_FALSE(tree.recognised());
    EXPECT_TRUE(tree.shown());
    EXPECT_EQ(tree.name, "tree");
    EXPECT_EQ(tree.type, "8bit paletted, 5 levels");
    EXPECT_EQ(tree.format, "PAL8");
    EXPECT_EQ(tree.levels, 5);
    // Counts the pixels of the top level alone, 256 bytes, whereas sizeBytes below spans all five
    // levels.
    EXPECT_EQ(tree.size, 16 * 16);
    EXPECT_EQ(tree.imagePos, tree.fpos + 112);
    EXPECT_EQ(tree.sizeBytes, int32_t(mip.size()) - 12) << "the whole record but its extension chunk";
    EXPECT_EQ(tree.dimensions, "16x16");
    const TextureEntry b = textureEntryAt(table, 2);
    EXPECT_EQ(b.name, "b");
    EXPECT_EQ(b.fpos, tree.fpos + int32_t(mip.size()));
    EXPECT_EQ(b.type, "32bit");
}

// Takes the bytes by value, so the shared sample records stay as they are while one word of the
// copy is overwritten.
Bytes withU32(Bytes bytes, size_t at, uint32_t value)
{
    putU32(&bytes[at], value);
    return bytes;
}

// Drops the tail and leaves every size word and the count in place, so they promise more than is
// there.
Bytes cutTo(Bytes bytes, size_t length)
{
    bytes.resize(length);
    return bytes;
}

// Broken dictionaries end the listing with an error naming the dictionary;
// the rows before the fault stay in the table.
struct BrokenCase {
    const char* what;
    Bytes txd;
    // Rows delivered before the error.
    int rowsKept;
    const char* message; // a part of the error text
};

// GoogleTest finds this by its name and argument types; without it a failing case would be printed
// as a dump of its bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

class BrokenDictionary : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDictionary, EndsWithAClearErrorAndKeepsEarlierRows)
{
    // The file's name matters, as the error text must contain it.
    const auto file = writeScratch("broken.txd", GetParam().txd);
    // Declared outside the try block so that the rows added before the throw can still be counted
    // after it.
    RecordTable table = makeTextureTable();
    try {
        ReadDictionary(file, readDirectoryEntries(file)[0], table);
        FAIL() << "no error";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Texture dictionary broken.txd"), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
    }
    EXPECT_EQ(table.count(), GetParam().rowsKept);
}

// The walk over bytes in memory meets the same faults at the same record.
TEST_P(BrokenDictionary, WalkInMemoryEndsAlike)
{
    const auto file = writeScratch("broken.txd", GetParam().txd);
    const ResourceEntry entry = readDirectoryEntries(file)[0];
    const Bytes bytes = readWholeFile(file);
    std::vector<TextureEntry> rows;
    try {
        // Takes position, size and name from the same directory entry as the file test, so only
        // the source of the bytes differs.
        listDictionaryTextures(std::span<const uint8_t>(bytes), entry.fpos, entry.pos, entry.size, entry.name,
                               [&](const TextureEntry& t) { rows.push_back(t); });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    EXPECT_EQ(int(rows.size()), GetParam().rowsKept);
}

const Bytes good = rec32("good", 2, 2);          // 112 + 4 + 16 + 12 bytes
// 28 bytes of dictionary head and the 144 of the good record make 172. The cases below patch at +4
// for the record's chunk size and at +112 for the size word, which follows the header directly in
// a record without a palette.
const size_t secondRecord = 28 + 144;            // where a second record starts

// A count of five over two records lists both and fails looking for the third. 20 bytes end before
// the head does, while 28 zero bytes are long enough for it, so there the fault found is the chunk
// type.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenDictionary,
    ::testing::Values(
        BrokenCase{"count beyond the records", sample::dictionaryWithCount({good, good}, 5), 2, "claims 5 textures"},
        BrokenCase{"too short for a count", Bytes(20, 0), 0, "too short"},
        BrokenCase{"zero bytes where the chunk types belong", Bytes(28, 0), 0, "is no texture dictionary"},
        BrokenCase{"a struct chunk where the dictionary chunk belongs",
                   withU32(sample::dictionary({good}), 0, 0x01), 0, "is no texture dictionary"}),
    tr::testing_support::NameFromWhat());

// A record whose own sizes do not add up is listed as damaged, with the
// reason, and the walk goes on behind it where its end can be told.
struct DamagedCase {
    const char* what;
    Bytes txd;
    // The full list, so it also tells whether the walk went on behind the damaged record.
    std::vector<std::string> rows; // names in dictionary order
    const char* problem;           // a part of the damaged row's reason
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedRecordInDictionary : public ::testing::TestWithParam<DamagedCase> {};

// Unlike a broken dictionary, this must not throw: ReadDictionary is called with no try block
// around it.
TEST_P(DamagedRecordInDictionary, IsListedWithItsReason)
{
    const auto file = writeScratch("damaged.txd", GetParam().txd);
    RecordTable table = makeTextureTable();
    ReadDictionary(file, readDirectoryEntries(file)[0], table);
    std::vector<std::string> names;
    for (int row = 0; row < table.count(); ++row)
        names.push_back(textureEntryAt(table, row).name);
    EXPECT_EQ(names, GetParam().rows);
    // Each case puts a good record first, so the damaged one is row 1.
    const TextureEntry damaged = textureEntryAt(table, 1);
    EXPECT_EQ(damaged.type, "damaged");
    EXPECT_NE(damaged.problem.find(GetParam().problem), std::string::npos) << damaged.problem;
    // A damaged record has no extent that can be relied on, so its size is given as 0.
    EXPECT_EQ(damaged.sizeBytes, 0);
}

// The cut at +500 falls inside the 1024-byte palette that runs from +112 to +1136, so the size
// word behind it would begin past the end. In the last case the size word says 24 where the 2x2
// picture has 16 bytes; following it would miss the third record, which must still be listed. The
// same holds for the two mipmapped cases, where the chunk size is the wrong word.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedRecordInDictionary,
    ::testing::Values(
        DamagedCase{"pixel size beyond the file",
                    withU32(sample::dictionary({good, rec32("huge", 2, 2)}), secondRecord + 112, 0x7fffffff),
                    {"good", "huge"}, "holds 2147483647 bytes, more than the dictionary has left"},
        DamagedCase{"palette cut off", cutTo(sample::dictionary({good, rec8("pal", 2, 2)}), secondRecord + 500),
                    {"good", "pal"}, "begins past the end of the dictionary"},
        DamagedCase{"mipmapped record with a chunk too short",
                    withU32(sample::dictionary({good, recMip("mip", 2), good}), secondRecord + 4, 20),
                    {"good", "mip", "good"}, "chunk size (20 bytes) does not fit the dictionary"},
        DamagedCase{"mipmapped record with a chunk past the end",
                    withU32(sample::dictionary({good, recMip("mip", 2), good}), secondRecord + 4, 0xfffffff0),
                    {"good", "mip", "good"}, "does not fit the dictionary"},
        DamagedCase{"classic record whose size word reaches past its sound chunk",
                    withU32(sample::dictionary({good, rec32("long", 2, 2), good}), secondRecord + 112, 24),
                    {"good", "long", "good"}, "its size word (24 bytes) reaches past the end of its chunk"}),
    tr::testing_support::NameFromWhat());

// Tools that leave a classic record's chunk header unset (zero) still list:
// such a record is stepped over by its size word, even one that disagrees
// with the (meaningless) chunk size.
TEST(TextureDictionary, ClassicRecordsWithoutChunkHeaderStepBySizeWord)
{
    Bytes txd = sample::dictionary({rec32("one", 2, 2), rec16("two", 3, 1), rec32("three", 1, 1)});
    // Clears the headers of the first two records, at bytes 28 and 172; the third keeps its own,
    // so both forms occur in one dictionary.
    for (const size_t at : {size_t(28), secondRecord})
        for (int k = 0; k < 8; ++k)
            txd[at + size_t(k)] = 0; // chunk type and size
    std::vector<std::string> names;
    listDictionaryTextures(std::span<const uint8_t>(txd), 0, 1, int64_t(txd.size()), "t.txd",
                           [&](const TextureEntry& t) { names.push_back(t.name + " " + t.problem); });
    // Name and problem are joined by a space, so a bare space at the end means that no problem was
    // reported.
    EXPECT_EQ(names, (std::vector<std::string>{"one ", "two ", "three "}));
}

TEST(TextureDictionary, EntrySizeBoundsTheDictionary)
{
    // The count claims a third texture; the bytes behind the entry (the next
    // archive entry, here another dictionary) must not be taken for it.
    const Bytes first = sample::dictionaryWithCount({rec32("a", 2, 2), rec32("b", 2, 2)}, 3);
    // A sound dictionary directly behind the first, so that a walk ignoring the entry's size would
    // have real record bytes to run into.
    const Bytes second = sample::dictionary({rec32("c", 2, 2)});
    Bytes joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    const auto file = writeScratch("joined.img", joined);
    // The size passed is that of the first dictionary alone, so the third texture it claims has no
    // bytes left and the call throws.
    EXPECT_THROW(readDictionaryTextures(file, 0, 1, int64_t(first.size())), Error);

    const auto dirFile = testing::scratchDir() / "gta3.dir";
    sample::writeArchive(dirFile, {{"first.txd", first}, {"second.txd", second}});
    const auto entries = readDirectoryEntries(dirFile);
    RecordTable table = makeTextureTable();
    EXPECT_THROW(ReadDictionary(dataFileFor(dirFile), entries[0], table), Error);
    // Inside the archive the third header falls on the entry's zero padding,
    // which opens no texture chunk.
    EXPECT_EQ(table.count(), 2);
}

TEST(TextureDictionary, DictionaryOutsideTheDataFileIsRefused)
{
    const auto file = looseFile({rec32("a", 2, 2)});
    // One start lies before the file and one far behind the end of this small file; both are
    // refused before a row is added.
    for (int32_t fpos : {-2048, 1 << 20}) {
        SCOPED_TRACE(fpos);
        RecordTable table = makeTextureTable();
        EXPECT_THROW(ReadDictionary(file, ResourceEntry{4, "far.txd", 2048, fpos, "txd"}, table), Error);
        EXPECT_TRUE(table.isEmpty());
    }
}

TEST(TextureDictionary, MissingDataFileRaisesTheFileLayerMessage)
{
    const auto path = testing::scratchDir() / "absent.img";
    RecordTable table = makeTextureTable();
    try {
        ReadDictionary(path, ResourceEntry{1, "a.txd", 2048, 0, "txd"}, table);
        FAIL() << "no error";
    } catch (const CannotOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path.string());
    }
}

TEST(TextureEntryTable, RowsRoundTripWithEmptyFieldsKeptEmpty)
{
    RecordTable table = makeTextureTable();
    TextureEntry known;
    known.pos = 2;
    known.dirId = 7;
    known.name = "wall";
    known.desc = "wallm";
    known.size = 64;
    known.type = "8bit paletted";
    known.dimensions = "8x8";
    known.imagePos = 1000;
    known.paletted = false; // an explicit false must come back as false, not empty
    known.width = 8;
    known.height = 8;
    known.bits = 8;
    known.sizeBytes = 1204;
    known.fpos = 888;
    // Leaves size, type, image position, bits and paletted unset, as for a texture whose kind is
    // not known.
    TextureEntry unknown;
    unknown.pos = 3;
    unknown.name = "tree";
    unknown.dimensions = "16x16";
    unknown.sizeBytes = 100;
    appendTextureEntry(table, known);
    appendTextureEntry(table, unknown);

    const TextureEntry a = textureEntryAt(table, 0);
    EXPECT_EQ(a.size, known.size);
    EXPECT_EQ(a.imagePos, known.imagePos);
    // Compared as an optional, because a plain truth test would only tell that a value is present,
    // not that it is false.
    EXPECT_EQ(a.paletted, std::optional<bool>(false));
    EXPECT_EQ(a.bits, known.bits);
    EXPECT_EQ(a.desc, "wallm");
    EXPECT_EQ(a.fpos, 888);
    const TextureEntry b = textureEntryAt(table, 1);
    // Each of these is an optional, so the test is whether a value is there; a stored 0 or false
    // would fail it.
    EXPECT_FALSE(b.size || b.imagePos || b.paletted || b.bits);
    // An empty type string is kept as a null field, not as an empty text.
    EXPECT_TRUE(table.isNull(1, table.fieldIndex("Type")));

    // Pins the order of the columns as well as their names, so a field inserted in between fails
    // here.
    const std::vector<std::string> order = {"Pos", "DirID", "Name", "Desc", "Size", "Type", "Dimensions",
                                            "ImagePos", "Paletted", "Width", "Height", "Bits", "SizeBytes", "FPos", "Levels", "Format", "Problem"};
    ASSERT_EQ(table.fields().size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(table.fields()[i].name, order[i]);
}

} // namespace
} // namespace tr

namespace tr {
namespace {

// Flattens the rows into the text of every field, in table order, so that two walks can be
// compared as a whole without naming the fields one by one.
std::vector<std::string> rowTexts(const std::vector<TextureEntry>& rows)
{
    RecordTable table = makeTextureTable();
    for (const TextureEntry& t : rows)
        appendTextureEntry(table, t);
    std::vector<std::string> texts;
    for (int row = 0; row < table.count(); ++row)
        for (int field = 0; field < table.fieldCount(); ++field)
            texts.push_back(table.displayText(row, field));
    return texts;
}

// The same walk as walkBytes below with the same arguments, but reading through a File; only the
// source differs.
std::vector<TextureEntry> walkFile(const std::filesystem::path& file)
{
    File data(file, File::Mode::Read);
    std::vector<TextureEntry> rows;
    listDictionaryTextures(data, 0, 1, -1, "t.txd", [&](const TextureEntry& t) { rows.push_back(t); });
    return rows;
}

std::vector<TextureEntry> walkBytes(std::span<const uint8_t> bytes)
{
    std::vector<TextureEntry> rows;
    listDictionaryTextures(bytes, 0, 1, -1, "t.txd", [&](const TextureEntry& t) { rows.push_back(t); });
    return rows;
}

TEST(TextureDictionary, WalkInMemoryGivesTheSameRows)
{
    // One record of each kind, the mipmapped one not last, so every way of stepping on is taken in
    // both walks.
    const auto file = looseFile({rec8("a", 64, 32, "am"), rec16("b", 16, 16), recMip("m", 4), rec32("c", 8, 128)});
    const std::vector<TextureEntry> fromFile = walkFile(file);
    ASSERT_EQ(fromFile.size(), 4u);
    // The mapping is a temporary that lives to the end of this statement, which is long enough
    // since the rows are turned into strings within it.
    EXPECT_EQ(rowTexts(walkBytes(MappedFile(file).bytes())), rowTexts(fromFile));
}

#ifndef _WIN32
// Every page that lies wholly inside a palette or a block of pixels is made
// unreadable: the walk in memory lists the dictionary all the same, so it
// touched none of them.
TEST(TextureDictionary, WalkInMemoryTouchesNoPaletteOrPixel)
{
    // The pictures are large so that nearly all the bytes are palette or pixels and whole pages
    // fit inside them.
    const Bytes txd = sample::dictionary({rec32("a", 256, 256), rec8("b", 512, 512), rec16("c", 256, 256), rec32("d", 64, 64)});
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, because protection works by the page.
    const size_t length = (txd.size() + page - 1) / page * page;
    void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* base = static_cast<uint8_t*>(memory);
    // The copy has to come before any page is closed, as writing to a closed page would fault.
    std::memcpy(base, txd.data(), txd.size());
    size_t hidden = 0;
    // Rounds the start up and the end down, so a page shared with a header or a size word stays
    // readable. With pages of 4096 bytes, the first record's pixels at 144 to 262288 close bytes
    // 4096 to 262144. A range that holds no whole page closes nothing.
    auto hide = [&](size_t begin, size_t end) {
        const size_t first = (begin + page - 1) / page * page;
        const size_t last = end / page * page;
        if (first < last) {
            ASSERT_EQ(mprotect(base + first, last - first, PROT_NONE), 0);
            hidden += last - first;
        }
    };
    // A first walk over the ordinary copy supplies the positions, so no page is closed while they
    // are still being looked up.
    for (const TextureEntry& t : walkBytes(std::span<const uint8_t>(txd))) {
        const size_t header = size_t(t.fpos) + TextureHeader::Size;
        // Without a palette the size word follows the header at once, which makes the first range
        // empty.
        const size_t sizeWord = header + (*t.paletted ? PaletteSize : 0);
        hide(header, sizeWord);
        // The four kinds of bytes a record has are kept apart here: header and size word stay open
        // since the walk needs them to step on.
        hide(sizeWord + SizeWordSize, sizeWord + SizeWordSize + size_t(*t.size));
    }
    // Guards the test itself: if few pages had been closed, the walk below would prove nothing.
    EXPECT_GT(hidden, txd.size() * 9 / 10);
    // Reading a closed page ends the process with a fault, so merely returning from this call is
    // the main result; the comparison then shows that the rows are right as well.
    const std::vector<TextureEntry> rows = walkBytes(std::span<const uint8_t>(base, txd.size()));
    EXPECT_EQ(rowTexts(rows), rowTexts(walkBytes(std::span<const uint8_t>(txd))));
    munmap(memory, length);
}
#endif

} // namespace
} // namespace tr
