// The journal knows byte ranges, not textures: a range is matched to the
// texture records it overlaps as the dictionaries list them now. An edit
// undone is gone from the journal, so its textures are not listed; a
// patch run's edits count as the imports' do, since both changed the file.
#include "editor/core/edited_textures.h"

#include "editor/core/resource_listing.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "journal/edit_journal.h"

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

namespace tr {

namespace {

bool overlaps(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t begin, int64_t end)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const std::pair<int64_t, int64_t>& r) { return r.first < end && begin < r.second; });
}

} // namespace

std::vector<ExportItem> editedTextureItems(const fs::path& chosen)
{
    const fs::path dataFile = dataFileFor(chosen);
    if (readJournal(dataFile).edits.empty())
        return {};
    return editedTextureItems(dataFile, readDirectoryEntries(chosen));
}

std::vector<ExportItem> editedTextureItems(const fs::path& dataFile, const std::vector<ResourceEntry>& entries)
{
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const JournalEdit& edit : readJournal(dataFile).edits)
        for (const JournalRange& range : edit.ranges)
            ranges.emplace_back(range.offset, range.offset + int64_t(range.length));
    std::vector<ExportItem> items;
    if (ranges.empty())
        return items;
    for (const ResourceEntry& entry : entries) {
        const ByteRange bytes = entryRange(entry);
        if (!isTextureDictionaryName(entry.name) || !overlaps(ranges, bytes.begin, bytes.end))
            continue;
        for (const TextureEntry& texture : texturesOf(dataFile, entry)) {
            if (texture.sizeBytes <= 0 || !overlaps(ranges, texture.fpos, int64_t(texture.fpos) + texture.sizeBytes))
                continue;
            ExportItem item = exportItemFor(dataFile, entry, texture);
            item.pos = int32_t(items.size()) + 1;
            items.push_back(std::move(item));
        }
    }
    return items;
}

} // namespace tr
