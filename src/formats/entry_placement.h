#pragma once
// Where a dictionary written anew goes in its archive, and how an archive
// is packed again without holes: plans only, computed from the directory's
// rows and the data file's length; the caller writes the bytes (through the
// undo journal). The rules are explained in entry_placement.cpp.
#include "formats/archive_directory.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tr {

// One row of the directory, in 2048-byte sectors as it is stored.
struct DirectoryRow {
    uint32_t offset = 0; // sectors from the data file's start
    uint32_t size = 0;   // sectors
    std::string name;
    int64_t offsetBytes() const { return int64_t(offset) << SectorShift; }
    int64_t endBytes() const { return (int64_t(offset) + size) << SectorShift; }
};

// The rows of entries as readDirectoryEntries gives them (bytes back to
// sectors).
std::vector<DirectoryRow> directoryRowsOf(std::span<const ResourceEntry> entries);

// The 32 bytes of a row in a ".dir" file (the first archive version): u32
// offset, u32 size in sectors, 24-byte name, NUL-padded (a name of 24 has
// none). A longer name is refused. A later archive version, whose rows lie
// inside the ".img" with a 16-bit size, gets an encoder of its own beside
// this one.
std::array<uint8_t, DirectoryEntrySize> encodeDirectoryRow(const DirectoryRow& row);

// Sectors that hold newLength bytes.
uint32_t sectorsFor(int64_t newLength);

// Bytes of the data file a placement fills with zeros.
struct ZeroRange {
    int64_t offset = 0;
    int64_t length = 0;
};

enum class Placement {
    InPlace, // the new bytes fit the entry's own sectors
    AtEnd,   // they are written behind everything else; the old sectors become a hole
};

struct EntryPlacementPlan {
    Placement placement = Placement::InPlace;
    int index = 0;
    int64_t newLength = 0;   // bytes of the new dictionary
    DirectoryRow row;        // the entry's new row, its name kept
    int64_t writeAt = 0;     // byte offset of the new bytes in the data file
    std::vector<ZeroRange> zeroRanges; // bytes to zero once they are written
    int64_t dataFileLength = 0;        // the data file's length afterwards
    // The sectors the entry no longer uses: its old row (AtEnd), or the
    // tail of its old sectors (InPlace; size 0 when it fills them).
    DirectoryRow hole;
};

// index is 0-based in directory order. An index out of range, an empty new
// dictionary or one beyond what a row's sector count can say is refused.
EntryPlacementPlan planEntryPlacement(std::span<const DirectoryRow> rows, int64_t dataFileLength, int index,
                                      int64_t newLength);

struct CompactionMove {
    int index = 0;
    uint32_t from = 0; // sectors
    uint32_t to = 0;
    uint32_t size = 0;
};

struct CompactionPlan {
    std::vector<DirectoryRow> rows;    // the new rows, directory order
    std::vector<CompactionMove> moves; // entries whose bytes move, lowest old offset first
    // True when copying `moves` in order inside the data file never
    // overwrites bytes not yet copied (each entry moves towards the start
    // and no two entries share sectors); else the packed archive has to be
    // written to a new data file.
    bool copiesInPlace = true;
    int64_t dataFileLength = 0; // afterwards: every entry's sectors, nothing else
    int64_t reclaimedBytes = 0; // the data file's length less that (negative when entries shared sectors)
};

// Every entry in directory order, back to back from firstSector (0 for a
// ".img" beside its ".dir"; a version-2 archive's own rows take the sectors
// before its first entry).
CompactionPlan planCompaction(std::span<const DirectoryRow> rows, int64_t dataFileLength, uint32_t firstSector = 0);

} // namespace tr
