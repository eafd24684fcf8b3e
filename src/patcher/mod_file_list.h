#pragma once
// The mod's file list as every patcher command reads it (the patch run,
// the undo of a mod, --list), and the order in which a run meets its
// targets.
//
// The list is taken only whole: its count must be the number of 168-byte
// records behind it, exactly. A count below 0, or one that says more or
// fewer records than the bytes hold, is refused before anything is
// written: a run that patched what it could read of such a list would act
// on a list that does not say what it means.
#include "container/mod_package.h"
#include "patcher/mod_reader.h"
#include "table/record_table.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tr {

// The records of the mod's "filelist" entry. Raises tr::Error with the
// reason (the ModReader's, or the count's) when it cannot be taken.
std::vector<ModFileRecord> readCheckedFileList(ModReader& mod);

// The same check on the expanded bytes of a file list.
std::vector<ModFileRecord> checkedFileList(const std::vector<uint8_t>& bytes);

// The CRC-32 of each entry's expanded bytes as Create Mod noted them, by
// lower-cased entry name; empty for a mod without the "checksums" entry.
// Raises tr::Error when it lists another number of checksums than records.
std::unordered_map<std::string, uint32_t> readChecksums(ModReader& mod, const std::vector<ModFileRecord>& records);

// Fills the patch list with the records in the run's order: sorted on
// IMGName, letter case ignored, so the items of one target follow each
// other.
void fillPatchList(RecordTable& patchList, const std::vector<ModFileRecord>& records);

// The targets a run of the records starts, in its order: a new one at each
// change of IMGName between neighbours of the sorted list (letter case
// counts there).
std::vector<std::string> targetsInRunOrder(const std::vector<ModFileRecord>& records);

} // namespace tr
