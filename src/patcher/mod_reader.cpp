#include "patcher/mod_reader.h"

#include "container/coder_frame.h"
#include "container/stream.h"
#include "io/error.h"
#include "io/placeholders.h"
#include "io/text.h"
#include "patcher/patch_messages.h"

namespace tr {

ModReader::ModReader(ArchiveComponent& compress, const std::filesystem::path& mod)
    : compress_(compress), mod_(readWholeFile(mod))
{
    entries_ = compress_.listEntries(mod_);
    for (size_t i = 0; i < entries_.size(); ++i)
        byName_[toLowerAscii(entries_[i].name)].push_back(i);
}

const std::vector<size_t>* ModReader::entriesNamed(std::string_view name) const
{
    // The component compares the letters A to Z without case and every
    // other byte exactly: the same as comparing the ASCII-lowered names.
    const auto found = byName_.find(toLowerAscii(name));
    return found == byName_.end() ? nullptr : &found->second;
}

bool ModReader::has(std::string_view name) const { return entriesNamed(name) != nullptr; }

int64_t ModReader::intactLength(std::string_view name) const
{
    int64_t length = 0;
    if (const std::vector<size_t>* named = entriesNamed(name))
        for (size_t i : *named) {
            const EntryHeader& h = entries_[i].header;
            switch (h.Method) {
            case methodNON: length += h.CompressedSize; break;
            case methodRLE:
            case methodLZH:
            case methodLH5: length += h.UncompressedSize; break;
            default: break; // no coder runs for it: nothing comes out
            }
        }
    return length;
}

std::vector<uint8_t> ModReader::fileListBytes()
{
    if (!has(FileListEntry))
        throw Error(PatchMessage::NoFileList);
    const int64_t claimed = intactLength(FileListEntry);
    if (claimed > LargestFileList)
        throw Error(FillPlaceholders(PatchMessage::FileListTooLong, {std::to_string(claimed)}));
    std::vector<uint8_t> bytes = expand(FileListEntry);
    if (bytes.size() < sizeof(int32_t))
        throw Error(PatchMessage::FileListCut);
    return bytes;
}

std::vector<uint8_t> ModReader::expand(std::string_view name)
{
    MemoryStream out;
    if (const std::vector<size_t>* named = entriesNamed(name)) {
        for (size_t i : *named)
            compress_.expandListedEntry(mod_, entries_[i], out);
    }
    return out.bytes();
}

} // namespace tr
