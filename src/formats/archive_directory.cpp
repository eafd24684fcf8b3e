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

} // namespace

ResourceKind resourceKindOf(const std::filesystem::path& chosen)
{
    return toLowerAscii(chosen.extension().string()) == ".txd" ? ResourceKind::LooseDictionary
                                                               : ResourceKind::Archive;
}

std::filesystem::path dataFileFor(const std::filesystem::path& chosen)
{
    if (resourceKindOf(chosen) == ResourceKind::LooseDictionary)
        return chosen;
    std::filesystem::path plain = chosen;
    plain.replace_extension(".img");

    // Archives copied from a Windows install often carry upper-case names
    // (GTA3.DIR, GTA3.IMG); on a file system that tells letter cases apart
    // the plain replacement misses the data file beside the directory.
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
    forEachDirectoryEntry(
        chosen, [](int64_t) {}, [&](const ResourceEntry& entry) { appendResourceEntry(table, entry); });
}

} // namespace tr
