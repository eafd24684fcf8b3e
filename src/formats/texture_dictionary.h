#pragma once
// Texture dictionaries (".txd") as the game stores them. The byte layout and
// why the reader walks it as it does are explained in texture_dictionary.cpp.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "io/file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace tr {

// --- dictionary, offsets from its first byte
constexpr int DictionaryCountOffset = 24;   // texture count, signed 32-bit
constexpr int DictionaryRecordsOffset = 28; // first texture record

// --- RenderWare chunk header: type u32, size u32, version u32
constexpr int ChunkHeaderSize = 12;
constexpr int ChunkSizeOffset = 4;
// Chunk types: a dictionary opens with a texture dictionary chunk whose
// first child is the struct holding the texture count.
constexpr uint32_t ChunkStruct = 0x01;
constexpr uint32_t ChunkTextureDictionary = 0x16;

// --- TextureHeader: the first 112 bytes of a texture record
namespace TextureHeader {
constexpr int Size = 112;
constexpr int NameOffset = 32;
constexpr int NameSize = 32;
constexpr int MaskOffset = 64;
constexpr int MaskSize = 32;
constexpr int WidthOffset = 104;  // u16, pixels
constexpr int HeightOffset = 106; // u16, pixels
constexpr int TypeWordOffset = 108;
} // namespace TextureHeader

// --- behind the header of a recognised record
constexpr int PaletteEntries = 256;
constexpr int PaletteEntrySize = 4;   // R, G, B, A
constexpr int PaletteSize = PaletteEntries * PaletteEntrySize;
constexpr int SizeWordSize = 4;       // u32, bytes of pixel data

// SizeBytes of a row whose TypeWord is not recognised.
constexpr int32_t UnrecognisedSizeBytes = 100;

// The 32-bit word at header offset 108: depth (byte 108), mipmap levels
// (109), raster type (110), compression (111). Only these three are known.
enum TypeWord : uint32_t {
    Paletted8 = 0x00040108, // 8 bits, 1 level, raster type 4, uncompressed
    Colour16 = 0x00040110,  // 16 bits
    Colour32 = 0x00040120,  // 32 bits, B G R A
};

// The Type text of a recognised TypeWord, or empty.
std::string_view typeTextOf(uint32_t typeWord);
// The depth in bits of a recognised TypeWord, or 0.
int bitsOf(uint32_t typeWord);

using TextureSink = std::function<void(const TextureEntry&)>;

// Walks the dictionary at dictionaryFPos in an open data file and hands
// each record's row to sink as soon as it is read, in dictionary order.
// entrySize bounds the dictionary (-1: it runs to the end of the file); a
// count or size that reaches past the dictionary or the file ends the walk
// with a tr::Error naming the dictionary and texture, after the rows read
// before it were handed on. dictionaryName only words those errors. The
// file is read in large runs (fewest calls: the editor lists one
// dictionary and previews it next).
void listDictionaryTextures(File& dataFile, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName,
                            const TextureSink& sink);

// The same walk over the data file's bytes in memory (a MappedFile): the
// same rows and errors, and only the bytes it interprets are touched: the
// dictionary's head and count, each record's header and size word, never
// a palette or pixel byte. The patcher indexes every dictionary of an
// archive this way.
void listDictionaryTextures(std::span<const uint8_t> dataFile, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName,
                            const TextureSink& sink);

// The rows of one dictionary, in dictionary order (errors as above; the
// rows read before an error are lost to the caller here).
std::vector<TextureEntry> readDictionaryTextures(const std::filesystem::path& dataFile,
                                                 int64_t dictionaryFPos, int32_t dictionaryPos,
                                                 int64_t entrySize /* -1: to end of file */);

// Appends one row per texture record of the dictionary to the texture
// table. On an error the rows read before it stay in the table.
void ReadDictionary(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                    RecordTable& table);

} // namespace tr
