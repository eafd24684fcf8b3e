#pragma once
// Builders for game files, for tests, benchmarks and the sample game folder.
// Everything they write carries true chunk sizes and 2048-byte aligned
// archive entries, as the game's own files do, so the readers meet the same
// layout they meet in a real game folder.
#include "formats/raster_layout.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tr::sample {

using Bytes = std::vector<uint8_t>;

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// --- texture records (one RenderWare texture native chunk each)

// Any record: header with the given TypeWord, then body as given (palette,
// size word, pixels...). The chunk sizes cover header and body, and the
// closing extension chunk follows.
Bytes textureRecord(const std::string& name, const std::string& mask, int width, int height,
                    uint32_t typeWord, const Bytes& body);

// 8-bit paletted: 256-entry palette (shorter lists are padded with black)
// and one index per pixel.
Bytes paletted8Record(const std::string& name, const std::string& mask, int width, int height,
                      const std::vector<Rgba>& palette, const Bytes& indices);
// 16-bit: two bytes per pixel, stored as given.
Bytes colour16Record(const std::string& name, const std::string& mask, int width, int height,
                     const Bytes& pixels);
// 32-bit: B G R A per pixel, stored as given.
Bytes colour32Record(const std::string& name, const std::string& mask, int width, int height,
                     const Bytes& bgra);
// 8-bit paletted with several mipmap levels: a kind the readers do not
// recognise; each level has its own size word and pixels.
Bytes mipmapped8Record(const std::string& name, const std::string& mask, int width, int height,
                       int levels, const std::vector<Rgba>& palette);

// --- records of every kind (the layouts of formats/raster_layout.h)

struct RecordShape {
    RasterLayout layout = RasterLayout::Bgra8888;
    int levels = 1;
    uint32_t platform = 8;    // 8 GTA3 / Vice City PC, 9 San Andreas PC
    int depth = 0;            // 0: the depth the games write for the layout
    bool oneBitAlpha = false; // DXT1 with a 1555 raster format
};
// A record of that kind, every level drawn at its size from the seed and
// encoded by the plainest rule of the layout (bits cut, nearest palette
// entry, DXT by libsquish).
Bytes kindRecord(const std::string& name, int width, int height, const RecordShape& shape, int seed);

// Every word of a record as given, for records that lie.
struct RawRaster {
    uint32_t platform = 8;
    uint32_t rasterFormat = 0;
    uint32_t alphaOrFormat = 0;
    uint8_t depth = 0;
    uint8_t levelCount = 0;   // 0: levels.size()
    uint8_t compression = 0;
    Bytes palette;            // as stored (R G B A entries)
    std::vector<Bytes> levels; // each behind its own size word
    Bytes extension;          // the extension chunk's contents
};
Bytes rasterRecord(const std::string& name, const std::string& mask, int width, int height, const RawRaster& raw);

// A San Andreas dictionary: count u16 and device id 2 in the count word.
Bytes dictionarySA(const std::vector<Bytes>& records);

// --- dictionaries and archives

// A texture dictionary of the given records (count = records.size()).
Bytes dictionary(const std::vector<Bytes>& records);
// Same, with a count of our choosing (to build broken dictionaries).
Bytes dictionaryWithCount(const std::vector<Bytes>& records, int32_t count);
// Same, with data in the dictionary's own extension chunk; count as the
// whole count word (a San Andreas device id in its high half).
Bytes dictionaryWithExtension(const std::vector<Bytes>& records, int32_t count, const Bytes& extension);

struct ArchiveEntry {
    std::string name; // at most 24 bytes are stored
    Bytes bytes;      // padded to whole sectors in the data file
};

struct Archive {
    Bytes dir; // 32-byte entries
    Bytes img; // 2048-byte sectors
};
Archive archive(const std::vector<ArchiveEntry>& entries);
void writeArchive(const std::filesystem::path& dirFile, const std::vector<ArchiveEntry>& entries);

// A directory entry of our choosing, for archives whose entries lie.
Bytes directoryEntry(uint32_t positionSectors, uint32_t sizeSectors, const std::string& name);

// A version-2 archive (San Andreas' one ".img"): "VER2", the count, the
// rows, then each entry from a sector boundary.
Bytes versionTwoArchive(const std::vector<ArchiveEntry>& entries);
// A version-2 row of our choosing, for archives whose rows lie: every field
// as given, the name cut or padded with zero bytes to its 24 (a name of 24
// characters has no NUL).
Bytes versionTwoRow(uint32_t positionSectors, uint16_t sizeSectors, uint16_t archiveSizeSectors,
                    const std::string& name);

// --- pictures

// Pixel content that looks like a real texture: a gradient with shapes and a
// word drawn over it (w x h, B G R A top first; alpha varies when withAlpha).
Bytes picture32(int width, int height, const std::string& label, bool withAlpha, int seed);
// The same reduced to a palette and indices (alpha kept in the palette).
void picture8(int width, int height, const std::string& label, bool withAlpha, int seed,
              std::vector<Rgba>& palette, Bytes& indices);
// 16-bit pixels (A1R5G5B5).
Bytes picture16(int width, int height, const std::string& label, int seed);

// --- whole folders

// DIR/models/gta3.dir + gta3.img, DIR/txd/*.txd, DIR/pictures/*, and
// San Andreas' one-file archive DIR/sa/models/gta3.img.
void makeSampleGame(const std::filesystem::path& dir);

// A large archive for benchmarks: entryCount entries of which
// dictionaryCount are dictionaries holding textureCount textures in all.
// bigDictionaryTextures textures go to a dictionary named "big.txd".
// Small: 32x32 textures of the three classic kinds (64 and 128 in the big
// dictionary). GameLike: the kinds a game's own dictionaries hold, DXT1,
// DXT3 and DXT5 with every mip level, 8-bit palettes and 32-bit colour, of
// 64 to 256 pixels (twice that in the big dictionary).
enum class LargeArchiveTextures { Small, GameLike };
struct LargeArchiveStats {
    int entries = 0;
    int dictionaries = 0;
    int textures = 0;
    int64_t imgBytes = 0;
};
LargeArchiveStats makeLargeArchive(const std::filesystem::path& dirFile, int entryCount = 6000,
                                   int dictionaryCount = 1500, int textureCount = 15000,
                                   int bigDictionaryTextures = 200,
                                   LargeArchiveTextures textures = LargeArchiveTextures::Small);

// A copy of an archive (dirFile and its data file, to toDirFile and its
// data file) in which the last byte of each record named by its offset and
// size (to the end of its pixels) is changed: a mod made of those records
// from the copy changes every one of them when applied to the original.
struct RecordSpan {
    int64_t fpos = 0;
    int64_t size = 0;
};
void copyWithChangedRecords(const std::filesystem::path& dirFile, const std::filesystem::path& toDirFile,
                            const std::vector<RecordSpan>& records);

} // namespace tr::sample
