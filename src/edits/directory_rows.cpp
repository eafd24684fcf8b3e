/*
 * Takes a snapshot of an archive's directory and later turns changed placements into one byte
 * range for the journal. The stored bytes serve twice: directoryBytesNow reads them afresh for
 * comparison, and addChangedRows patches a copy of them, so whatever it doesn't set goes back as
 * it was.
 */
#include "edits/directory_rows.h"

#include "formats/archive_directory.h"
#include "io/error.h"
#include "io/file.h"

#include <limits>

namespace tr {

namespace fs = std::filesystem;

namespace {

constexpr int RowOffsetAt = 0; // u32 sectors, both versions
constexpr int RowSizeAt = 4;   // u32 sectors in a .dir, u16 in a version-2 row
constexpr int64_t LargestSecondVersionSectors = std::numeric_limits<uint16_t>::max();

int64_t rowAt(const StoredDirectory& d, size_t k)
{
    return d.version == 2 ? VersionTwoHeaderSize + int64_t(k) * VersionTwoRowSize : int64_t(k) * DirectoryEntrySize;
}

} // namespace

StoredDirectory readStoredDirectory(const fs::path& chosen)
{
    StoredDirectory d;
    d.chosen = chosen;
    d.dataFile = dataFileFor(chosen);
    d.version = archiveVersionOf(chosen);
    if (d.version == 0)
        throw Error(chosen.string() + " is a loose texture dictionary, not an archive");
    d.rows = directoryRowsOf(readDirectoryEntries(chosen));
    // Must follow the rows: for version 2 their count decides how many bytes are read.
    d.bytes = directoryBytesNow(d);
    return d;
}

std::vector<uint8_t> directoryBytesNow(const StoredDirectory& d)
{
    if (d.version == 1)
        return readWholeFile(d.chosen);
    File data(d.dataFile, File::Mode::Read);
    std::vector<uint8_t> bytes(size_t(rowAt(d, d.rows.size())));
    data.readAt(0, bytes.data(), bytes.size());
    return bytes;
}

void addChangedRows(JournaledWrite& write, const StoredDirectory& d, std::span<const DirectoryRow> now)
{
    // SIZE_MAX means no row has changed yet.
    size_t first = SIZE_MAX, last = 0;
    std::vector<uint8_t> bytes = d.bytes;
    for (size_t k = 0; k < d.rows.size() && k < now.size(); ++k) {
        if (now[k].offset == d.rows[k].offset && now[k].size == d.rows[k].size)
            continue;
        uint8_t* row = bytes.data() + rowAt(d, k);
        putU32(row + RowOffsetAt, now[k].offset);
        if (d.version == 2) {
            // Checked before the cast below, which would turn 65536 sectors into 0.
            if (now[k].size > LargestSecondVersionSectors)
                throw Error("Entry " + now[k].name + " would take " + std::to_string(now[k].size) +
                            " sectors; a San Andreas archive's row holds at most " +
                            std::to_string(LargestSecondVersionSectors) + ". Nothing was written.");
            putU16(row + RowSizeAt, uint16_t(now[k].size));
        } else {
            putU32(row + RowSizeAt, now[k].size);
        }
        first = std::min(first, k);
        last = k;
    }
    if (first == SIZE_MAX)
        return;
    // The end is exclusive. If rows 2 and 5 of a .dir changed, bytes 64 to 192 are written, with
    // rows 3 and 4 as stored.
    const int64_t from = rowAt(d, first), to = rowAt(d, last + 1);
    std::vector<uint8_t> range(bytes.begin() + from, bytes.begin() + to);
    const std::string name = first == last ? "the directory row of " + now[first].name
                                           : "the directory rows of " + now[first].name + " to " + now[last].name;
    if (d.version == 2)
        write.addAfterData(from, std::move(range), name);
    else
        write.addCompanion(d.chosen, from, std::move(range), name);
}

} // namespace tr
