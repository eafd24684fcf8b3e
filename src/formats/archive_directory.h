#pragma once
// The archive directory (".dir") and the rule that finds its data file.
// Layout and reading rules are explained in archive_directory.cpp.
#include "formats/resource_entry.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace tr {

// Unit of positions and sizes in the directory file, in bytes.
constexpr int32_t SectorSize = 2048;
// log2(SectorSize): sector counts become byte counts by this left shift.
constexpr int SectorShift = 11;
// One directory entry: position u32, size u32, 24 name bytes.
constexpr int DirectoryEntrySize = 32;
constexpr int DirectoryNameSize = 24;

enum class ResourceKind { LooseDictionary, Archive };

// ".txd" in any letter case is a loose dictionary; every other extension
// (also none) is taken for an archive directory.
ResourceKind resourceKindOf(const std::filesystem::path& chosen);

// The file holding the entries' bytes: the chosen file itself for a loose
// dictionary, else the ".img" beside the chosen ".dir". When that exact name
// does not exist but a sibling differing only in letter case does (GTA3.IMG
// beside GTA3.DIR on a case-sensitive file system), the sibling is returned.
// Nothing is opened; a missing file shows when it is read.
std::filesystem::path dataFileFor(const std::filesystem::path& chosen);

// The extension of an entry name: the part after its last ".", ASCII
// letters lowered; empty when the name has no ".".
std::string extensionOf(std::string_view name);

// The rows ReadDirectory appends, in directory order.
std::vector<ResourceEntry> readDirectoryEntries(const std::filesystem::path& chosen);

// Appends one row per entry of the chosen directory (or the single row of a
// loose dictionary) to the directory table.
void ReadDirectory(const std::filesystem::path& chosen, RecordTable& table);

} // namespace tr
