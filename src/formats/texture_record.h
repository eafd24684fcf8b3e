#pragma once
// One texture record of a dictionary, described from its bytes: what kind
// of texture it holds, where its palette and each mip level lie, how long
// it is, and whether its own sizes agree. The layout and the rules are
// explained in texture_record.cpp.
#include "formats/byte_window.h"
#include "formats/raster_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tr {

// --- TextureHeader: the first 112 bytes of a texture record
namespace TextureHeader {
constexpr int Size = 112;
constexpr int ChunkTypeOffset = 0;       // u32, 0x15 for a texture native chunk
constexpr int ChunkSizeOffset = 4;       // u32, bytes of the record behind its 12-byte chunk header
constexpr int PlatformOffset = 24;       // u32, 8 GTA3 / Vice City PC, 9 San Andreas PC
constexpr int NameOffset = 32;
constexpr int NameSize = 32;
constexpr int MaskOffset = 64;
constexpr int MaskSize = 32;
constexpr int RasterFormatOffset = 96;   // u32, see RasterFormat
constexpr int AlphaOrFormatOffset = 100; // u32: platform 8 an alpha flag, platform 9 the Direct3D format
constexpr int WidthOffset = 104;         // u16, pixels
constexpr int HeightOffset = 106;        // u16, pixels
constexpr int TypeWordOffset = 108;      // depth, levels, raster type, compression: one byte each
constexpr int DepthOffset = 108;         // bits per pixel
constexpr int LevelsOffset = 109;        // mip levels stored
constexpr int RasterTypeOffset = 110;
constexpr int CompressionOffset = 111;   // platform 8: 1 DXT1, 3 DXT3, 5 DXT5; platform 9: flags
} // namespace TextureHeader

// --- the raster format word at header offset 96
namespace RasterFormat {
constexpr uint32_t PixelFormatMask = 0x0f00;
constexpr uint32_t Format1555 = 0x0100;
constexpr uint32_t Format565 = 0x0200;
constexpr uint32_t Format4444 = 0x0300;
constexpr uint32_t FormatLum8 = 0x0400;
constexpr uint32_t Format8888 = 0x0500;
constexpr uint32_t Format888 = 0x0600;
constexpr uint32_t Format555 = 0x0a00;
constexpr uint32_t AutoMipmap = 0x1000;
constexpr uint32_t Pal8 = 0x2000;
constexpr uint32_t Pal4 = 0x4000;
constexpr uint32_t Mipmaps = 0x8000;
} // namespace RasterFormat

constexpr uint32_t ChunkTextureNative = 0x15;
constexpr uint32_t ChunkExtension = 0x03;
constexpr int RecordChunkHeaderSize = 12; // type u32, size u32, version u32

// The three TypeWords of single-level uncompressed textures the editor has
// always read, whose rows keep their classic fields and bytes.
enum TypeWord : uint32_t {
    Paletted8 = 0x00040108, // 8 bits, 1 level, raster type 4, uncompressed
    Colour16 = 0x00040110,  // 16 bits
    Colour32 = 0x00040120,  // 32 bits, B G R A
};

// --- behind the header of a classic record
constexpr int PaletteEntries = 256;
constexpr int PaletteEntrySize = 4;   // R, G, B, A
constexpr int PaletteSize = PaletteEntries * PaletteEntrySize;
constexpr int SizeWordSize = 4;       // u32, bytes of pixel data

// One mip level: its size word and the pixels behind it.
struct MipLevel {
    int64_t sizeWordPos = 0;
    uint32_t size = 0; // the size word: bytes of pixels
    int width = 0;
    int height = 0;
    int64_t pixelsPos() const { return sizeWordPos + SizeWordSize; }
};

struct TextureRecord {
    int64_t fpos = 0;           // first byte of the record
    int64_t next = 0;           // first byte behind it: where the next record begins
    uint32_t platform = 0;
    std::string name;
    std::string mask;
    uint32_t rasterFormat = 0;
    uint32_t alphaOrFormat = 0;
    int width = 0;
    int height = 0;
    uint32_t typeWord = 0;
    int depth = 0;
    std::optional<RasterLayout> layout; // empty: a kind this reader does not know
    bool classic = false;       // one of the three classic kinds with an agreeing raster format
    bool textureChunk = false;  // the chunk header says texture native (0x15)
    bool oneBitAlpha = false;   // DXT1 whose raster format says 1555
    int64_t palettePos = 0;     // first palette byte (paletted layouts only)
    int paletteEntries = 0;
    std::vector<MipLevel> levels;
    int64_t pixelsEnd = 0;      // end of the last level's pixels: FPos + SizeBytes
    std::string damage;         // why the record's own sizes cannot be trusted; empty when sound

    bool sound() const { return damage.empty(); }
    // Sound and of a layout every decoder knows.
    bool decodable() const { return sound() && layout.has_value() && !levels.empty(); }
    // The first byte behind the header (palette, or level 0's size word).
    int64_t imagePos() const { return fpos + TextureHeader::Size; }
    int64_t sizeBytes() const { return pixelsEnd - fpos; }
    // True when the pixels can be anything but opaque: not for the layouts
    // without alpha, a DXT1 without its alpha bit, or a palette of 888 colours.
    bool hasAlpha() const;
};

// The bytes of a level's pixels its dimensions need in the record's layout.
// PAL4 indices are one byte per pixel where the size word holds that many,
// else packed two to a byte.
int64_t neededLevelBytes(const TextureRecord& record, const MipLevel& level);

// Describes the record at fpos; limit is the first byte past its dictionary
// (no size reaches past it). The 112 header bytes must lie before limit;
// everything else is checked, and what does not add up is the damage.
TextureRecord describeTextureRecord(ByteWindow& bytes, int64_t fpos, int64_t limit);
TextureRecord describeTextureRecord(std::span<const uint8_t> bytes, int64_t fpos, int64_t limit);

// The Type text a modder recognises: "8bit paletted", "16bit" and "32bit"
// for the classic kinds, else e.g. "DXT1", "4bit paletted", "16bit 565",
// "8bit paletted, 7 levels"; "damaged" for a record that is not sound.
std::string kindTextOf(const TextureRecord& record);

// The Format text: the pixel layout's short name ("DXT5", "PAL4", "565"),
// "DXT1 1-bit alpha" for a DXT1 with alpha, or the raw words of an unknown
// kind.
std::string formatTextOf(const TextureRecord& record);

} // namespace tr
