/*
 * Packs a list of textures into one mod archive, compressing straight from the byte ranges that
 * each item names in its source file. The archive grows under a temporary path: first a file list
 * describing all items, then one entry per texture in list order. Only the final commit puts it
 * under the chosen name, so an exception on the way leaves before that step.
 */
#include "editor/mod_creation.h"

#include "container/coder_frame.h"
#include "container/mod_package.h"
#include "container/stream.h"
#include "io/error.h"
#include "io/file.h"
#include "io/replacing_file.h"

#include <set>

namespace tr {

namespace {

ModItem modItemOf(const ExportItem& item)
{
    ModItem m;
    // The zero defaults below match those in exportItemBytes, so the file list and the bytes read
    // agree on an item with unset numbers.
    m.Pos = item.pos;
    m.IMGNameDir = item.imgNameDir;
    m.TXDName = item.txdName;
    m.ImageName = item.imageName;
    m.FPos = item.fpos.value_or(0);
    m.Size = item.size.value_or(0);
    m.Bits = item.bits.value_or(0);
    return m;
}

} // namespace

std::string describeExportItem(const ExportItem& item)
{
    return "Item " + std::to_string(item.pos) + " (texture " + item.imageName + " of " + item.txdName + ")";
}

std::vector<uint8_t> exportItemBytes(const ExportItem& item)
{
    // An unset number reads as 0, as the list's empty fields always did.
    const int64_t fpos = item.fpos.value_or(0);
    const int64_t size = item.size.value_or(0);
    File source(item.imgNameDir, File::Mode::Read);
    const std::string span = "FPos " + std::to_string(fpos) + " with Size " + std::to_string(size);
    if (fpos < 0 || size < 0)
        throw Error(span + " names no bytes of " + item.imgNameDir);
    const int64_t held = source.size();
    // A record may end exactly at the end of the file. With 120 bytes held, FPos 100 and Size 20
    // pass, while Size 50 is refused as bytes 100 to 149.
    if (fpos + size > held)
        throw Error(item.imgNameDir + " holds " + std::to_string(held) + " bytes, too few for the record at " +
                    span + " (bytes " + std::to_string(fpos) + " to " + std::to_string(fpos + size - 1) + ")");
    source.seek(fpos);
    return source.readBytes(size_t(size));
}

void createMod(TCompress& compress, const std::vector<ExportItem>& items, const std::filesystem::path& target,
               const ModProgress& progress)
{
    // The finished mod is renamed over the chosen name: were that one of the
    // files the textures come from, the game file would be gone.
    std::set<std::string> sources;
    // The set lets each distinct source be checked once, however many items share it.
    for (const ExportItem& item : items)
        if (sources.insert(item.imgNameDir).second && !item.imgNameDir.empty())
            refuseToOverwriteSource(target, item.imgNameDir);

    ReplacingFile mod(target, ReplacingFile::Access::ByPath);
    const std::filesystem::path& archive = mod.temporaryPath();

    std::vector<ModFileRecord> records;
    records.reserve(items.size());
    for (const ExportItem& item : items)
        records.push_back(modRecordFor(modItemOf(item)));
    MemoryStream fileList(encodeFileList(records));
    compress.AppendStreamEntry(archive, fileList, kFileListEntry, methodLH5);

    const int total = int(items.size());
    if (progress)
        progress(0, total);
    for (int k = 0; k < total; ++k) {
        const ExportItem& item = items[size_t(k)];
        try {
            MemoryStream texture(exportItemBytes(item));
            // The entry name depends on pos alone, so items need distinct positions to get
            // distinct names.
            compress.AppendStreamEntry(archive, texture, modArcName(item.pos), methodLH5);
        } catch (const std::exception& error) {
            throw Error(describeExportItem(item) + ": " + error.what() + ". The mod was not written.");
        }
        // Outside the try, so an exception from the callback isn't blamed on the item; it still
        // skips the commit.
        if (progress)
            progress(k + 1, total);
    }
    mod.commit();
}

} // namespace tr
