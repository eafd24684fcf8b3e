// The archive directory
//
// The game keeps its models and textures in two files of one name: the data
// file (".img"), which is nothing but entry bytes in 2048-byte sectors, and
// the directory (".dir"), a headerless run of 32-byte entries:
//
//   offset 0   u32  position of the entry, in sectors from the data file's start
//   offset 4   u32  size of the entry, in sectors
//   offset 8   24   name, single-byte characters up to the first zero byte
//                   (a name of 24 characters has none)
//
// There is no count: the file's length div 32 is the number of entries, and
// the bytes of a cut-off last entry are ignored. Entries are listed as stored,
// not checked against the data file: overlapping, empty or out-of-range
// entries show up in the list and only fail when their bytes are read, which
// is where the user can see which entry is at fault.
//
// Sector counts become byte counts by a shift of 11 bits, done in 64 bits:
// a damaged directory may claim 0x100000 sectors or more, which would wrap
// to a negative count in 32 bits and make an entry look empty or lie before
// the file's start. Such an entry is listed with its true figures and fails,
// naming itself, when its bytes are read.
//
// San Andreas keeps its archive in one file, the second version: the ".img"
// opens with its own directory.
//
//   offset 0   4    "VER2"
//   offset 4   u32  number of entries
//   offset 8   one 32-byte row per entry:
//                u32  position, in sectors from the file's start
//                u16  size, in sectors
//                u16  size "in the archive"; 0 in the PC games' files, where
//                     it means the same as the size before it, which is the
//                     one read
//                24   name, ending in a zero byte
//
// The entries' data follow the rows, each from a sector boundary. Here the
// count is the file's word, not its length, so it is bounded by the bytes
// that exist: rows that run past the file, or into the data of an entry
// (a count too large makes data look like rows), an entry whose bytes run
// past the file and a name without its zero byte are refused, naming the
// archive and the row. A first-version ".img" holds no directory at all;
// chosen on its own it is refused with the name of its ".dir".
//
// A loose ".txd" is an archive of one entry spanning the whole file, so the
// same table and the same texture reader serve both.
#include "formats/archive_directory.h"

#include "io/error.h"
#include "io/file.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace tr {

namespace {

// Directory bytes are read in runs of this many entries, so a huge file
// chosen by mistake never needs one huge buffer.
constexpr size_t EntriesPerRead = 4096;

// Fields of a version-2 row, in bytes from its start.
constexpr int RowPositionAt = 0;    // u32, sectors
constexpr int RowSizeAt = 4;        // u16, sectors
constexpr int RowArchiveSizeAt = 6; // u16, 0: the same as the size
constexpr int RowNameAt = 8;
static_assert(RowNameAt + VersionTwoNameSize == VersionTwoRowSize);

std::string nameFromField(const uint8_t* field, size_t fieldSize)
{
    const auto* end = std::find(field, field + fieldSize, uint8_t(0));
    return std::string(reinterpret_cast<const char*>(field), size_t(end - field));
}

int64_t sectorsToBytes(uint32_t sectors) { return int64_t(sectors) << SectorShift; }

ResourceEntry looseDictionaryEntry(const std::filesystem::path& chosen)
{
    File file(chosen, File::Mode::Read);
    ResourceEntry entry;
    entry.pos = 1;
    entry.name = chosen.filename().string();
    entry.size = file.size();
    entry.fpos = 0;
    return entry;
}

// Hands every entry of the directory to sink, after telling reserve how
// many there will be.
template <typename Reserve, typename Sink>
void forEachDirectoryEntry(const std::filesystem::path& chosen, Reserve&& reserve, Sink&& sink)
{
    File file(chosen, File::Mode::Read);
    const int64_t count = file.size() / DirectoryEntrySize;
    reserve(count);
    std::vector<uint8_t> buffer;
    int64_t done = 0;
    while (done < count) {
        const size_t run = size_t(std::min<int64_t>(count - done, int64_t(EntriesPerRead)));
        buffer.resize(run * DirectoryEntrySize);
        file.read(buffer.data(), buffer.size());
        for (size_t i = 0; i < run; ++i) {
            const uint8_t* raw = buffer.data() + i * DirectoryEntrySize;
            ResourceEntry entry;
            const uint32_t position = getU32(raw);
            const uint32_t size = getU32(raw + 4);
            entry.name = nameFromField(raw + 8, DirectoryNameSize);
            entry.ext = extensionOf(entry.name);
            entry.size = sectorsToBytes(size);
            entry.pos = int32_t(done + int64_t(i) + 1);
            entry.fpos = sectorsToBytes(position);
            sink(entry);
        }
        done += int64_t(run);
    }
}

bool choosesDataFile(const std::filesystem::path& chosen)
{
    return toLowerAscii(chosen.extension().string()) == ".img";
}

// The file beside chosen named as chosen with extension instead of its
// own; a sibling differing only in letter case stands in when that exact
// name does not exist.
std::filesystem::path siblingWithExtension(const std::filesystem::path& chosen, const char* extension)
{
    std::filesystem::path plain = chosen;
    plain.replace_extension(extension);

    // Archives copied from a Windows install often carry upper-case names
    // (GTA3.DIR, GTA3.IMG); on a file system that tells letter cases apart
    // the plain replacement misses the file beside the chosen one.
    std::error_code ec;
    if (std::filesystem::exists(plain, ec))
        return plain;
    const std::filesystem::path folder = plain.has_parent_path() ? plain.parent_path() : ".";
    const std::string wanted = plain.filename().string();
    std::filesystem::path found;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        std::error_code typeError;
        if (!equalsNoCase(candidate, wanted) || !it->is_regular_file(typeError))
            continue;
        // Several spellings side by side: take the first in byte order, so
        // the choice does not depend on the order the folder lists them.
        if (found.empty() || candidate < found.filename().string())
            found = it->path();
    }
    if (found.empty())
        return plain;
    return plain.has_parent_path() ? plain.parent_path() / found.filename() : found.filename();
}

[[noreturn]] void refuseDataFile(const std::filesystem::path& chosen)
{
    throw DataFileChosenError(chosen.filename().string() + " is the data file of an archive; open " +
                              siblingWithExtension(chosen, ".dir").filename().string() + " beside it");
}

[[noreturn]] void refuseRow(const std::filesystem::path& archive, int64_t row, const std::string& why)
{
    throw DamagedArchiveError("Damaged archive " + archive.string() + ": row " + std::to_string(row) + " " + why);
}

bool isVersionTwoMagic(const uint8_t* bytes)
{
    return std::equal(VersionTwoMagic, VersionTwoMagic + VersionTwoMagicSize, bytes);
}

// Every row of a version-2 archive, in row order; all of them fit the file
// or none is returned.
std::vector<ResourceEntry> readVersionTwoRows(const std::filesystem::path& chosen)
{
    File file(chosen, File::Mode::Read);
    const int64_t fileSize = file.size();
    uint8_t header[VersionTwoHeaderSize] = {};
    if (fileSize >= VersionTwoMagicSize)
        file.read(header, size_t(std::min<int64_t>(fileSize, VersionTwoHeaderSize)));
    if (!isVersionTwoMagic(header))
        refuseDataFile(chosen);
    if (fileSize < VersionTwoHeaderSize)
        throw DamagedArchiveError("Damaged archive " + chosen.string() + ": its entry count is cut short");
    const int64_t count = getU32(header + VersionTwoMagicSize);
    const int64_t rowsEnd = VersionTwoHeaderSize + count * VersionTwoRowSize;
    if (rowsEnd > fileSize)
        refuseRow(chosen, (fileSize - VersionTwoHeaderSize) / VersionTwoRowSize + 1,
                  "of " + std::to_string(count) + " lies past the end of the file (" + std::to_string(fileSize) +
                      " bytes)");

    std::vector<ResourceEntry> entries;
    entries.reserve(size_t(count));
    std::vector<uint8_t> buffer;
    int64_t done = 0;
    while (done < count) {
        const size_t run = size_t(std::min<int64_t>(count - done, int64_t(EntriesPerRead)));
        buffer.resize(run * VersionTwoRowSize);
        file.read(buffer.data(), buffer.size());
        for (size_t i = 0; i < run; ++i) {
            const uint8_t* raw = buffer.data() + i * VersionTwoRowSize;
            const int64_t row = done + int64_t(i) + 1;
            const uint8_t* name = raw + RowNameAt;
            if (std::find(name, name + VersionTwoNameSize, uint8_t(0)) == name + VersionTwoNameSize)
                refuseRow(chosen, row, "has a name without its terminating zero byte");
            ResourceEntry entry;
            entry.name = nameFromField(name, VersionTwoNameSize);
            entry.ext = extensionOf(entry.name);
            entry.size = sectorsToBytes(getU16(raw + RowSizeAt));
            entry.pos = int32_t(row);
            entry.fpos = sectorsToBytes(getU32(raw + RowPositionAt));
            if (entry.size > 0 && entry.fpos < rowsEnd)
                refuseRow(chosen, row,
                          "(" + entry.name + ") has its data at byte " + std::to_string(entry.fpos) +
                              ", inside the archive's " + std::to_string(count) + " rows");
            if (entry.fpos > fileSize || entry.size > fileSize - entry.fpos)
                refuseRow(chosen, row,
                          "(" + entry.name + ") runs past the end of the file: bytes " + std::to_string(entry.fpos) +
                              " to " + std::to_string(entry.fpos + entry.size) + " of " +
                              std::to_string(fileSize));
            entries.push_back(std::move(entry));
        }
        done += int64_t(run);
    }
    return entries;
}

} // namespace

bool beginsVersionTwoArchive(const std::filesystem::path& file)
{
    try {
        File in(file, File::Mode::Read);
        if (in.size() < VersionTwoMagicSize)
            return false;
        uint8_t magic[VersionTwoMagicSize];
        in.read(magic, sizeof magic);
        return isVersionTwoMagic(magic);
    } catch (const Error&) {
        return false;
    }
}

int archiveVersionOf(const std::filesystem::path& chosen)
{
    if (resourceKindOf(chosen) == ResourceKind::LooseDictionary)
        return 0;
    return choosesDataFile(chosen) && beginsVersionTwoArchive(chosen) ? 2 : 1;
}

void putVersionTwoRow(uint8_t* row, uint32_t offsetSectors, uint16_t sizeSectors, std::string_view name)
{
    if (name.size() >= size_t(VersionTwoNameSize))
        throw Error("The entry name " + std::string(name) + " is longer than " +
                    std::to_string(VersionTwoNameSize - 1) + " characters");
    putU32(row + RowPositionAt, offsetSectors);
    putU16(row + RowSizeAt, sizeSectors);
    putU16(row + RowArchiveSizeAt, 0);
    std::fill(row + RowNameAt, row + VersionTwoRowSize, uint8_t(0));
    std::copy(name.begin(), name.end(), row + RowNameAt);
}

ResourceKind resourceKindOf(const std::filesystem::path& chosen)
{
    return toLowerAscii(chosen.extension().string()) == ".txd" ? ResourceKind::LooseDictionary
                                                               : ResourceKind::Archive;
}

std::filesystem::path dataFileFor(const std::filesystem::path& chosen)
{
    if (resourceKindOf(chosen) == ResourceKind::LooseDictionary || choosesDataFile(chosen))
        return chosen;
    return siblingWithExtension(chosen, ".img");
}

std::string extensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return toLowerAscii(name.substr(dot + 1));
}

std::vector<ResourceEntry> readDirectoryEntries(const std::filesystem::path& chosen)
{
    std::vector<ResourceEntry> entries;
    if (resourceKindOf(chosen) == ResourceKind::LooseDictionary) {
        entries.push_back(looseDictionaryEntry(chosen));
        return entries;
    }
    if (choosesDataFile(chosen))
        return readVersionTwoRows(chosen);
    forEachDirectoryEntry(
        chosen, [&](int64_t count) { entries.reserve(size_t(count)); },
        [&](ResourceEntry& entry) { entries.push_back(std::move(entry)); });
    return entries;
}

void ReadDirectory(const std::filesystem::path& chosen, RecordTable& table)
{
    if (resourceKindOf(chosen) == ResourceKind::LooseDictionary) {
        appendResourceEntry(table, looseDictionaryEntry(chosen));
        return;
    }
    if (choosesDataFile(chosen)) {
        for (const ResourceEntry& entry : readVersionTwoRows(chosen))
            appendResourceEntry(table, entry);
        return;
    }
    forEachDirectoryEntry(
        chosen, [](int64_t) {}, [&](const ResourceEntry& entry) { appendResourceEntry(table, entry); });
}

} // namespace tr
