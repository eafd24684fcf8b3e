// Writing texture records
//
// A record is written as the PC games' own tools write it (the layout is
// the one texture_record.cpp reads):
//
//   texture native chunk header (0x15, size, version)
//   struct chunk header (0x01, size of the 88 header bytes and the raster)
//     platform, filter flags, name[32], mask[32], raster format, alpha or
//     Direct3D format, width u16, height u16, depth, levels, raster type 4,
//     compression or flags
//     palette (PAL4: 32 entries, PAL8: 256, R G B A)
//     per level: u32 size word, pixels
//   extension chunk header (0x03, size of its contents, version), contents
//
// All three headers carry the version of the dictionary the record goes
// into: the game's loader compares a chunk's version with its library's, so
// a record copied from another release would not load beside its new
// neighbours.
//
// The words per kind: the raster format names the pixel format (0x100 1555
// to 0xA00 555, PAL4 and PAL8 in bits 13 and 14 with the 8888 palette
// entries, 0x8000 when levels follow level 0). GTA3 and Vice City (platform
// 8) keep an alpha flag at byte 100 and the DXT number (1, 3, 5) at byte
// 111; DXT1 with 1-bit alpha says 1555 and sets the alpha flag. San Andreas
// (platform 9) names the Direct3D format at byte 100 (a FourCC for DXT, 21
// A8R8G8B8 ... 50 L8, 41 P8 for both palettes) and keeps flags at 111: bit
// 0 alpha, bit 3 compressed.
//
// The writer refuses what the game cannot draw or the reader would call
// damaged: a name that does not keep the NUL of its field, sides of 0 or
// beyond 4096, DXT sides that are not whole blocks, more levels than
// halving down to 1x1 gives, and a palette or level of another length than
// its layout needs.
#include "formats/texture_record_writer.h"

#include "formats/texture_record.h"
#include "io/error.h"
#include "io/file.h"

#include <algorithm>
#include <cstring>

namespace tr {

namespace {

constexpr uint32_t ChunkStructType = 0x01;
// Byte 111 on platform 9.
constexpr uint8_t FlagAlpha = 0x01;
constexpr uint8_t FlagCompressed = 0x08;
// Direct3D formats at byte 100 on platform 9.
constexpr uint32_t D3dA8R8G8B8 = 21;
constexpr uint32_t D3dX8R8G8B8 = 22;
constexpr uint32_t D3dR5G6B5 = 23;
constexpr uint32_t D3dX1R5G5B5 = 24;
constexpr uint32_t D3dA1R5G5B5 = 25;
constexpr uint32_t D3dA4R4G4B4 = 26;
constexpr uint32_t D3dPaletted8 = 41;
constexpr uint32_t D3dL8 = 50;
// Bytes of the header inside the struct chunk: 112 less the two chunk headers.
constexpr uint32_t StructHeaderBytes = TextureHeader::Size - 2 * RecordChunkHeaderSize;
constexpr int VersionOffset = 8;
constexpr int FilterFlagsOffset = 28;

constexpr uint32_t fourCc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

void putChunk(RecordBytes& out, uint32_t type, uint32_t size, uint32_t version)
{
    appendU32(out, type);
    appendU32(out, size);
    appendU32(out, version);
}

void putFixed(RecordBytes& out, const std::string& text, size_t field)
{
    const size_t at = out.size();
    out.resize(at + field, 0);
    std::memcpy(&out[at], text.data(), std::min(text.size(), field));
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

int nextMultipleOf4(int side) { return (side + DxtBlockSide - 1) / DxtBlockSide * DxtBlockSide; }

void checkName(const std::string& name, const char* what, const std::string& texture, bool mayBeEmpty)
{
    if (name.empty() && !mayBeEmpty)
        throw Error("A texture needs a name");
    if (name.size() > size_t(LongestTextureName))
        throw Error("Texture " + quoted(texture) + ": its " + what + " \"" + name + "\" is " +
                    std::to_string(name.size()) + " characters long, at most " +
                    std::to_string(LongestTextureName) + " fit");
    if (name.find('\0') != std::string::npos)
        throw Error("Texture " + quoted(texture) + ": its " + what + " holds a zero byte");
}

int usualDepth(RasterLayout layout)
{
    switch (layout) {
    case RasterLayout::Palette4:
    case RasterLayout::Palette8:
    case RasterLayout::Lum8: return 8;
    case RasterLayout::Bgra8888:
    case RasterLayout::Bgr888: return 32;
    default: return 16;
    }
}

bool depthAllowed(RasterLayout layout, int depth)
{
    if (depth == 0 || depth == usualDepth(layout))
        return true;
    return (layout == RasterLayout::Palette4 && depth == 4) || (layout == RasterLayout::Bgr888 && depth == 24);
}

} // namespace

void checkTextureSides(const std::string& name, TextureKind kind, int width, int height)
{
    const std::string sides = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1 || width > LargestTextureSide || height > LargestTextureSide)
        throw Error("Texture " + quoted(name) + " cannot be " + sides + " pixels: each side is 1 to " +
                    std::to_string(LargestTextureSide));
    if (isDxt(layoutOfKind(kind)) && (width % DxtBlockSide || height % DxtBlockSide))
        throw Error("Texture " + quoted(name) + " cannot be " + std::string(textureKindName(kind)) + " at " + sides +
                    " pixels: DXT sides are multiples of 4; the next size up is " +
                    std::to_string(nextMultipleOf4(width)) + "x" + std::to_string(nextMultipleOf4(height)));
}

RecordBytes assembleTextureRecord(const TextureRecordFields& f)
{
    size_t bodySize = f.palette.size();
    for (const RecordBytes& level : f.levels)
        bodySize += SizeWordSize + level.size();
    const uint32_t structSize = uint32_t(StructHeaderBytes + bodySize);
    RecordBytes out;
    out.reserve(TextureHeader::Size + bodySize + RecordChunkHeaderSize + f.extension.size());
    putChunk(out, ChunkTextureNative, structSize + 2 * RecordChunkHeaderSize + uint32_t(f.extension.size()),
             f.version);
    putChunk(out, ChunkStructType, structSize, f.version);
    appendU32(out, f.platform);
    appendU32(out, f.filterFlags);
    putFixed(out, f.name, TextureHeader::NameSize);
    putFixed(out, f.mask, TextureHeader::MaskSize);
    appendU32(out, f.rasterFormat);
    appendU32(out, f.alphaOrFormat);
    out.push_back(uint8_t(f.width));
    out.push_back(uint8_t(f.width >> 8));
    out.push_back(uint8_t(f.height));
    out.push_back(uint8_t(f.height >> 8));
    out.push_back(f.depth);
    out.push_back(f.levelCount ? f.levelCount : uint8_t(f.levels.size()));
    out.push_back(f.rasterType);
    out.push_back(f.compression);
    out.insert(out.end(), f.palette.begin(), f.palette.end());
    for (const RecordBytes& level : f.levels) {
        appendU32(out, uint32_t(level.size()));
        out.insert(out.end(), level.begin(), level.end());
    }
    putChunk(out, ChunkExtension, uint32_t(f.extension.size()), f.version);
    out.insert(out.end(), f.extension.begin(), f.extension.end());
    return out;
}

KindWords kindWordsFor(TextureKind kind, uint32_t platform, int levelCount, int depth)
{
    namespace F = RasterFormat;
    const bool sa = platform == PlatformSanAndreas;
    KindWords w;
    switch (kind) {
    case TextureKind::Dxt1: w = {F::Format565, sa ? fourCc("DXT1") : 0, 16, uint8_t(sa ? FlagCompressed : 1)}; break;
    case TextureKind::Dxt1Alpha:
        w = {F::Format1555, sa ? fourCc("DXT1") : 1, 16, uint8_t(sa ? FlagCompressed | FlagAlpha : 1)};
        break;
    case TextureKind::Dxt3:
        w = {F::Format4444, sa ? fourCc("DXT3") : 1, 16, uint8_t(sa ? FlagCompressed | FlagAlpha : 3)};
        break;
    case TextureKind::Dxt5:
        w = {F::Format4444, sa ? fourCc("DXT5") : 1, 16, uint8_t(sa ? FlagCompressed | FlagAlpha : 5)};
        break;
    case TextureKind::Pal4: w = {F::Pal4 | F::Format8888, sa ? D3dPaletted8 : 1, 8, 0}; break;
    case TextureKind::Pal8: w = {F::Pal8 | F::Format8888, sa ? D3dPaletted8 : 1, 8, 0}; break;
    case TextureKind::Argb1555: w = {F::Format1555, sa ? D3dA1R5G5B5 : 1, 16, 0}; break;
    case TextureKind::Rgb565: w = {F::Format565, sa ? D3dR5G6B5 : 0, 16, 0}; break;
    case TextureKind::Argb4444: w = {F::Format4444, sa ? D3dA4R4G4B4 : 1, 16, 0}; break;
    case TextureKind::Rgb555: w = {F::Format555, sa ? D3dX1R5G5B5 : 0, 16, 0}; break;
    case TextureKind::Lum8: w = {F::FormatLum8, sa ? D3dL8 : 0, 8, 0}; break;
    case TextureKind::Bgra8888: w = {F::Format8888, sa ? D3dA8R8G8B8 : 1, 32, 0}; break;
    case TextureKind::Bgr888: w = {F::Format888, sa ? D3dX8R8G8B8 : 0, 32, 0}; break;
    }
    const RasterLayout layout = layoutOfKind(kind);
    if (depth)
        w.depth = uint8_t(depth);
    if (levelCount > 1)
        w.rasterFormat |= F::Mipmaps;
    if (sa && !isDxt(layout) && layoutHasAlpha(layout))
        w.compression = FlagAlpha;
    return w;
}

int mostLevelsFor(int width, int height)
{
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

RecordBytes writeTextureRecord(const NewTextureRecord& t)
{
    const std::string label = quoted(t.name);
    checkName(t.name, "name", t.name, false);
    checkName(t.mask, "mask", t.name, true);
    if (t.platform != PlatformGta3 && t.platform != PlatformSanAndreas)
        throw Error("Texture " + label + ": platform " + std::to_string(t.platform) +
                    " is none of the PC games' (8 GTA3 and Vice City, 9 San Andreas)");
    const std::string sides = std::to_string(t.width) + "x" + std::to_string(t.height);
    checkTextureSides(t.name, t.kind, t.width, t.height);
    const RasterLayout layout = layoutOfKind(t.kind);
    const int most = mostLevelsFor(t.width, t.height);
    const int count = int(t.levels.size());
    if (count < 1 || count > most)
        throw Error("Texture " + label + " cannot have " + std::to_string(count) + " mip levels at " + sides +
                    " pixels: 1 to " + std::to_string(most));
    if (!depthAllowed(layout, t.depth))
        throw Error("Texture " + label + ": depth " + std::to_string(t.depth) + " does not fit kind " +
                    std::string(textureKindName(t.kind)));
    const size_t paletteBytes = size_t(paletteEntriesOf(layout)) * PaletteEntryBytes;
    if (t.palette.size() != paletteBytes)
        throw Error("Texture " + label + ": its palette holds " + std::to_string(t.palette.size()) + " bytes, " +
                    std::string(textureKindName(t.kind)) + " needs " + std::to_string(paletteBytes));
    const KindWords words = kindWordsFor(t.kind, t.platform, count, t.depth);
    for (int k = 0; k < count; ++k) {
        const int w = levelSide(t.width, k), h = levelSide(t.height, k);
        const int64_t needed = levelBytes(layout, words.depth, w, h);
        if (int64_t(t.levels[size_t(k)].size()) != needed)
            throw Error("Texture " + label + ": its mip level " + std::to_string(k) + " (" + std::to_string(w) +
                        "x" + std::to_string(h) + ") holds " + std::to_string(t.levels[size_t(k)].size()) +
                        " bytes, " + std::to_string(needed) + " needed");
    }

    TextureRecordFields f;
    f.version = t.version;
    f.platform = t.platform;
    f.filterFlags = t.filterFlags;
    f.name = t.name;
    f.mask = t.mask;
    f.rasterFormat = words.rasterFormat;
    f.alphaOrFormat = words.alphaOrFormat;
    f.width = t.width;
    f.height = t.height;
    f.depth = words.depth;
    f.compression = words.compression;
    f.palette = t.palette;
    f.levels = t.levels;
    f.extension = t.extension;
    return assembleTextureRecord(f);
}

NewTextureRecord newRecordLike(std::span<const uint8_t> bytes)
{
    if (bytes.size() < size_t(TextureHeader::Size))
        throw Error("A texture record is " + std::to_string(TextureHeader::Size) + " bytes or more; these are " +
                    std::to_string(bytes.size()));
    const TextureRecord r = describeTextureRecord(bytes, 0, int64_t(bytes.size()));
    if (!r.sound())
        throw Error("Texture " + quoted(r.name) + " cannot be written anew: " + r.damage);
    NewTextureRecord t;
    t.platform = r.platform;
    t.version = getU32(bytes.data() + VersionOffset);
    t.name = r.name;
    t.mask = r.mask;
    t.filterFlags = getU32(bytes.data() + FilterFlagsOffset);
    const int64_t extensionStart = r.pixelsEnd + RecordChunkHeaderSize;
    if (extensionStart < r.next && getU32(bytes.data() + r.pixelsEnd) == ChunkExtension)
        t.extension.assign(bytes.begin() + extensionStart, bytes.begin() + r.next);
    return t;
}

RecordBytes writeTextureRecordLike(std::span<const uint8_t> record, TextureKind kind, int width, int height,
                                   RecordBytes palette, std::vector<RecordBytes> levels, int depth)
{
    NewTextureRecord t = newRecordLike(record);
    t.kind = kind;
    t.width = width;
    t.height = height;
    t.depth = depth;
    t.palette = std::move(palette);
    t.levels = std::move(levels);
    return writeTextureRecord(t);
}

} // namespace tr
