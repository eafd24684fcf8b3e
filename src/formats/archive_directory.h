#pragma once
// The archive directory (".dir", or the rows at the start of a version-2
// ".img") and the rule that finds its data file. Layout and reading rules
// are explained in archive_directory.cpp.
#include "formats/resource_entry.h"
#include "io/error.h"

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

// A version-2 archive (San Andreas): one ".img" opening with "VER2", a u32
// entry count and one row per entry, the entries' data behind the rows.
inline constexpr char VersionTwoMagic[] = {'V', 'E', 'R', '2'};
constexpr int VersionTwoMagicSize = 4;
constexpr int VersionTwoHeaderSize = 8;  // magic, u32 count
constexpr int VersionTwoRowSize = 32;    // u32 offset, u16 size, u16 0, name
constexpr int VersionTwoNameSize = 24;   // the name ends in a NUL within it

// A version-2 archive whose count or rows do not fit its own bytes. The
// message names the archive and the row.
class DamagedArchiveError : public Error {
public:
    using Error::Error;
};

// A first-version ".img" chosen where its directory is meant: the message
// says to open the ".dir" beside it.
class DataFileChosenError : public Error {
public:
    using Error::Error;
};

enum class ResourceKind { LooseDictionary, Archive };

// ".txd" in any letter case is a loose dictionary; every other extension
// (also none) is taken for an archive: a ".img" for a version-2 archive,
// anything else for a directory.
ResourceKind resourceKindOf(const std::filesystem::path& chosen);

// 2 for a chosen ".img" (any letter case) that begins with "VER2", else 1;
// 0 for a loose dictionary. Reads the first bytes of a ".img" only.
int archiveVersionOf(const std::filesystem::path& chosen);

// Whether the file begins with "VER2" (false when it cannot be read).
bool beginsVersionTwoArchive(const std::filesystem::path& file);

// Writes one row of a version-2 archive into row (VersionTwoRowSize bytes):
// offset and size in sectors, the zero "size in the archive", and name with
// its NUL, the rest of the field zero. Raises tr::Error for a name of
// VersionTwoNameSize bytes or more, which leaves no room for the NUL.
void putVersionTwoRow(uint8_t* row, uint32_t offsetSectors, uint16_t sizeSectors, std::string_view name);

// The file holding the entries' bytes: the chosen file itself for a loose
// dictionary or a ".img", else the ".img" beside the chosen ".dir". When that exact name
// does not exist but a sibling differing only in letter case does (GTA3.IMG
// beside GTA3.DIR on a case-sensitive file system), the sibling is returned.
// Nothing is opened; a missing file shows when it is read.
std::filesystem::path dataFileFor(const std::filesystem::path& chosen);

// The extension of an entry name: the part after its last ".", ASCII
// letters lowered; empty when the name has no ".".
std::string extensionOf(std::string_view name);

// The rows ReadDirectory appends, in directory order. A chosen ".img" is
// read as a version-2 archive (DamagedArchiveError when its rows do not fit
// its bytes), or refused with DataFileChosenError when it lacks "VER2".
std::vector<ResourceEntry> readDirectoryEntries(const std::filesystem::path& chosen);

// Appends one row per entry of the chosen directory (or the single row of a
// loose dictionary) to the directory table.
void ReadDirectory(const std::filesystem::path& chosen, RecordTable& table);

} // namespace tr
