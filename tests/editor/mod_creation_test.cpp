// "Create Mod" without a window: a mod made from textures of two archives
// and a loose dictionary holds exactly the package's entries, records and
// bytes (read back through the container, and each LH5 stream expanded by
// lhasa as well); failures name the item, leave no file and keep an old mod.
#include "container/lha_member.h"
#include "container/mod_package.h"
#include "editor/core/mod_creation.h"
#include "formats/texture_lookup.h"
#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"
#include "sample_game.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The container reader shares its code base with the writer, so an error made in both could pass
// unnoticed; this separate decoder checks the streams from outside. Where it is not installed, the
// first test skips that last part after its other checks have run.
const char* const Lhasa = "/usr/bin/lhasa";

// Gives the running test an empty folder named after it, below TR_TEST_TMP if that is set and
// below the system's temporary folder otherwise. What an earlier run left is removed first, since
// the tests count files and would trip over leftovers.
fs::path freshFolder()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    fs::path dir = (tmp ? fs::path(tmp) : fs::temp_directory_path() / "tr-mod-creation")
                   / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Counts the direct children of a folder, subfolders included, without descending. A temporary
// file left beside a mod therefore shows up as one too many.
size_t filesIn(const fs::path& folder) { return size_t(std::distance(fs::directory_iterator(folder), {})); }

// Textures big enough for LH5 to shrink them, of every kind.
Bytes texturesDictionary(const std::string& prefix, int seed)
{
    std::vector<sample::Rgba> palette;
    Bytes indices;
    sample::picture8(64, 64, prefix + "8", true, seed, palette, indices);
    // The three records differ in depth, 8, 32 and 16 bits, and the first test expects these
    // numbers back in the mod's file list. The prefix keeps texture names apart between
    // dictionaries, and the seed varies the pictures.
    return sample::dictionary({
        sample::paletted8Record(prefix + "wall", "", 64, 64, palette, indices),
        sample::colour32Record(prefix + "sky", prefix + "skym", 32, 32, sample::picture32(32, 32, "S", true, seed)),
        sample::colour16Record(prefix + "road", "", 32, 32, sample::picture16(32, 32, "R", seed)),
    });
}

struct Game {
    fs::path folder;
    fs::path firstDir, secondDir, loose;
};

// Builds two archives whose names differ only in case, in separate folders, and a dictionary lying
// loose in a third. The folder then has three children, which the first test's file count relies
// on.
Game makeGame(const fs::path& folder)
{
    Game g{folder, folder / "one" / "GTA3.DIR", folder / "two" / "gta3.dir", folder / "txd" / "MyTex.TXD"};
    fs::create_directories(g.firstDir.parent_path());
    fs::create_directories(g.secondDir.parent_path());
    fs::create_directories(g.loose.parent_path());
    // The model comes first so that the dictionary does not start at offset 0; a later test points
    // an item at offset 0 to hit bytes that are no texture record.
    sample::writeArchive(g.firstDir, {{"model.dff", Bytes(3000, 7)}, {"generic.txd", texturesDictionary("a_", 1)}});
    // Copied from a Windows install: the data file's name in capitals too.
    fs::rename(folder / "one" / "GTA3.img", folder / "one" / "GTA3.IMG");
    // Stored with capitals, while one item of the first test asks for "road.txd": the lookup has
    // to ignore case, and the record must carry the name as stored.
    sample::writeArchive(g.secondDir, {{"Road.TXD", texturesDictionary("b_", 2)}});
    writeWholeFile(g.loose, texturesDictionary("c_", 3));
    return g;
}

// Builds an item by the lookup itself, so its offset and size come from the files on disk. The
// item refers to the data file found, not to the .DIR that was chosen, and pos is set by the
// caller because it decides the entry's name in the mod.
ExportItem itemOf(const fs::path& chosen, const std::string& entry, const std::string& texture, int32_t pos)
{
    const TextureLocation where = locateTexture(chosen, entry, texture);
    ExportItem item = exportItemFor(where.dataFile, where.dictionary, where.texture);
    item.pos = pos;
    return item;
}

// Cuts the item's bytes straight out of its source, from FPos up to FPos plus Size, as the
// reference for what the mod must hold. Both optionals must be set and the range must lie within
// the file.
Bytes sourceBytes(const ExportItem& item)
{
    const Bytes whole = readWholeFile(item.imgNameDir);
    return Bytes(whole.begin() + *item.fpos, whole.begin() + *item.fpos + *item.size);
}

struct RawEntry {
    std::string name;
    EntryHeader header;
    Bytes data;
};

// The entries as they lie in the file, walked from the header on.
std::vector<RawEntry> rawEntries(const fs::path& mod)
{
    const Bytes f = readWholeFile(mod);
    std::vector<RawEntry> out;
    // Each entry is a header, its name and its data, so the next one starts after NameLength plus
    // CompressedSize more bytes. The lengths are taken as they stand, so the file has to be well
    // formed; a tail shorter than an entry header ends the walk.
    for (size_t at = ArchiveHeader::Size; at + EntryHeader::Size <= f.size();) {
        RawEntry e;
        e.header = ArchiveComponent::decodeEntryHeader(&f[at]);
        const size_t nameAt = at + EntryHeader::Size, dataAt = nameAt + size_t(e.header.NameLength);
        e.name.assign(f.begin() + long(nameAt), f.begin() + long(dataAt));
        e.data.assign(f.begin() + long(dataAt), f.begin() + long(dataAt) + e.header.CompressedSize);
        at = dataAt + size_t(e.header.CompressedSize);
        out.push_back(std::move(e));
    }
    return out;
}

TEST(CreateMod, TexturesOfTwoArchivesAndALooseDictionaryReadBackExactly)
{
    const fs::path folder = freshFolder();
    const Game game = makeGame(folder);
    // Numbers with gaps, as deleting items leaves them.
    const std::vector<ExportItem> items = {
        itemOf(game.firstDir, "generic.txd", "a_wall", 1), itemOf(game.secondDir, "road.txd", "b_sky", 2),
        itemOf(game.loose, "MyTex.TXD", "c_road", 4), itemOf(game.firstDir, "generic.txd", "a_road", 9),
        itemOf(game.secondDir, "Road.TXD", "b_wall", 10)};
    // The chosen file ends in .DIR, but the bytes lie in its partner, whose name must be given
    // with the capitals it has on disk.
    ASSERT_EQ(items[0].imgNameDir, (game.firstDir.parent_path() / "GTA3.IMG").string());

    const fs::path mod = folder / "out.GTA3_Mod";
    std::vector<std::pair<int, int>> progress;
    ArchiveComponent compress;
    createMod(compress, items, mod, [&](int done, int total) { progress.emplace_back(done, total); });
    // Progress is reported once before any item is done and once after each, so five items make
    // six calls.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(filesIn(folder), 4u) << "one, two, txd and the mod: no temporary file left";

    const std::vector<ModFileRecord> records = readModFileList(compress, mod);
    // The archive is recorded by its .dir name although the bytes came from the .IMG, with the
    // stem's case kept. For the loose dictionary the file name fills both fields. The entry names
    // follow pos and not the index: the third item has number 4 and becomes pos4.
    const std::vector<ModFileRecord> expected = {
        {"GTA3.dir", "generic.txd", "a_wall", "pos1", 8}, {"gta3.dir", "Road.TXD", "b_sky", "pos2", 32},
        {"MyTex.TXD", "MyTex.TXD", "c_road", "pos4", 16}, {"GTA3.dir", "generic.txd", "a_road", "pos9", 16},
        {"gta3.dir", "Road.TXD", "b_wall", "pos10", 8}};
    EXPECT_EQ(records, expected);
    for (size_t k = 0; k < items.size(); ++k)
        EXPECT_EQ(readModEntry(compress, mod, records[k].ArcName), sourceBytes(items[k])) << records[k].ArcName;

    const std::vector<RawEntry> entries = rawEntries(mod);
    std::vector<std::string> names;
    for (const RawEntry& e : entries)
        names.push_back(e.name);
    // The list leads and the checksums close the file, with the textures between them in item
    // order; pos10 comes after pos9, so the names are not sorted as text.
    EXPECT_EQ(names, (std::vector<std::string>{"filelist", "pos1", "pos2", "pos4", "pos9", "pos10", "checksums"}));
    // Four bytes and then 168 for each of the five records, 844 in all.
    EXPECT_EQ(entries[0].header.UncompressedSize, 4 + 168 * 5);

    // Each LH5 stream, taken out of its entry and wrapped as an LHA member,
    // is expanded by lhasa to the same bytes (its CRC check included).
    if (!fs::exists(Lhasa))
        GTEST_SKIP() << "lhasa not installed";
    int checked = 0;
    // Starts at 1 to pass over the file list, so entry k belongs to item k - 1. That mapping fits
    // entries 1 to 5; the closing checksums entry has no item and must drop out at the method test
    // below.
    for (size_t k = 1; k < entries.size(); ++k) {
        const RawEntry& e = entries[k];
        if (e.header.Method != methodLH5)
            continue;
        const Bytes original = sourceBytes(items[k - 1]);
        const fs::path member = folder / (e.name + ".lzh"), out = folder / (e.name + ".out");
        // The original goes in beside the compressed data because an LHA header states the length
        // and CRC of the expanded bytes.
        writeWholeFile(member, lha::level0Archive("-lh5-", e.name, e.data, original));
        // The p command prints the member to standard output and q silences the messages, so the
        // redirected file holds nothing but the expanded bytes. The quotes keep a path with spaces
        // in one piece.
        ASSERT_EQ(std::system((std::string(Lhasa) + " pq '" + member.string() + "' > '" + out.string() + "'").c_str()),
                  0)
            << e.name;
        EXPECT_TRUE(readWholeFile(out) == original) << e.name;
        ++checked;
    }
    // Without this count the loop could skip each entry as not LH5 and still pass.
    EXPECT_EQ(checked, 5) << "every texture here shrinks with LH5";
}

TEST(CreateMod, AFailingItemLeavesNoFileKeepsTheOldModAndIsNamed)
{
    const fs::path folder = freshFolder();
    const Game game = makeGame(folder);
    // The valid item that the failing ones are copied from, each with one thing spoilt, so that
    // the message can be tied to that one cause. It also stands first in each list below.
    const ExportItem good = itemOf(game.firstDir, "generic.txd", "a_sky", 1);
    ExportItem missing = good;
    missing.pos = 2;
    missing.imgNameDir = (folder / "gone.img").string();
    ExportItem tooLong = good;
    tooLong.pos = 3;
    tooLong.imageName = "late";
    const int64_t fileSize = int64_t(fs::file_size(good.imgNameDir));
    // The start lies inside the file but the end does not: 100 bytes remain where 300 are asked
    // for, so a check of FPos alone would let this through.
    tooLong.fpos = int32_t(fileSize - 100);
    tooLong.size = 300;
    // Nothing but pos is set, so several fields are missing at once; the expected message lists
    // them as absent and then complains of FPos first.
    ExportItem blank; // a blank line of a list file
    blank.pos = 4;
    ExportItem sizeZero = good;
    sizeZero.pos = 5;
    sizeZero.size = 0;
    ExportItem pipe = good; // a FIFO would block the read for good
    pipe.pos = 6;
    pipe.imgNameDir = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.imgNameDir.c_str(), 0600), 0);
    ExportItem nul = good; // a path the system would cut at the NUL
    nul.pos = 7;
    // The NUL is added as a counted string because a literal "\0" would append nothing. Passed on
    // as a C string, the path would end at the NUL and open the good file.
    nul.imgNameDir = good.imgNameDir + std::string(1, '\0') + "x";
    // Lines whose numbers fit the file but whose bytes are not the texture
    // they name: another texture, no record at all, a record cut or
    // overlong, one whose own size word lies.
    ExportItem renamed = good;
    renamed.pos = 8;
    renamed.imageName = "a_road";
    ExportItem noRecord = good; // the archive's first entry, a model
    noRecord.pos = 9;
    noRecord.fpos = 0;
    ExportItem shortSize = good;
    shortSize.pos = 10;
    // One byte short, so the header is intact and the mismatch shows only when the record's own
    // length is worked out and compared.
    shortSize.size = *good.size - 1;
    ExportItem headerOnly = good;
    headerOnly.pos = 11;
    headerOnly.size = 50;
    ExportItem lying = good;
    lying.pos = 12;
    lying.imgNameDir = (folder / "lying.img").string();
    Bytes lyingBytes = readWholeFile(good.imgNameDir);
    // Spoils a copy of the archive in place, so FPos and Size still fit. The value is 2147483647
    // in decimal, the figure the message must quote.
    putU32(lyingBytes.data() + *good.fpos + TextureHeader::Size, 0x7fffffff); // level 0's size word
    writeWholeFile(lying.imgNameDir, lyingBytes);
    const std::string at = std::to_string(*good.fpos);

    // An item paired with the whole text of its error, compared exactly, so a change of wording in
    // the messages has to be made here too.
    struct Case {
        ExportItem item;
        std::string message;
    };
    const std::vector<Case> cases = {
        {missing, "Item 2 (texture a_sky of generic.txd): Cannot open file " + missing.imgNameDir +
                      ". The mod was not written."},
        {tooLong, "Item 3 (texture late of generic.txd): " + good.imgNameDir + " holds " + std::to_string(fileSize) +
                      " bytes, too few for FPos " + std::to_string(fileSize - 100) +
                      " with Size 300. The mod was not written."},
        {blank, "Item 4 (no texture, no dictionary, no source, no FPos, no Size): FPos must be a byte offset, 0 or "
                "more. The mod was not written."},
        {sizeZero, "Item 5 (texture a_sky of generic.txd): Size must be a byte count above 0. The mod was not written."},
        {pipe, "Item 6 (texture a_sky of generic.txd): " + pipe.imgNameDir +
                   " is not a regular file. The mod was not written."},
        {nul, "Item 7 (texture a_sky of generic.txd): the source path holds a NUL byte. The mod was not written."},
        {renamed, "Item 8 (texture a_road of generic.txd): the bytes at FPos " + at +
                      " are the texture record of a_sky, not of a_road. The mod was not written."},
        {noRecord, "Item 9 (texture a_sky of generic.txd): the bytes at FPos 0 are no texture record. The mod was "
                   "not written."},
        {shortSize, "Item 10 (texture a_sky of generic.txd): the texture record at FPos " + at + " is " +
                        std::to_string(*good.size) + " bytes long, not Size " + std::to_string(*good.size - 1) +
                        ". The mod was not written."},
        {headerOnly, "Item 11 (texture a_sky of generic.txd): Size 50 is too small for a texture record (112 bytes "
                     "of header alone). The mod was not written."},
        {lying, "Item 12 (texture a_sky of generic.txd): the texture record at FPos " + at +
                    " is damaged: its mip level 0 holds 2147483647 bytes, more than the dictionary has left. The mod "
                    "was not written."},
    };
    // A folder of its own, because the pipe and the damaged archive lie in the parent and would
    // upset the count of what a failed run leaves.
    const fs::path out = folder / "out";
    fs::create_directories(out);
    const Bytes oldMod = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ArchiveComponent compress;
        try {
            createMod(compress, {good, c.item}, out / "new.GTA3_Mod");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(filesIn(out), 0u);

        // The second run aims at a mod that already exists: its bytes must survive, and a count of
        // one shows that no temporary file stayed beside it.
        writeWholeFile(out / "old.GTA3_Mod", oldMod);
        EXPECT_THROW(createMod(compress, {good, c.item}, out / "old.GTA3_Mod"), Error);
        EXPECT_EQ(readWholeFile(out / "old.GTA3_Mod"), oldMod);
        EXPECT_EQ(filesIn(out), 1u);
        // Empties the folder again, as the next case expects to find no file after its first run.
        fs::remove(out / "old.GTA3_Mod");
    }
}

TEST(CreateMod, RefusesToWriteOverOneOfItsSourceFiles)
{
    const fs::path folder = freshFolder();
    const Game game = makeGame(folder);
    const ExportItem item = itemOf(game.loose, "MyTex.TXD", "c_wall", 1);
    const Bytes before = readWholeFile(game.loose);
    ArchiveComponent compress;
    // The target is the very dictionary the item reads from. The call must throw, the bytes must
    // stay as they were, and nothing may be added to the folder.
    EXPECT_THROW(createMod(compress, {item}, game.loose), Error);
    EXPECT_EQ(readWholeFile(game.loose), before);
    EXPECT_EQ(filesIn(game.loose.parent_path()), 1u);
}

} // namespace
} // namespace tr

namespace tr {
namespace {

// Texture bytes of every sort a mod meets: empty, tiny, repetitive (LH5
// shrinks them), noise (it does not: the entry is stored), and large.
std::vector<Bytes> mixedTextures(int count)
{
    std::vector<Bytes> textures;
    uint32_t noise = 12345;
    for (int k = 0; k < count; ++k) {
        // Each fifth texture is large, the rest grow by 37 bytes a step and wrap at 3000. So k = 0
        // is empty, k = 1 has 37 bytes, k = 4 is large and repetitive, and k = 9 is large and
        // noise.
        Bytes bytes(size_t(k % 5 == 4 ? 70000 : (k * 37) % 3000));
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Unsigned arithmetic wraps by definition, and the start value is fixed, so each run
            // gets the same bytes.
            noise = noise * 1664525u + 1013904223u;
            // Noise takes the top byte, since the low bits of such a generator repeat after short
            // periods. The other textures hold each value for seven bytes running.
            bytes[i] = k % 3 == 0 ? uint8_t(noise >> 24) : uint8_t(i / 7 + k);
        }
        textures.push_back(std::move(bytes));
    }
    return textures;
}

// Items with a number and names but no source, FPos or Size: they suit writeModArchive, which is
// handed the bytes by a callback. Numbers start at 1 and names at 0, so item 40 is t39 of d39.txd.
std::vector<ExportItem> itemsFor(size_t count)
{
    std::vector<ExportItem> items(count);
    for (size_t k = 0; k < count; ++k) {
        items[k].pos = int32_t(k + 1);
        items[k].txdName = "d" + std::to_string(k) + ".txd";
        items[k].imageName = "t" + std::to_string(k);
    }
    return items;
}

// Coding the textures on several threads writes the file one thread
// writes, whatever the number of threads, and takes each item's bytes once,
// in item order.
TEST(CreateMod, CodingThreadsWriteTheSameFile)
{
    const fs::path folder = freshFolder();
    const std::vector<Bytes> textures = mixedTextures(61);
    const std::vector<ExportItem> items = itemsFor(textures.size());
    Bytes first;
    // One thread goes first, and its file becomes the reference for the other counts.
    for (const int threads : {1, 2, 3, 8}) {
        std::vector<int32_t> asked;
        ArchiveComponent compress;
        const fs::path mod = folder / ("t" + std::to_string(threads) + ".GTA3_Mod");
        writeModArchive(compress, items, mod, [&](const ExportItem& item) {
            // The list has no lock, so the test depends on these calls coming one at a time even
            // when the coding itself runs on several threads.
            asked.push_back(item.pos);
            return textures[size_t(item.pos - 1)];
        }, {}, threads);
        std::vector<int32_t> inOrder(items.size());
        std::iota(inOrder.begin(), inOrder.end(), 1);
        EXPECT_EQ(asked, inOrder) << threads << " threads";
        const Bytes written = readWholeFile(mod);
        if (first.empty())
            first = written;
        EXPECT_EQ(written, first) << threads << " threads";
    }
    // Reading back the one-thread file is enough, as the others were compared with it byte for
    // byte. The first texture is empty, so an entry without data is covered as well.
    ArchiveComponent reader;
    for (size_t k = 0; k < textures.size(); ++k)
        EXPECT_EQ(readModEntry(reader, folder / "t1.GTA3_Mod", modArcName(int32_t(k + 1))), textures[k]) << k;
}

// A failure on one thread stops the mod at that item, as one thread would:
// the first failing item in list order is named, no file is left, and no
// item after a few beyond it is started.
TEST(CreateMod, AFailureWhileCodingOnThreadsNamesTheFirstFailingItem)
{
    const fs::path folder = freshFolder();
    const std::vector<Bytes> textures = mixedTextures(200);
    const std::vector<ExportItem> items = itemsFor(textures.size());
    for (const int threads : {1, 4}) {
        int asked = 0;
        const fs::path mod = folder / "failed.GTA3_Mod";
        ArchiveComponent compress;
        try {
            writeModArchive(compress, items, mod, [&](const ExportItem& item) {
                ++asked;
                // Two items fail close together, so if the second is reached before the mod stops,
                // its error must not take the place of the first one's.
                if (item.pos == 40 || item.pos == 45)
                    throw Error("cannot read " + item.imageName);
                return textures[size_t(item.pos - 1)];
            }, {}, threads);
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const Error& error) {
            // The callback supplies only "cannot read t39"; the item's number and names before it
            // and the closing sentence after it are added by the writer.
            EXPECT_EQ(std::string(error.what()),
                      "Item 40 (texture t39 of d39.txd): cannot read t39. The mod was not written.");
        }
        EXPECT_FALSE(fs::exists(mod));
        // An empty folder rules out a temporary file too, and lets the next round use the same
        // name afresh.
        EXPECT_EQ(filesIn(folder), 0u);
        // Forty calls are needed to reach the failing item, so the limit allows at most 39 more of
        // reading ahead, well short of the 200 in the list.
        EXPECT_LT(asked, 80) << threads << " threads";
    }
}

} // namespace
} // namespace tr
