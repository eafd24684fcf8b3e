/*
 * Fetches the raw bytes of one checked texture, either from the game's data file or from the mod,
 * opening each file at its first use and keeping it open for later calls.
 */
#include "patcher/checked_records.h"

#include "formats/byte_window.h"
#include "formats/texture_record.h"
#include "io/error.h"

#include <utility>

namespace tr {

CheckedRecords::CheckedRecords(std::filesystem::path mod) : modPath_(std::move(mod)) {}

std::vector<uint8_t> CheckedRecords::gameRecord(const CheckedTexture& texture)
{
    // The check's own reason is passed on when it has one, so the caller can show why there are no
    // bytes.
    if (texture.dataFile.empty() || texture.offset < 0)
        throw Error(texture.reason.empty() ? "not in the game" : texture.reason);
    auto open = dataFiles_.find(texture.dataFile);
    if (open == dataFiles_.end())
        open = dataFiles_.emplace(texture.dataFile, File(texture.dataFile, File::Mode::Read)).first;
    File& file = open->second;
    const int64_t size = file.size();
    // The whole header has to lie inside the file before the record is described from it.
    if (texture.offset + TextureHeader::Size > size)
        throw Error("the game's record is cut short");
    ByteWindow window(file, size);
    const TextureRecord record = describeTextureRecord(window, texture.offset, size);
    if (!record.sound())
        throw Error("the game's record is damaged: " + record.damage);
    // A sound record lies inside the file; the bound only keeps a
    // misread one from asking for gigabytes.
    if (record.sizeBytes() > LargestTextureRecord)
        throw Error("the game's record is too long for a texture");
    std::vector<uint8_t> bytes(size_t(record.sizeBytes()));
    file.readAt(texture.offset, bytes.data(), bytes.size());
    return bytes;
}

std::vector<uint8_t> CheckedRecords::modRecord(const CheckedTexture& texture)
{
    if (texture.modEntry.empty())
        throw Error(texture.reason.empty() ? "not written" : texture.reason);
    // If opening the mod throws, mod_ stays empty and the next call tries again.
    if (!mod_)
        mod_.emplace(compress_, modPath_);
    return mod_->expand(texture.modEntry);
}

} // namespace tr
