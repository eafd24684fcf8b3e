// Placing archive entries
//
// An archive's data file is entry bytes in 2048-byte sectors, each entry
// where its directory row says, sized in whole sectors (archive_directory.cpp).
// A dictionary written anew rarely keeps its length, so it needs a place:
//
//   - in place, when its bytes fit the sectors the entry already has: they
//     are written from its first sector, the rest of its old sectors is
//     zeroed (so no stale record bytes linger where a tool scanning the
//     sectors would find them), and the row's size becomes the sectors the
//     new bytes need. Sectors it no longer uses become a hole;
//   - else at the end: from the first sector boundary behind both the data
//     file and every row (a row may claim sectors past the file's end; they
//     are not free), the last sector filled with zeros, the row moved there.
//     The old sectors become a hole.
//
// Nothing else moves: every other entry keeps its offset, so a game that
// caches offsets, and the undo journal's records of other edits, stay
// right. Holes are given back by compaction, a separate and larger step:
// every entry in directory order, back to back from sector 0. Its plan says
// which entries move and whether that can be done inside the data file:
// copying from the lowest old offset up is safe only when every entry moves
// towards the start and no two entries share sectors.
#include "formats/entry_placement.h"

#include "io/error.h"
#include "io/file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tr {

namespace {

constexpr int64_t LargestSectorCount = std::numeric_limits<uint32_t>::max();

int64_t roundUpToSector(int64_t bytes) { return (bytes + SectorSize - 1) / SectorSize * SectorSize; }

void addRange(std::vector<ZeroRange>& ranges, int64_t from, int64_t to)
{
    if (to > from)
        ranges.push_back({from, to - from});
}

} // namespace

std::vector<DirectoryRow> directoryRowsOf(std::span<const ResourceEntry> entries)
{
    std::vector<DirectoryRow> rows;
    rows.reserve(entries.size());
    for (const ResourceEntry& e : entries)
        rows.push_back({uint32_t(e.fpos >> SectorShift), uint32_t(e.size >> SectorShift), e.name});
    return rows;
}

std::array<uint8_t, DirectoryEntrySize> encodeDirectoryRow(const DirectoryRow& row)
{
    if (row.name.size() > size_t(DirectoryNameSize))
        throw Error("An archive entry's name is at most " + std::to_string(DirectoryNameSize) + " characters: \"" +
                    row.name + "\" has " + std::to_string(row.name.size()));
    std::array<uint8_t, DirectoryEntrySize> bytes{};
    putU32(bytes.data(), row.offset);
    putU32(bytes.data() + 4, row.size);
    std::memcpy(bytes.data() + 8, row.name.data(), row.name.size());
    return bytes;
}

uint32_t sectorsFor(int64_t newLength)
{
    const int64_t sectors = roundUpToSector(newLength) / SectorSize;
    if (newLength < 0 || sectors > LargestSectorCount)
        throw Error("An archive entry of " + std::to_string(newLength) + " bytes cannot be placed");
    return uint32_t(sectors);
}

EntryPlacementPlan planEntryPlacement(std::span<const DirectoryRow> rows, int64_t dataFileLength, int index,
                                      int64_t newLength)
{
    if (index < 0 || size_t(index) >= rows.size())
        throw Error("The archive holds " + std::to_string(rows.size()) + " entries; there is none at index " +
                    std::to_string(index));
    const DirectoryRow& old = rows[size_t(index)];
    if (newLength <= 0)
        throw Error("Entry " + old.name + " cannot be placed with no bytes");
    EntryPlacementPlan plan;
    plan.index = index;
    plan.newLength = newLength;
    plan.row = old;
    plan.row.size = sectorsFor(newLength);

    if (plan.row.size <= old.size) {
        plan.placement = Placement::InPlace;
        plan.writeAt = old.offsetBytes();
        const int64_t written = plan.writeAt + newLength;
        addRange(plan.zeroRanges, written, std::min(old.endBytes(), std::max(dataFileLength, written)));
        plan.dataFileLength = std::max(dataFileLength, written);
        plan.hole = {old.offset + plan.row.size, old.size - plan.row.size, old.name};
        return plan;
    }

    int64_t end = roundUpToSector(dataFileLength);
    for (const DirectoryRow& r : rows)
        end = std::max(end, r.endBytes());
    if (end / SectorSize + plan.row.size > LargestSectorCount)
        throw Error("Entry " + old.name + " cannot be moved to the end: the archive would pass the offsets a "
                    "directory row can hold");
    plan.placement = Placement::AtEnd;
    plan.row.offset = uint32_t(end / SectorSize);
    plan.writeAt = end;
    addRange(plan.zeroRanges, dataFileLength, end); // a data file that did not end on a sector boundary
    plan.dataFileLength = plan.row.endBytes();
    addRange(plan.zeroRanges, plan.writeAt + newLength, plan.dataFileLength);
    plan.hole = old;
    return plan;
}

CompactionPlan planCompaction(std::span<const DirectoryRow> rows, int64_t dataFileLength, uint32_t firstSector)
{
    CompactionPlan plan;
    plan.rows.assign(rows.begin(), rows.end());
    int64_t next = firstSector; // sectors
    for (size_t k = 0; k < rows.size(); ++k) {
        if (next > LargestSectorCount)
            throw Error("The archive cannot be packed: its entries pass the offsets a directory row can hold");
        plan.rows[k].offset = uint32_t(next);
        next += rows[k].size;
        if (rows[k].size && plan.rows[k].offset != rows[k].offset)
            plan.moves.push_back({int(k), rows[k].offset, plan.rows[k].offset, rows[k].size});
    }
    std::sort(plan.moves.begin(), plan.moves.end(),
              [](const CompactionMove& a, const CompactionMove& b) { return a.from < b.from; });
    for (const CompactionMove& m : plan.moves)
        plan.copiesInPlace = plan.copiesInPlace && m.to < m.from;

    std::vector<const DirectoryRow*> byOffset;
    for (const DirectoryRow& r : rows)
        if (r.size)
            byOffset.push_back(&r);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const DirectoryRow* a, const DirectoryRow* b) { return a->offset < b->offset; });
    for (size_t k = 1; k < byOffset.size(); ++k)
        if (int64_t(byOffset[k - 1]->offset) + byOffset[k - 1]->size > byOffset[k]->offset)
            plan.copiesInPlace = false;

    plan.dataFileLength = next * SectorSize;
    plan.reclaimedBytes = dataFileLength - plan.dataFileLength;
    return plan;
}

} // namespace tr
