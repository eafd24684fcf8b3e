// Game files as the PC game's tools write them.
//
// A texture record is a RenderWare texture native chunk (type 0x15) holding
// a struct chunk (0x01) with the 112-byte header and the raster data, then
// an empty extension chunk (0x03). A dictionary is a chunk 0x16 holding a
// 4-byte struct (texture count u16, device id u16), the records, and an
// empty extension. Every chunk header is type u32, size u32 (bytes that
// follow the header), version u32, and the sizes written here are the true
// ones, so readers that step by chunk size land where the game's files
// would take them. Archive entries start on 2048-byte sector boundaries and
// their sizes are rounded up to whole sectors.
#include "sample_game.h"

#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/file.h"

#include <algorithm>
#include <cstring>

namespace tr::sample {

namespace {

constexpr uint32_t ChunkExtension = 0x03;
constexpr uint32_t ChunkTextureNative = 0x15;
constexpr uint32_t RenderWareVersion = 0x0800ffff; // the library build GTA3 PC files carry
constexpr uint32_t PlatformD3D8 = 8;
constexpr uint32_t FilterLinear = 0x1102;          // linear filter, wrap in u and v

// Raster format words (not read by the system, written as the game's tools do).
constexpr uint32_t Raster1555 = 0x0100;
constexpr uint32_t Raster8888 = 0x0500;
constexpr uint32_t RasterPal8 = 0x2000;
constexpr uint8_t RasterTypeTexture = 4;

void putChunkHeader(Bytes& out, uint32_t type, uint32_t size)
{
    appendU32(out, type);
    appendU32(out, size);
    appendU32(out, RenderWareVersion);
}

void putFixedName(Bytes& out, const std::string& name, size_t field)
{
    Bytes fixed(field, 0);
    std::memcpy(fixed.data(), name.data(), std::min(name.size(), field));
    out.insert(out.end(), fixed.begin(), fixed.end());
}

uint32_t rasterFormatFor(uint32_t typeWord)
{
    switch (typeWord & 0xff) {
    case 8: return RasterPal8 | Raster8888;
    case 16: return Raster1555;
    default: return Raster8888;
    }
}

Bytes paletteBytes(const std::vector<Rgba>& palette)
{
    Bytes out(PaletteSize, 0);
    for (size_t i = 0; i < std::min<size_t>(palette.size(), PaletteEntries); ++i) {
        out[i * 4] = palette[i].r;
        out[i * 4 + 1] = palette[i].g;
        out[i * 4 + 2] = palette[i].b;
        out[i * 4 + 3] = palette[i].a;
    }
    return out;
}

// A size word and the bytes it counts.
void putBlock(Bytes& body, const Bytes& block)
{
    const size_t at = body.size();
    body.resize(at + SizeWordSize + block.size());
    putU32(&body[at], uint32_t(block.size()));
    if (!block.empty())
        std::memcpy(&body[at + SizeWordSize], block.data(), block.size());
}

} // namespace

Bytes textureRecord(const std::string& name, const std::string& mask, int width, int height, uint32_t typeWord,
                    const Bytes& body)
{
    const uint32_t structSize = uint32_t(TextureHeader::Size - 2 * ChunkHeaderSize + body.size());
    Bytes out;
    out.reserve(TextureHeader::Size + body.size() + ChunkHeaderSize);
    putChunkHeader(out, ChunkTextureNative, structSize + 2 * ChunkHeaderSize);
    putChunkHeader(out, ChunkStruct, structSize);
    appendU32(out, PlatformD3D8);
    appendU32(out, FilterLinear);
    putFixedName(out, name, TextureHeader::NameSize);
    putFixedName(out, mask, TextureHeader::MaskSize);
    appendU32(out, rasterFormatFor(typeWord));
    appendU32(out, mask.empty() ? 0 : 1); // alpha word
    out.push_back(uint8_t(width));
    out.push_back(uint8_t(width >> 8));
    out.push_back(uint8_t(height));
    out.push_back(uint8_t(height >> 8));
    appendU32(out, typeWord);
    out.insert(out.end(), body.begin(), body.end());
    putChunkHeader(out, ChunkExtension, 0);
    return out;
}

Bytes paletted8Record(const std::string& name, const std::string& mask, int width, int height,
                      const std::vector<Rgba>& palette, const Bytes& indices)
{
    Bytes body = paletteBytes(palette);
    putBlock(body, indices);
    return textureRecord(name, mask, width, height, Paletted8, body);
}

Bytes colour16Record(const std::string& name, const std::string& mask, int width, int height, const Bytes& pixels)
{
    Bytes body;
    putBlock(body, pixels);
    return textureRecord(name, mask, width, height, Colour16, body);
}

Bytes colour32Record(const std::string& name, const std::string& mask, int width, int height, const Bytes& bgra)
{
    Bytes body;
    putBlock(body, bgra);
    return textureRecord(name, mask, width, height, Colour32, body);
}

Bytes mipmapped8Record(const std::string& name, const std::string& mask, int width, int height, int levels,
                       const std::vector<Rgba>& palette)
{
    Bytes body = paletteBytes(palette);
    for (int level = 0; level < levels; ++level) {
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        Bytes indices(size_t(w) * size_t(h));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint8_t(i * 7 + size_t(level) * 31);
        putBlock(body, indices);
    }
    const uint32_t typeWord = 8u | uint32_t(levels & 0xff) << 8 | uint32_t(RasterTypeTexture) << 16;
    return textureRecord(name, mask, width, height, typeWord, body);
}

Bytes dictionaryWithExtension(const std::vector<Bytes>& records, int32_t count, const Bytes& extension)
{
    size_t recordBytes = 0;
    for (const Bytes& r : records)
        recordBytes += r.size();
    Bytes out;
    out.reserve(DictionaryRecordsOffset + recordBytes + ChunkHeaderSize + extension.size());
    putChunkHeader(out, ChunkTextureDictionary,
                   uint32_t(ChunkHeaderSize + 4 + recordBytes + ChunkHeaderSize + extension.size()));
    putChunkHeader(out, ChunkStruct, 4);
    appendU32(out, uint32_t(count)); // count u16 and device id u16 (0) read as one word
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    putChunkHeader(out, ChunkExtension, uint32_t(extension.size()));
    out.insert(out.end(), extension.begin(), extension.end());
    return out;
}

Bytes dictionaryWithCount(const std::vector<Bytes>& records, int32_t count)
{
    return dictionaryWithExtension(records, count, {});
}

Bytes dictionarySA(const std::vector<Bytes>& records)
{
    constexpr int32_t DeviceD3D9 = 2;
    return dictionaryWithCount(records, int32_t(records.size()) | DeviceD3D9 << 16);
}

Bytes dictionary(const std::vector<Bytes>& records)
{
    if (records.size() > 0xffff)
        throw Error("A texture dictionary holds at most 65535 textures");
    return dictionaryWithCount(records, int32_t(records.size()));
}

Bytes directoryEntry(uint32_t positionSectors, uint32_t sizeSectors, const std::string& name)
{
    Bytes out;
    appendU32(out, positionSectors);
    appendU32(out, sizeSectors);
    putFixedName(out, name, DirectoryNameSize);
    return out;
}

Archive archive(const std::vector<ArchiveEntry>& entries)
{
    Archive a;
    for (const ArchiveEntry& e : entries) {
        const uint32_t position = uint32_t(a.img.size() / SectorSize);
        const uint32_t sectors = uint32_t((e.bytes.size() + SectorSize - 1) / SectorSize);
        const Bytes entry = directoryEntry(position, sectors, e.name);
        a.dir.insert(a.dir.end(), entry.begin(), entry.end());
        a.img.insert(a.img.end(), e.bytes.begin(), e.bytes.end());
        a.img.resize(size_t(position + sectors) * SectorSize, 0);
    }
    return a;
}

void writeArchive(const std::filesystem::path& dirFile, const std::vector<ArchiveEntry>& entries)
{
    const Archive a = archive(entries);
    writeWholeFile(dirFile, a.dir);
    std::filesystem::path img = dirFile;
    img.replace_extension(".img");
    writeWholeFile(img, a.img);
}

Bytes versionTwoArchive(const std::vector<ArchiveEntry>& entries)
{
    // The rows come first; the data begin at the first sector boundary
    // behind them, as in the game's own file.
    const size_t rowsEnd = size_t(VersionTwoHeaderSize) + entries.size() * VersionTwoRowSize;
    Bytes img((rowsEnd + SectorSize - 1) / SectorSize * SectorSize, 0);
    std::copy(VersionTwoMagic, VersionTwoMagic + VersionTwoMagicSize, img.begin());
    putU32(img.data() + VersionTwoMagicSize, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& e = entries[i];
        const uint32_t position = uint32_t(img.size() / SectorSize);
        const uint32_t sectors = uint32_t((e.bytes.size() + SectorSize - 1) / SectorSize);
        putVersionTwoRow(img.data() + VersionTwoHeaderSize + i * VersionTwoRowSize, position, uint16_t(sectors),
                         e.name);
        img.insert(img.end(), e.bytes.begin(), e.bytes.end());
        img.resize(size_t(position + sectors) * SectorSize, 0);
    }
    return img;
}

Bytes versionTwoRow(uint32_t positionSectors, uint16_t sizeSectors, uint16_t archiveSizeSectors,
                    const std::string& name)
{
    Bytes out;
    appendU32(out, positionSectors);
    out.push_back(uint8_t(sizeSectors));
    out.push_back(uint8_t(sizeSectors >> 8));
    out.push_back(uint8_t(archiveSizeSectors));
    out.push_back(uint8_t(archiveSizeSectors >> 8));
    putFixedName(out, name, VersionTwoNameSize);
    return out;
}

} // namespace tr::sample
