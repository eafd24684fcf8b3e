#pragma once
// Texture dictionaries (".txd") as the game stores them. The byte layout and
// why the reader walks it as it does are explained in texture_dictionary.cpp.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "formats/texture_record.h"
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

// Device ids a San Andreas dictionary stores in the high half of its count
// word (its count is 16 bits); a count word whose high half is one of these
// is read as the low 16 bits alone.
constexpr uint32_t LargestDeviceId = 15;

// SizeBytes of a damaged record: nothing of it is carried anywhere.
constexpr int32_t DamagedSizeBytes = 0;

// The texture count of a dictionary from its count word.
int32_t textureCountOf(uint32_t countWord);

// The row of a described record.
TextureEntry textureEntryOf(const TextureRecord& record, int32_t pos, int32_t dictionaryPos);

using TextureSink = std::function<void(const TextureEntry&)>;

// Walks the dictionary at dictionaryFPos in an open data file and hands
// each record's row to sink as soon as it is read, in dictionary order.
// entrySize bounds the dictionary (-1: it runs to the end of the file). A
// record whose own sizes do not add up is handed on as a damaged row and the
// walk goes on behind it where its end can be told (else it ends there); a
// count that claims more records than the dictionary holds ends the walk
// with a tr::Error naming the dictionary, after the rows read before it
// were handed on. dictionaryName only words those errors. The
// file is read in large runs (fewest calls: the editor lists one
// dictionary and previews it next).
void listDictionaryTextures(File& dataFile, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName,
                            const TextureSink& sink);
// The same, for a caller that walks many dictionaries of one file and
// knows its length (fileSize), which is then not asked of the system again.
void listDictionaryTextures(File& dataFile, int64_t fileSize, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName, const TextureSink& sink);

// The same walk over the data file's bytes in memory (a MappedFile): the
// same rows and errors, and only the bytes it interprets are touched: the
// dictionary's head and count, each record's header and size word, never
// a palette or pixel byte.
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
