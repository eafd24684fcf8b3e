// Where a dictionary written anew goes in its archive, packing an archive
// without holes, and the directory row's bytes.
#include "formats/entry_placement.h"
#include "formats/fixture_files.h"
#include "io/error.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

// Directory rows count in sectors while lengths, zero ranges and file lengths count in bytes, so S
// stands wherever the two meet in the expectations.
constexpr int64_t S = SectorSize;

// Three entries back to back: sectors 0-1, 2-4, 5.
const std::vector<DirectoryRow> Rows = {{0, 2, "first.txd"}, {2, 3, "middle.txd"}, {5, 1, "last.txd"}};

// A directory row without its name; both numbers are in sectors.
struct Sectors {
    uint32_t offset, size;
};

// The name uses the row count from before the push, so row k is called e followed by k. The
// compaction test relies on this to see that names stay with their rows.
std::vector<DirectoryRow> rowsOf(const std::vector<Sectors>& sectors)
{
    std::vector<DirectoryRow> rows;
    for (const Sectors& s : sectors)
        rows.push_back({s.offset, s.size, "e" + std::to_string(rows.size())});
    return rows;
}

// index picks the entry of Rows to rewrite and newLength is its new length in bytes; the remaining
// fields are the plan expected for it.
struct PlacementCase {
    const char* label;
    int index;
    int64_t newLength;
    Placement placement;
    Sectors row;
    std::vector<ZeroRange> zeroRanges;
    int64_t dataFileLength;
    // Sectors the entry gives up: the tail of its old place when it stays, the whole old place
    // when it moves. When nothing is given up the size is 0 and the offset is the sector right
    // behind the entry.
    Sectors hole;
};

// In first_does_not_fit, 2 * S + 1 bytes need three sectors where the entry has two, so it goes to
// sector 6. Its bytes end at 8 * S + 1, the S - 1 bytes left of that sector are zeroed, the file
// grows to 9 * S and sectors 0-1 become the hole. In middle_fits, 100 bytes shrink the row to one
// sector, and all the rest of the old three sectors is zeroed, not just the rest of the first. The
// last entry moves too when it outgrows its place, rather than growing where it stands.
const PlacementCase Placements[] = {
    {"first_fits", 0, 3000, Placement::InPlace, {0, 2}, {{3000, 2 * S - 3000}}, 6 * S, {2, 0}},
    {"first_shrinks", 0, 100, Placement::InPlace, {0, 1}, {{100, 2 * S - 100}}, 6 * S, {1, 1}},
    {"first_exactly_fits", 0, 2 * S, Placement::InPlace, {0, 2}, {}, 6 * S, {2, 0}},
    {"first_does_not_fit", 0, 2 * S + 1, Placement::AtEnd, {6, 3}, {{8 * S + 1, S - 1}}, 9 * S, {0, 2}},
    {"middle_fits", 1, 100, Placement::InPlace, {2, 1}, {{2 * S + 100, 3 * S - 100}}, 6 * S, {3, 2}},
    {"middle_exactly_fits", 1, 3 * S, Placement::InPlace, {2, 3}, {}, 6 * S, {5, 0}},
    {"middle_does_not_fit", 1, 3 * S + 5, Placement::AtEnd, {6, 4}, {{9 * S + 5, S - 5}}, 10 * S, {2, 3}},
    {"last_fits", 2, 2000, Placement::InPlace, {5, 1}, {{5 * S + 2000, S - 2000}}, 6 * S, {6, 0}},
    {"last_exactly_fits", 2, S, Placement::InPlace, {5, 1}, {}, 6 * S, {6, 0}},
    {"last_does_not_fit", 2, S + 1, Placement::AtEnd, {6, 2}, {{7 * S + 1, S - 1}}, 8 * S, {5, 1}},
};

class EntryPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(EntryPlacement, WritesWhereTheBytesFitOrBehindEverything)
{
    const PlacementCase& c = GetParam();
    // The data file ends where the last row ends, so the entries that move all land on sector 6.
    const EntryPlacementPlan plan = planEntryPlacement(Rows, 6 * S, c.index, c.newLength);
    EXPECT_EQ(plan.placement, c.placement);
    EXPECT_EQ(plan.index, c.index);
    EXPECT_EQ(plan.row.offset, c.row.offset);
    EXPECT_EQ(plan.row.size, c.row.size);
    EXPECT_EQ(plan.row.name, Rows[size_t(c.index)].name);
    EXPECT_EQ(plan.writeAt, plan.row.offsetBytes());
    // Fatal on purpose: with fewer ranges than expected the loop below would index past the end.
    ASSERT_EQ(plan.zeroRanges.size(), c.zeroRanges.size());
    for (size_t k = 0; k < c.zeroRanges.size(); ++k) {
        EXPECT_EQ(plan.zeroRanges[k].offset, c.zeroRanges[k].offset);
        EXPECT_EQ(plan.zeroRanges[k].length, c.zeroRanges[k].length);
    }
    EXPECT_EQ(plan.dataFileLength, c.dataFileLength);
    EXPECT_EQ(plan.hole.offset, c.hole.offset);
    EXPECT_EQ(plan.hole.size, c.hole.size);
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryPlacement, ::testing::ValuesIn(Placements),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EntryPlacementEnd, LiesBehindTheFileAndEveryRowOnASectorBoundary)
{
    // The data file ends inside the last entry's sector: the new bytes go
    // to the next boundary and the gap is zeroed.
    const EntryPlacementPlan shortFile = planEntryPlacement(Rows, 5 * S + 100, 0, 3 * S);
    // Entry 0 holds two sectors, so three cannot stay there. 5 * S + 100 rounds up to sector 6,
    // and the new bytes fill sectors 6-8 exactly, which leaves the gap in front as the single zero
    // range.
    EXPECT_EQ(shortFile.row.offset, 6u);
    ASSERT_EQ(shortFile.zeroRanges.size(), 1u);
    EXPECT_EQ(shortFile.zeroRanges[0].offset, 5 * S + 100);
    EXPECT_EQ(shortFile.zeroRanges[0].length, S - 100);
    EXPECT_EQ(shortFile.dataFileLength, 9 * S);

    // A row claiming sectors past the file's end keeps them.
    std::vector<DirectoryRow> claiming = Rows;
    claiming[2].size = 4;
    // The widened row covers sectors 5-8, so the first free sector is 9 although the file stops at
    // 6.
    EXPECT_EQ(planEntryPlacement(claiming, 6 * S, 0, 3 * S).row.offset, 9u);

    // In place never zeroes past the file's end.
    const EntryPlacementPlan inPlace = planEntryPlacement(claiming, 6 * S, 2, 100);
    // The row claims bytes up to 9 * S, but the range runs from 5 * S + 100 only to the file's end
    // at 6 * S.
    ASSERT_EQ(inPlace.zeroRanges.size(), 1u);
    EXPECT_EQ(inPlace.zeroRanges[0].offset + inPlace.zeroRanges[0].length, 6 * S);
}

TEST(EntryPlacementEnd, RefusesWhatCannotBePlaced)
{
    // Index 3 is one past the last row; a negative index and a length of zero are refused as well.
    EXPECT_THROW(planEntryPlacement(Rows, 6 * S, 3, 10), Error);
    EXPECT_THROW(planEntryPlacement(Rows, 6 * S, -1, 10), Error);
    EXPECT_THROW(planEntryPlacement(Rows, 6 * S, 0, 0), Error);
    // The throw is already demanded above; this repeat is there to read the wording, with the
    // count and the index in it.
    try {
        planEntryPlacement(Rows, 6 * S, 3, 10);
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The archive holds 3 entries; there is none at index 3");
    }
}

struct CompactionCase {
    const char* label;
    std::vector<Sectors> rows;
    int64_t dataFileLength;
    std::vector<uint32_t> offsets;
    // Each move is index, from, to and size, the last three in sectors. The moves are expected in
    // order of their source offset, not of the directory.
    std::vector<CompactionMove> moves;
    // False when a move would write over sectors that a later move still has to read.
    bool copiesInPlace;
    // Negative when packing makes the file longer.
    int64_t reclaimed;
};

// In entries_sharing_sectors, rows 0 and 1 both point at sectors 0-1. Each gets its own copy, so
// row 1 goes to sector 2, over the source of row 2, and the file grows from three sectors to five:
// hence no copying in place and -2 * S reclaimed. In holes_between_and_bytes_behind, six sectors
// are in use, so the 100 stray bytes behind the last sector are reclaimed along with four sectors.
const CompactionCase Compactions[] = {
    {"no_holes", {{0, 2}, {2, 3}, {5, 1}}, 6 * S, {0, 2, 5}, {}, true, 0},
    {"holes_between_and_bytes_behind", {{0, 2}, {4, 3}, {9, 1}}, 10 * S + 100, {0, 2, 5},
     {{1, 4, 2, 3}, {2, 9, 5, 1}}, true, 4 * S + 100},
    {"entry_moved_to_the_end_comes_back", {{6, 2}, {2, 3}, {5, 1}}, 8 * S, {0, 2, 5}, {{0, 6, 0, 2}}, true, 2 * S},
    {"entry_that_must_move_up", {{2, 1}, {0, 2}}, 3 * S, {0, 1}, {{1, 0, 1, 2}, {0, 2, 0, 1}}, false, 0},
    {"entries_sharing_sectors", {{0, 2}, {0, 2}, {2, 1}}, 3 * S, {0, 2, 4}, {{1, 0, 2, 2}, {2, 2, 4, 1}}, false, -2 * S},
    {"empty_entry_moves_nothing", {{0, 1}, {7, 0}, {3, 1}}, 4 * S, {0, 1, 1}, {{2, 3, 1, 1}}, true, 2 * S},
};

class Compaction : public ::testing::TestWithParam<CompactionCase> {};

TEST_P(Compaction, PutsEveryEntryBackToBackInDirectoryOrder)
{
    const CompactionCase& c = GetParam();
    const CompactionPlan plan = planCompaction(rowsOf(c.rows), c.dataFileLength);
    ASSERT_EQ(plan.rows.size(), c.rows.size());
    for (size_t k = 0; k < c.rows.size(); ++k) {
        EXPECT_EQ(plan.rows[k].offset, c.offsets[k]) << "row " << k;
        EXPECT_EQ(plan.rows[k].size, c.rows[k].size) << "row " << k;
        EXPECT_EQ(plan.rows[k].name, "e" + std::to_string(k));
    }
    ASSERT_EQ(plan.moves.size(), c.moves.size());
    for (size_t k = 0; k < c.moves.size(); ++k) {
        EXPECT_EQ(plan.moves[k].index, c.moves[k].index) << "move " << k;
        EXPECT_EQ(plan.moves[k].from, c.moves[k].from) << "move " << k;
        EXPECT_EQ(plan.moves[k].to, c.moves[k].to) << "move " << k;
        EXPECT_EQ(plan.moves[k].size, c.moves[k].size) << "move " << k;
    }
    EXPECT_EQ(plan.copiesInPlace, c.copiesInPlace);
    EXPECT_EQ(plan.reclaimedBytes, c.reclaimed);
    EXPECT_EQ(plan.dataFileLength, c.dataFileLength - c.reclaimed);
}

INSTANTIATE_TEST_SUITE_P(Archives, Compaction, ::testing::ValuesIn(Compactions),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DirectoryRowBytes, ReadBackAsTheDirectoryReaderSeesThem)
{
    const std::vector<DirectoryRow> rows = {{0, 3, "generic.txd"},
                                            {0x12345678, 0x9abc, std::string(24, 'n')},
                                            {7, 0, ""}};
    std::vector<uint8_t> dir;
    for (const DirectoryRow& r : rows) {
        const auto bytes = encodeDirectoryRow(r);
        dir.insert(dir.end(), bytes.begin(), bytes.end());
    }
    // Each row takes 32 bytes: offset at 0, size at 4, name at 8. The 11 letters of generic.txd
    // end at byte 18, so byte 19 is the first of the padding, and byte 32 is the low byte of the
    // second row's offset.
    EXPECT_EQ(dir[0], 0);
    EXPECT_EQ(dir[4], 3);
    EXPECT_EQ(dir[19], 0) << "the name is NUL-padded";
    EXPECT_EQ(dir[32], 0x78);

    const auto file = testing::scratchDir() / "rows.dir";
    writeWholeFile(file, dir);
    const std::vector<DirectoryRow> read = directoryRowsOf(readDirectoryEntries(file));
    ASSERT_EQ(read.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(read[k].offset, rows[k].offset);
        EXPECT_EQ(read[k].size, rows[k].size);
        EXPECT_EQ(read[k].name, rows[k].name);
    }
    // 24 letters fill the name field with no NUL behind them, as the second row shows; one more is
    // refused, not cut off.
    EXPECT_THROW(encodeDirectoryRow({0, 1, std::string(25, 'n')}), Error);
}

} // namespace
} // namespace tr
