#pragma once
// The directory rows an edit of an archive's layout changes, written as one
// range after the data: in the ".dir" beside a first-version ".img" (a
// companion range), or at the head of a version-2 ".img" (a range written
// after the data). Only the rows' offset and size words change; every name
// byte stays.
#include "formats/entry_placement.h"
#include "journal/edit_journal.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tr {

// An archive's directory as stored: the whole ".dir", or a version-2
// archive's header and rows.
struct StoredDirectory {
    std::filesystem::path chosen;   // the .dir, or the version-2 .img
    std::filesystem::path dataFile;
    int version = 1;
    std::vector<DirectoryRow> rows;
    std::vector<uint8_t> bytes;
};
StoredDirectory readStoredDirectory(const std::filesystem::path& chosen);
// The directory's bytes as the file holds them now (for the check under the lock).
std::vector<uint8_t> directoryBytesNow(const StoredDirectory& directory);

// Adds the rows of now that differ from the stored ones to write, as one
// range from the first changed row to the last; nothing when none differs.
// A version-2 row's size word holds 16 bits: a larger size is refused.
void addChangedRows(JournaledWrite& write, const StoredDirectory& directory, std::span<const DirectoryRow> now);

} // namespace tr
