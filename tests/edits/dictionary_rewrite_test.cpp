// A rebuilt dictionary written into its game file: a loose .txd at its new
// length, an archive entry in its sectors or moved behind everything, its
// row changed after the data, every other byte kept, the edit refused when
// the file changed since it was read, and undo exact for both files.
#include "edits/dictionary_rewrite.h"

#include "formats/archive_directory.h"
#include "formats/dictionary_rebuild.h"
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "sample_game/sample_game.h"

#include "case_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using L = RasterLayout;

fs::path freshFolder() { return test::caseFolder("tr-edits-tests"); }

// Where the rows live decides what an edit touches: Loose has none, FirstVersion keeps them in
// gta3.dir beside gta3.img, and SecondVersion keeps them at the head of gta3.img itself, 8 bytes
// in and 32 bytes each.
enum class Layout { Loose, FirstVersion, SecondVersion };

// The seed goes into the texture names and the picture seeds, so the dictionaries of one archive
// differ and a mix-up between entries shows up in the byte comparisons. Seed 2 with two textures
// gives tex2_0 (BGRA, picture seed 20) and tex2_1 (DXT1, picture seed 21).
Bytes dictionaryOf(Layout layout, int seed, int textures)
{
    const uint32_t platform = layout == Layout::SecondVersion ? 9 : 8;
    std::vector<Bytes> records;
    for (int k = 0; k < textures; ++k)
        records.push_back(sample::kindRecord("tex" + std::to_string(seed) + "_" + std::to_string(k), 32, 32,
                                             {k % 2 ? L::Dxt1 : L::Bgra8888, 1, platform}, seed * 10 + k));
    return platform == 9 ? sample::dictionarySA(records) : sample::dictionary(records);
}

// The game file of a layout: three dictionaries and a model between them.
struct Game {
    fs::path chosen;
    // The order matters: for FirstVersion the directory is 0 and the data file is 1, and the tests
    // index both this list and its snapshots that way.
    std::vector<fs::path> files; // every file the edit may touch
};

Game makeGame(Layout layout, const fs::path& dir)
{
    if (layout == Layout::Loose) {
        Bytes txd = dictionaryOf(layout, 1, 3);
        const Bytes tail = {1, 2, 3, 4, 5};
        txd.insert(txd.end(), tail.begin(), tail.end()); // bytes behind the chunk stay behind it
        writeWholeFile(dir / "loose.txd", txd);
        return {dir / "loose.txd", {dir / "loose.txd"}};
    }
    // The tests address these by position: 0, 2 and 3 are dictionaries, 1 is the model. Its 3000
    // bytes do not fill whole sectors of 2048, so it takes two of them, 4096 bytes.
    const std::vector<sample::ArchiveEntry> entries = {{"first.txd", dictionaryOf(layout, 1, 3)},
                                                       {"model.dff", Bytes(3000, 0x5a)},
                                                       {"middle.txd", dictionaryOf(layout, 2, 2)},
                                                       {"last.txd", dictionaryOf(layout, 3, 1)}};
    if (layout == Layout::FirstVersion) {
        sample::writeArchive(dir / "gta3.dir", entries);
        return {dir / "gta3.dir", {dir / "gta3.dir", dir / "gta3.img"}};
    }
    writeWholeFile(dir / "gta3.img", sample::versionTwoArchive(entries));
    return {dir / "gta3.img", {dir / "gta3.img"}};
}

// Holds whole files in the order of game.files, so comparing two snapshots also catches a changed
// length or a stray byte outside the entries.
std::vector<Bytes> snapshot(const Game& game)
{
    std::vector<Bytes> all;
    for (const fs::path& f : game.files)
        all.push_back(readWholeFile(f));
    return all;
}

// Reads back from disk through the current row, so a row that was not updated yields the wrong
// bytes. For an archive the result covers the full size in the row and can run past the
// dictionary's end; for a loose file the index is ignored and the bytes behind the chunk are
// included.
Bytes entryNow(const fs::path& chosen, int index)
{
    if (resourceKindOf(chosen) == ResourceKind::LooseDictionary)
        return readWholeFile(chosen);
    const std::vector<ResourceEntry> entries = readDirectoryEntries(chosen);
    const Bytes data = readWholeFile(dataFileFor(chosen));
    const ResourceEntry& e = entries.at(size_t(index));
    return Bytes(data.begin() + e.fpos, data.begin() + e.fpos + e.size);
}

// A much bigger texture: the dictionary outgrows any entry's sectors.
Bytes grown(const Bytes& dictionary, uint32_t platform)
{
    // 128 x 128 pixels at 4 bytes are 65536 bytes, 32 sectors for the pixels alone, while the
    // largest dictionary made here has about 8.5 KB of pixels. The platform passed in has to be
    // that of the dictionary it joins.
    return addDictionaryTexture(dictionary, sample::kindRecord("grown", 128, 128, {L::Bgra8888, 1, platform}, 77));
}

struct RewriteCase {
    const char* label;
    Layout layout;
    const char* entry;
    bool grow; // else the first texture goes and the dictionary shrinks
    Placement placement;
};

// A loose file has nothing behind it to protect, so it is rewritten in place even when it grows.
// In an archive even last.txd moves when it outgrows its sectors: it is written behind its old
// place, not extended over it.
const RewriteCase Rewrites[] = {
    {"loose_grows", Layout::Loose, "loose.txd", true, Placement::InPlace},
    {"loose_shrinks", Layout::Loose, "loose.txd", false, Placement::InPlace},
    {"v1_first_moves", Layout::FirstVersion, "first.txd", true, Placement::AtEnd},
    {"v1_middle_moves", Layout::FirstVersion, "middle.txd", true, Placement::AtEnd},
    {"v1_last_moves", Layout::FirstVersion, "last.txd", true, Placement::AtEnd},
    {"v1_first_shrinks", Layout::FirstVersion, "first.txd", false, Placement::InPlace},
    {"v1_middle_shrinks", Layout::FirstVersion, "middle.txd", false, Placement::InPlace},
    {"v2_first_moves", Layout::SecondVersion, "first.txd", true, Placement::AtEnd},
    {"v2_middle_moves", Layout::SecondVersion, "middle.txd", true, Placement::AtEnd},
    {"v2_last_moves", Layout::SecondVersion, "last.txd", true, Placement::AtEnd},
    {"v2_first_shrinks", Layout::SecondVersion, "first.txd", false, Placement::InPlace},
};

class DictionaryRewriteCases : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(DictionaryRewriteCases, WritesTheDictionaryKeepsEverythingElseAndUndoesExactly)
{
    const RewriteCase& c = GetParam();
    const Game game = makeGame(c.layout, freshFolder());
    const std::vector<Bytes> before = snapshot(game);
    // A loose dictionary has no rows to compare, so the list stays empty and is not read in that
    // case.
    const std::vector<ResourceEntry> entriesBefore =
        c.layout == Layout::Loose ? std::vector<ResourceEntry>{} : readDirectoryEntries(game.chosen);

    DictionaryRewrite rewrite(game.chosen);
    const int index = rewrite.indexOf(c.entry);
    const Bytes old = rewrite.entryBytes(index);
    const uint32_t platform = c.layout == Layout::SecondVersion ? 9 : 8;
    const Bytes fresh = c.grow ? grown(old, platform) : removeDictionaryTexture(old, 0);
    rewrite.replace(index, fresh);
    const std::vector<DictionaryPlaced> placed = rewrite.commit("Rewrite " + std::string(c.entry));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].placement, c.placement);
    // The reported length is that of the dictionary itself, neither rounded up to sectors nor
    // counting the bytes behind a loose chunk.
    EXPECT_EQ(placed[0].newLength, int64_t(fresh.size()));

    const Bytes now = entryNow(game.chosen, index);
    // Stops the test here if the entry came out too short, since the comparison below would
    // otherwise read past its end.
    ASSERT_GE(now.size(), fresh.size());
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), now.begin()));
    if (c.layout == Layout::Loose) {
        EXPECT_EQ(Bytes(now.begin() + long(fresh.size()), now.end()), (Bytes{1, 2, 3, 4, 5}));
    } else {
        // What is left of the entry's sectors must be zero, so a dictionary that shrank in place
        // leaves none of its old bytes behind the new end.
        EXPECT_TRUE(std::all_of(now.begin() + long(fresh.size()), now.end(), [](uint8_t b) { return b == 0; }));
        const std::vector<ResourceEntry> entriesAfter = readDirectoryEntries(game.chosen);
        ASSERT_EQ(entriesAfter.size(), entriesBefore.size());
        // Picks gta3.img out of the snapshot: second of the two files for FirstVersion, the single
        // file for SecondVersion.
        const Bytes oldData = before[c.layout == Layout::FirstVersion ? 1 : 0];
        const Bytes newData = readWholeFile(dataFileFor(game.chosen));
        for (size_t k = 0; k < entriesAfter.size(); ++k) {
            EXPECT_EQ(entriesAfter[k].name, entriesBefore[k].name);
            if (int(k) == index)
                continue;
            // The neighbours must keep their place as well as their content; an edit that shifted
            // them and corrected their rows would still fail here.
            EXPECT_EQ(entriesAfter[k].fpos, entriesBefore[k].fpos) << k;
            EXPECT_EQ(entriesAfter[k].size, entriesBefore[k].size) << k;
            EXPECT_TRUE(std::equal(oldData.begin() + entriesBefore[k].fpos,
                                   oldData.begin() + entriesBefore[k].fpos + entriesBefore[k].size,
                                   newData.begin() + entriesAfter[k].fpos))
                << k;
        }
        if (c.placement == Placement::AtEnd) {
            // The old sectors stay as they were, a hole until compaction.
            const ResourceEntry& was = entriesBefore[size_t(index)];
            EXPECT_TRUE(std::equal(oldData.begin() + was.fpos, oldData.begin() + was.fpos + was.size,
                                   newData.begin() + was.fpos));
            EXPECT_EQ(entriesAfter[size_t(index)].fpos % SectorSize, 0);
            // The moved entry is the last thing in the file: its padding is written out in full
            // and nothing follows it.
            EXPECT_EQ(int64_t(newData.size()), entriesAfter[size_t(index)].fpos + entriesAfter[size_t(index)].size);
        }
    }

    // The undo is asked for through the data file, yet the snapshot compares gta3.dir too, so one
    // call has to restore both files of a FirstVersion archive.
    undoNewestEdit(dataFileFor(game.chosen));
    EXPECT_EQ(snapshot(game), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DictionaryRewriteCases, ::testing::ValuesIn(Rewrites),
                         [](const auto& info) { return std::string(info.param.label); });

// Two dictionaries of one archive in one edit: the second moves behind the
// first, and one undo takes both back.
TEST(DictionaryRewrite, TwoEntriesInOneEdit)
{
    for (Layout layout : {Layout::FirstVersion, Layout::SecondVersion}) {
        const Game game = makeGame(layout, freshFolder());
        const std::vector<Bytes> before = snapshot(game);
        const uint32_t platform = layout == Layout::SecondVersion ? 9 : 8;
        DictionaryRewrite rewrite(game.chosen);
        // Both entries are read and grown before either is replaced, and neither fits its old
        // sectors any more, so the commit has to place two moves at the end in one go.
        const Bytes first = grown(rewrite.entryBytes(0), platform);
        const Bytes last = grown(rewrite.entryBytes(3), platform);
        rewrite.replace(0, first);
        rewrite.replace(3, last);
        const std::vector<DictionaryPlaced> placed = rewrite.commit("Two");
        ASSERT_EQ(placed.size(), 2u);
        // The second must start where the first one's sectors end; if both were planned from the
        // old end of the file, they would overlap.
        EXPECT_EQ(placed[1].row.offset, placed[0].row.offset + placed[0].row.size);
        const Bytes a = entryNow(game.chosen, 0), b = entryNow(game.chosen, 3);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), a.begin()));
        EXPECT_TRUE(std::equal(last.begin(), last.end(), b.begin()));
        undoNewestEdit(dataFileFor(game.chosen));
        EXPECT_EQ(snapshot(game), before);
    }
}

// What the rewrite was planned from, changed before the edit takes its lock,
// refuses it whole.
struct ChangeCase {
    const char* label;
    Layout layout;
    std::function<void(const Game&)> change;
};

// Overwrites one byte and keeps the length. The value has to differ from the byte already there,
// or the case changes nothing and the commit is not refused.
void poke(const fs::path& file, int64_t at, uint8_t value)
{
    File f(file, File::Mode::ReadWrite);
    f.writeAt(at, &value, 1);
}

// The row offsets are worked out by hand: 32 * 3 + 4 = 100 is the size field of row 3, and 8 + 32
// * 2 + 4 = 76 that of row 2 behind the 8-byte head. The test replaces entry 0, so a change to
// another entry's row must refuse the edit too. The length case adds a sector and leaves the
// existing bytes alone.
const ChangeCase Changes[] = {
    {"loose_bytes", Layout::Loose, [](const Game& g) { poke(g.chosen, 40, 0xee); }},
    {"v1_entry_bytes", Layout::FirstVersion, [](const Game& g) { poke(g.files[1], 60, 0xee); }},
    {"v1_directory", Layout::FirstVersion, [](const Game& g) { poke(g.files[0], 32 * 3 + 4, 9); }},
    {"v1_data_length",
     Layout::FirstVersion,
     [](const Game& g) { fs::resize_file(g.files[1], fs::file_size(g.files[1]) + SectorSize); }},
    {"v2_rows", Layout::SecondVersion, [](const Game& g) { poke(g.chosen, 8 + 32 * 2 + 4, 9); }},
};

class DictionaryRewriteChanged : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DictionaryRewriteChanged, RefusesAndWritesNothing)
{
    const ChangeCase& c = GetParam();
    const Game game = makeGame(c.layout, freshFolder());
    DictionaryRewrite rewrite(game.chosen);
    rewrite.replace(0, grown(rewrite.entryBytes(0), c.layout == Layout::SecondVersion ? 9 : 8));
    // The change has to fall between the reading above and the commit below, as another program's
    // would.
    c.change(game);
    // Taken after the change, so the comparison at the end shows that the refusal kept the other
    // change and did not put the old bytes back.
    const std::vector<Bytes> changed = snapshot(game);
    try {
        rewrite.commit("Refused");
        FAIL() << "the edit went through";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("has changed since it was read"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nothing was written."), std::string::npos) << e.what();
    }
    EXPECT_EQ(snapshot(game), changed);
    // A refused edit must leave no entry in the journal, or a later undo would take back something
    // that was never written.
    EXPECT_TRUE(readJournal(dataFileFor(game.chosen)).edits.empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, DictionaryRewriteChanged, ::testing::ValuesIn(Changes),
                         [](const auto& info) { return std::string(info.param.label); });

// A version-2 row is written only after the data file is synced: stopped
// just before that, the rows are untouched.
TEST(DictionaryRewrite, VersionTwoRowWaitsForTheData)
{
    const Game game = makeGame(Layout::SecondVersion, freshFolder());
    const Bytes rowsBefore = [&] {
        const Bytes all = readWholeFile(game.chosen);
        // The head and the four rows: 8 + 4 * 32 = 136 bytes.
        return Bytes(all.begin(), all.begin() + 8 + 4 * 32);
    }();
    DictionaryRewrite rewrite(game.chosen);
    // The grown dictionary has to move, so its row needs a new offset and size; rows found
    // unchanged below therefore mean that the row was not yet written.
    rewrite.replace(2, grown(rewrite.entryBytes(2), 9));
    {
        // The hook lives only in this block, so it is gone before the undo below runs.
        const JournalStepHook stop([](JournalStep step, size_t) {
            if (step == JournalStep::DataSynced)
                throw std::runtime_error("stopped");
        });
        EXPECT_THROW(rewrite.commit("Stopped"), std::runtime_error);
    }
    const Bytes all = readWholeFile(game.chosen);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 8 + 4 * 32), rowsBefore);
    // An edit stopped halfway must still be undoable: an exception thrown here fails the test.
    undoNewestEdit(game.chosen);
}

} // namespace
} // namespace tr
