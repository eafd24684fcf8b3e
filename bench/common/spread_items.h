#pragma once
// The textures a benchmark's mod is made of: every n-th texture of the
// archive's dictionaries, so the mod touches dictionaries all over it, as a
// real texture pack does.
#include "editor/core/export_item.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/text.h"

#include <filesystem>
#include <vector>

namespace bench {

// At most `count` export items spread evenly over the archive's
// `archiveTextures` textures.
inline std::vector<tr::ExportItem> spreadItems(const std::filesystem::path& dirFile, int archiveTextures, int count)
{
    const std::filesystem::path dataFile = tr::dataFileFor(dirFile);
    std::vector<tr::ExportItem> items;
    int seen = 0;
    const int step = std::max(1, archiveTextures / count);
    for (const tr::ResourceEntry& entry : tr::readDirectoryEntries(dirFile)) {
        if (!tr::containsNoCase(entry.name, ".txd"))
            continue;
        for (const tr::TextureEntry& t : tr::texturesOf(dataFile, entry))
            if (seen++ % step == 0 && int(items.size()) < count)
                items.push_back({int32_t(items.size()) + 1, dataFile.filename().string(), entry.name, t.name, t.fpos,
                                 t.sizeBytes, t.bits, dataFile.string()});
    }
    return items;
}

} // namespace bench
