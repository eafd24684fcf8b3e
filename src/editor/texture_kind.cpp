// The TypeWord at byte 108 of a texture record holds one byte each of depth
// (bits per pixel), mipmap levels, raster type and compression. The shown
// kinds have one level, raster type 4 and no compression at 8, 16 or 32 bits;
// the description names each byte that differs, so a user can tell a
// mipmapped texture from a compressed one.
#include "editor/texture_kind.h"

#include "formats/texture_dictionary.h"
#include "io/file.h"

namespace tr {

namespace {

// The values of the shown kinds.
constexpr uint32_t ShownLevels = 1;
constexpr uint32_t ShownRasterType = 4;
constexpr uint32_t Uncompressed = 0;

bool shownDepth(uint32_t depth) { return depth == 8 || depth == 16 || depth == 32; }

} // namespace

std::string unshownKindDescription(const std::filesystem::path& dataFile, const TextureEntry& texture)
{
    File file(dataFile, File::Mode::Read);
    file.seek(int64_t(texture.fpos) + TextureHeader::TypeWordOffset);
    const uint32_t typeWord = file.readU32();
    const uint32_t depth = typeWord & 0xff;
    const uint32_t levels = (typeWord >> 8) & 0xff;
    const uint32_t rasterType = (typeWord >> 16) & 0xff;
    const uint32_t compression = typeWord >> 24;

    std::string text = texture.dimensions;
    if (!shownDepth(depth))
        text += ", " + std::to_string(depth) + " bits";
    if (levels != ShownLevels)
        text += ", " + std::to_string(levels) + " mipmap levels";
    if (rasterType != ShownRasterType)
        text += ", raster type " + std::to_string(rasterType);
    if (compression != Uncompressed)
        text += ", compressed (kind " + std::to_string(compression) + ")";
    return text;
}

std::string unshownKindNotice(const std::filesystem::path& dataFile, const TextureEntry& texture)
{
    return unshownKindDescription(dataFile, texture) + ": this kind is not shown";
}

} // namespace tr
