// Texture records
//
// Every texture of a dictionary is a RenderWare "texture native" chunk: a
// 12-byte chunk header (type 0x15, size of what follows, version), then a
// struct chunk whose first 88 bytes complete the 112-byte header:
//
//   record offset 0    12  chunk header; the record ends at 12 + its size
//   record offset 12   12  struct chunk header
//   record offset 24   u32 platform: 8 GTA3 and Vice City PC, 9 San Andreas PC
//   record offset 28   u32 filter and addressing
//   record offset 32   32  texture name;  64  32 mask name
//   record offset 96   u32 raster format: bits 8-11 the pixel format (0x100
//                          1555, 0x200 565, 0x300 4444, 0x400 LUM8, 0x500 8888,
//                          0x600 888, 0xA00 555), 0x2000 PAL8, 0x4000 PAL4,
//                          0x8000 mip levels, 0x1000 automatic mip levels
//   record offset 100  u32 platform 8: alpha flag; platform 9: the Direct3D
//                          format (FourCC "DXT1"/"DXT3"/"DXT5", or 21
//                          A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5, 24 X1R5G5B5,
//                          25 A1R5G5B5, 26 A4R4G4B4, 50 L8)
//   record offset 104  u16 width, u16 height
//   record offset 108  u8 depth, u8 mip levels, u8 raster type,
//                      u8 platform 8: compression (1 DXT1, 3 DXT3, 5 DXT5);
//                         platform 9: flags (bit 0 alpha, bit 3 compressed)
//
// Behind the header: the palette of a paletted raster (256 entries of R G B
// A for PAL8; 32 for PAL4, a quirk of the PC games), then per mip level a
// u32 size word and that many bytes, then the record's extension chunk
// (which may hold data of its own, never pixels).
//
// The classic three kinds (one level, uncompressed, 8, 16 or 32 bits, told
// apart by the word at 108 alone) are read as the editor has always read
// them: by their size word, whatever the chunk header says, so dictionaries
// written by tools that leave the chunk header unset still list. Their
// classic reading holds only where the raster format agrees: an 8-bit
// record flagged PAL4 is the 4-bit kind, a 16-bit one that says 565, 4444 or
// 555 is decoded by its layout, a 32-bit one that says 888 has no alpha.
//
// Every other record is measured twice: by its chunk header and by the walk
// over its palette and levels. They must agree (the levels end at least 12
// bytes before the chunk does, room for the extension chunk); where they do
// not, the record is damaged and says why, and the walk of the dictionary
// goes on behind it wherever its end can still be told.
#include "formats/texture_record.h"

#include <algorithm>
#include <cstdio>

namespace tr {

namespace {

constexpr uint32_t PlatformD3D9 = 9;
constexpr uint32_t FlagCompressed = 0x08; // platform 9, byte 111

constexpr uint32_t fourCc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Direct3D formats of platform 9.
constexpr uint32_t D3dDxt1 = fourCc('D', 'X', 'T', '1');
constexpr uint32_t D3dDxt2 = fourCc('D', 'X', 'T', '2');
constexpr uint32_t D3dDxt3 = fourCc('D', 'X', 'T', '3');
constexpr uint32_t D3dDxt4 = fourCc('D', 'X', 'T', '4');
constexpr uint32_t D3dDxt5 = fourCc('D', 'X', 'T', '5');
constexpr uint32_t D3dA8R8G8B8 = 21;
constexpr uint32_t D3dX8R8G8B8 = 22;
constexpr uint32_t D3dR5G6B5 = 23;
constexpr uint32_t D3dX1R5G5B5 = 24;
constexpr uint32_t D3dA1R5G5B5 = 25;
constexpr uint32_t D3dA4R4G4B4 = 26;
constexpr uint32_t D3dL8 = 50;

std::string fixedName(const uint8_t* field, size_t size)
{
    const auto* end = std::find(field, field + size, uint8_t(0));
    return std::string(reinterpret_cast<const char*>(field), size_t(end - field));
}

std::optional<RasterLayout> dxtOf(uint32_t code)
{
    switch (code) {
    case 1: return RasterLayout::Dxt1;
    case 2:
    case 3: return RasterLayout::Dxt3; // DXT2 is DXT3 with premultiplied colours: same blocks
    case 4:
    case 5: return RasterLayout::Dxt5;
    default: return std::nullopt;
    }
}

std::optional<RasterLayout> direct3dLayout(uint32_t format)
{
    switch (format) {
    case D3dDxt1: return RasterLayout::Dxt1;
    case D3dDxt2:
    case D3dDxt3: return RasterLayout::Dxt3;
    case D3dDxt4:
    case D3dDxt5: return RasterLayout::Dxt5;
    case D3dA8R8G8B8: return RasterLayout::Bgra8888;
    case D3dX8R8G8B8: return RasterLayout::Bgr888;
    case D3dR5G6B5: return RasterLayout::Rgb565;
    case D3dX1R5G5B5: return RasterLayout::Rgb555;
    case D3dA1R5G5B5: return RasterLayout::Argb1555;
    case D3dA4R4G4B4: return RasterLayout::Argb4444;
    case D3dL8: return RasterLayout::Lum8;
    default: return std::nullopt;
    }
}

// The layout from the raster format word, the depth deciding where the
// pixel format field is left 0.
std::optional<RasterLayout> rasterLayout(uint32_t format, int depth)
{
    if (format & RasterFormat::Pal4)
        return RasterLayout::Palette4;
    if (format & RasterFormat::Pal8)
        return RasterLayout::Palette8;
    switch (format & RasterFormat::PixelFormatMask) {
    case RasterFormat::Format1555: return RasterLayout::Argb1555;
    case RasterFormat::Format565: return RasterLayout::Rgb565;
    case RasterFormat::Format4444: return RasterLayout::Argb4444;
    case RasterFormat::FormatLum8: return RasterLayout::Lum8;
    case RasterFormat::Format8888: return RasterLayout::Bgra8888;
    case RasterFormat::Format888: return RasterLayout::Bgr888;
    case RasterFormat::Format555: return RasterLayout::Rgb555;
    case 0:
        switch (depth) {
        case 4: return RasterLayout::Palette4;
        case 8: return RasterLayout::Palette8;
        case 16: return RasterLayout::Argb1555;
        case 24: return RasterLayout::Bgr888;
        case 32: return RasterLayout::Bgra8888;
        default: return std::nullopt;
        }
    default: return std::nullopt;
    }
}

std::optional<RasterLayout> layoutOf(const TextureRecord& r, uint8_t compressionByte)
{
    if (r.platform == PlatformD3D9) {
        if (r.rasterFormat & (RasterFormat::Pal4 | RasterFormat::Pal8))
            return rasterLayout(r.rasterFormat, r.depth);
        if (auto l = direct3dLayout(r.alphaOrFormat))
            return l;
        if (compressionByte & FlagCompressed)
            return std::nullopt; // compressed, but by no format this reader knows
        return rasterLayout(r.rasterFormat, r.depth);
    }
    if (compressionByte != 0)
        return dxtOf(compressionByte);
    return rasterLayout(r.rasterFormat, r.depth);
}

// True where the raster format agrees with a classic TypeWord.
bool agreesWithClassic(uint32_t typeWord, uint32_t format)
{
    const uint32_t pixel = format & RasterFormat::PixelFormatMask;
    const bool pal4 = format & RasterFormat::Pal4;
    const bool pal8 = format & RasterFormat::Pal8;
    switch (typeWord) {
    case Paletted8: return !pal4 && (pal8 || format == 0);
    case Colour16: return !pal4 && !pal8 && (pixel == 0 || pixel == RasterFormat::Format1555);
    case Colour32: return !pal4 && !pal8 && (pixel == 0 || pixel == RasterFormat::Format8888);
    default: return false;
    }
}

// The end of the record by its chunk header, or 0 when the header cannot
// be the one of this record (a size too small for the header, or past limit).
int64_t chunkEnd(const uint8_t* header, int64_t fpos, int64_t limit)
{
    const int64_t end = fpos + RecordChunkHeaderSize + int64_t(getU32(header + TextureHeader::ChunkSizeOffset));
    if (end < fpos + TextureHeader::Size || end > limit)
        return 0;
    return end;
}

// Walks the palette and the size words of every level; returns the damage.
std::string walkLevels(ByteWindow& bytes, TextureRecord& r, int levelCount, int64_t limit)
{
    int64_t pos = r.imagePos();
    r.paletteEntries = r.layout ? paletteEntriesOf(*r.layout) : 0;
    if (r.classic && r.typeWord == Paletted8)
        r.paletteEntries = Palette8Entries;
    if (r.paletteEntries) {
        r.palettePos = pos;
        pos += int64_t(r.paletteEntries) * PaletteEntryBytes;
    }
    for (int k = 0; k < levelCount; ++k) {
        if (pos + SizeWordSize > limit) {
            r.pixelsEnd = std::min(pos, limit);
            return "its mip level " + std::to_string(k) + " begins past the end of the dictionary";
        }
        MipLevel level;
        level.sizeWordPos = pos;
        level.size = bytes.u32(pos);
        level.width = levelSide(r.width, k);
        level.height = levelSide(r.height, k);
        pos = level.pixelsPos() + int64_t(level.size);
        if (pos > limit) {
            r.pixelsEnd = level.pixelsPos();
            return "its mip level " + std::to_string(k) + " holds " + std::to_string(level.size) +
                   " bytes, more than the dictionary has left";
        }
        r.levels.push_back(level);
    }
    r.pixelsEnd = pos;
    return {};
}

// The damage of a full-size level whose size word cannot hold its pixels.
// A short smaller level is left to whoever reads it: the texture still
// shows and exports, as the game still draws it.
std::string levelSizeDamage(const TextureRecord& r)
{
    if (!r.layout || r.classic)
        return {};
    for (size_t k = 0; k < std::min<size_t>(1, r.levels.size()); ++k) {
        const MipLevel& level = r.levels[k];
        const int64_t needed = neededLevelBytes(r, level);
        if (int64_t(level.size) < needed)
            return "its mip level " + std::to_string(k) + " (" + std::to_string(level.width) + "x" +
                   std::to_string(level.height) + ") holds " + std::to_string(level.size) + " bytes, " +
                   std::to_string(needed) + " needed";
    }
    return {};
}

} // namespace

int64_t neededLevelBytes(const TextureRecord& r, const MipLevel& level)
{
    if (!r.layout)
        return 0;
    if (*r.layout == RasterLayout::Palette4) {
        const int64_t bytePerPixel = int64_t(level.width) * level.height;
        return int64_t(level.size) >= bytePerPixel ? bytePerPixel
                                                   : levelBytes(RasterLayout::Palette4, 4, level.width, level.height);
    }
    return levelBytes(*r.layout, r.depth, level.width, level.height);
}

bool TextureRecord::hasAlpha() const
{
    if (!layout)
        return false;
    if (*layout == RasterLayout::Dxt1)
        return oneBitAlpha;
    // A palette of 888 colours pads each entry to four bytes; the game draws
    // it opaque, the classic 8-bit kind's too.
    if (isPalette(*layout))
        return (rasterFormat & RasterFormat::PixelFormatMask) != RasterFormat::Format888;
    return layoutHasAlpha(*layout);
}

TextureRecord describeTextureRecord(ByteWindow& bytes, int64_t fpos, int64_t limit)
{
    limit = std::min(limit, bytes.end());
    TextureRecord r;
    r.fpos = fpos;
    const uint8_t* header = bytes.at(fpos, TextureHeader::Size);
    r.platform = getU32(header + TextureHeader::PlatformOffset);
    r.name = fixedName(header + TextureHeader::NameOffset, TextureHeader::NameSize);
    r.mask = fixedName(header + TextureHeader::MaskOffset, TextureHeader::MaskSize);
    r.rasterFormat = getU32(header + TextureHeader::RasterFormatOffset);
    r.alphaOrFormat = getU32(header + TextureHeader::AlphaOrFormatOffset);
    r.width = getU16(header + TextureHeader::WidthOffset);
    r.height = getU16(header + TextureHeader::HeightOffset);
    r.typeWord = getU32(header + TextureHeader::TypeWordOffset);
    r.depth = header[TextureHeader::DepthOffset];
    const uint8_t compressionByte = header[TextureHeader::CompressionOffset];
    const bool chunkIsTexture = getU32(header + TextureHeader::ChunkTypeOffset) == ChunkTextureNative;
    r.textureChunk = chunkIsTexture;
    const int64_t byChunk = chunkEnd(header, fpos, limit);

    r.classic = agreesWithClassic(r.typeWord, r.rasterFormat);
    if (r.classic) {
        r.layout = r.typeWord == Paletted8 ? RasterLayout::Palette8
                 : r.typeWord == Colour16  ? RasterLayout::Argb1555
                                                  : RasterLayout::Bgra8888;
        r.damage = walkLevels(bytes, r, 1, limit);
        const int64_t byLevels = r.pixelsEnd + RecordChunkHeaderSize;
        // The chunk header is trusted only where it is one and leaves room
        // for the closing header; else the classic reading stands alone.
        if (!r.sound()) {
            r.next = chunkIsTexture ? byChunk : 0;
        } else if (chunkIsTexture && byChunk != 0 && byChunk < byLevels) {
            // A sound chunk header that ends before the size word's pixels
            // is the better witness of where the next record begins; the
            // size word is what lies.
            r.next = byChunk;
            r.damage = "its size word (" + std::to_string(r.levels.front().size) +
                       " bytes) reaches past the end of its chunk";
        } else {
            r.next = chunkIsTexture && byChunk >= byLevels ? byChunk : byLevels;
        }
        return r;
    }

    r.layout = layoutOf(r, compressionByte);
    r.oneBitAlpha = r.layout == RasterLayout::Dxt1 &&
                    ((r.rasterFormat & RasterFormat::PixelFormatMask) == RasterFormat::Format1555 ||
                     (r.platform == PlatformD3D9 && (compressionByte & 1)));
    const int levelCount = std::max<int>(1, header[TextureHeader::LevelsOffset]);
    if (levelCount > mostLevelsOf(r.width, r.height)) {
        // A level count the sides cannot have is a wild byte: its size
        // words would be read from pixels. The chunk still tells the end.
        r.pixelsEnd = r.imagePos();
        r.next = byChunk;
        r.damage = "it claims " + std::to_string(levelCount) + " mip levels, more than " +
                   std::to_string(r.width) + "x" + std::to_string(r.height) + " pixels can have (" +
                   std::to_string(mostLevelsOf(r.width, r.height)) + ")";
        return r;
    }
    r.damage = walkLevels(bytes, r, levelCount, byChunk ? byChunk : limit);
    if (byChunk == 0) {
        // Without a usable chunk size the record ends where its extension
        // chunk says, if that chunk is where the levels end.
        if (r.sound() && r.pixelsEnd + RecordChunkHeaderSize <= limit &&
            getU32(bytes.at(r.pixelsEnd, 4)) == ChunkExtension) {
            const int64_t end = r.pixelsEnd + RecordChunkHeaderSize + int64_t(bytes.u32(r.pixelsEnd + 4));
            r.next = end <= limit ? end : 0;
        }
        if (r.sound())
            r.damage = "its chunk size (" + std::to_string(getU32(header + TextureHeader::ChunkSizeOffset)) +
                       " bytes) does not fit the dictionary";
        return r;
    }
    r.next = byChunk;
    if (r.sound() && r.pixelsEnd + RecordChunkHeaderSize > byChunk)
        r.damage = "its pixels reach past the end of its chunk";
    if (r.sound() && int64_t(r.width) * r.height == 0)
        r.damage = "it is " + std::to_string(r.width) + "x" + std::to_string(r.height) + " pixels";
    if (r.sound())
        r.damage = levelSizeDamage(r);
    return r;
}

TextureRecord describeTextureRecord(std::span<const uint8_t> bytes, int64_t fpos, int64_t limit)
{
    ByteWindow window(bytes);
    return describeTextureRecord(window, fpos, limit);
}

std::string kindTextOf(const TextureRecord& r)
{
    if (!r.sound())
        return "damaged";
    if (r.classic)
        return r.typeWord == Paletted8 ? "8bit paletted" : r.typeWord == Colour16 ? "16bit" : "32bit";
    if (!r.layout)
        return "unknown kind";
    std::string text;
    switch (*r.layout) {
    case RasterLayout::Palette4: text = "4bit paletted"; break;
    case RasterLayout::Palette8: text = "8bit paletted"; break;
    case RasterLayout::Argb1555: text = "16bit 1555"; break;
    case RasterLayout::Rgb565: text = "16bit 565"; break;
    case RasterLayout::Argb4444: text = "16bit 4444"; break;
    case RasterLayout::Rgb555: text = "16bit 555"; break;
    case RasterLayout::Lum8: text = "8bit grey"; break;
    case RasterLayout::Bgra8888: text = "32bit"; break;
    case RasterLayout::Bgr888: text = "32bit 888"; break;
    case RasterLayout::Dxt1: text = "DXT1"; break;
    case RasterLayout::Dxt3: text = "DXT3"; break;
    case RasterLayout::Dxt5: text = "DXT5"; break;
    }
    if (r.levels.size() > 1)
        text += ", " + std::to_string(r.levels.size()) + " levels";
    return text;
}

std::string formatTextOf(const TextureRecord& r)
{
    if (!r.layout) {
        char text[64];
        if (r.platform == PlatformD3D9)
            std::snprintf(text, sizeof text, "Direct3D format 0x%x, depth %d", unsigned(r.alphaOrFormat), r.depth);
        else
            std::snprintf(text, sizeof text, "raster format 0x%04x, depth %d", unsigned(r.rasterFormat), r.depth);
        return text;
    }
    std::string text(layoutName(*r.layout));
    if (r.oneBitAlpha)
        text += " 1-bit alpha";
    return text;
}

} // namespace tr
