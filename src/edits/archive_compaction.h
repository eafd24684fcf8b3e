#pragma once
// Packing an archive again: every entry in directory order, back to back
// from its first sector, with no unused sectors (the holes dictionaries
// leave when they move to the end) between them or behind the last. One
// edit of the data file's undo journal, so a kill at any moment leaves an
// archive that is whole or that --undo takes back, and --undo takes the
// finished compaction back byte for byte. Why it is done that way is
// explained in archive_compaction.cpp.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tr {

struct CompactionOutcome {
    std::string label;          // the edit's label, "Compact gta3.img"; empty when nothing was to do
    int64_t oldLength = 0;      // of the data file
    int64_t newLength = 0;
    int64_t reclaimedBytes = 0; // oldLength - newLength
    int movedEntries = 0;
};

// Called now and then while the entries are read: bytes read of those to
// move, and their total.
using CompactionProgress = std::function<void(int64_t done, int64_t total)>;

// Compacts the archive the user chose (a ".dir" or San Andreas' ".img").
// An archive already packed is left as it is, no edit written. Refuses with
// tr::Error, writing nothing, when an entry lies outside the data file or
// the archive changed between the read and the write.
CompactionOutcome compactArchive(const std::filesystem::path& chosen, const CompactionProgress& progress = {});

// "Compacted gta3.img: 123456 bytes reclaimed"
std::string compactionLine(const std::filesystem::path& dataFile, const CompactionOutcome& outcome);

} // namespace tr
