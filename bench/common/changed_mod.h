#pragma once
// A mod of the same textures as a benchmark's own, each with one pixel
// byte changed: applied in turn with the mod of the archive's own bytes,
// every patch run changes every texture (a run whose bytes are already in
// place writes nothing).
#include "editor/core/export_item.h"
#include "editor/core/mod_creation.h"
#include "formats/archive_directory.h"
#include "sample_game.h"

#include <filesystem>
#include <vector>

namespace bench {

// Made from a copy of the archive in `scratch`, which is removed after.
inline void makeChangedMod(tr::ArchiveComponent& compress, const std::vector<tr::ExportItem>& items,
                           const std::filesystem::path& dirFile, const std::filesystem::path& scratch,
                           const std::filesystem::path& mod)
{
    std::vector<tr::sample::RecordSpan> spans;
    for (const tr::ExportItem& item : items)
        spans.push_back({*item.fpos, *item.size});
    const std::filesystem::path copy = scratch / dirFile.filename();
    tr::sample::copyWithChangedRecords(dirFile, copy, spans);
    std::vector<tr::ExportItem> changed = items;
    for (tr::ExportItem& item : changed)
        item.imgNameDir = tr::dataFileFor(copy).string();
    tr::createMod(compress, changed, mod);
    std::filesystem::remove_all(scratch);
}

} // namespace bench
