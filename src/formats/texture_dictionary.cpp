// The texture dictionary
//
// A ".txd" is a RenderWare texture dictionary as the PC game stores it: a
// tree of chunks, each opening with a 12-byte header (type u32, size u32 of
// what follows, version u32). The dictionary chunk holds a struct chunk with
// the texture count and then one texture native chunk per texture:
//
//   dictionary offset 0    24 bytes  dictionary and struct chunk headers
//   dictionary offset 24   i32       texture count (0 or less: no textures)
//   dictionary offset 28             the texture records, back to back
//
// San Andreas dictionaries (RenderWare 3.6) keep a 16-bit count and a 16-bit
// device id in the count word; a count word whose high half is a device id
// is read as its low half.
//
// What a texture record holds and how its kind and length are told is
// texture_record.cpp's business; this walk hands on one row per record and
// steps to the next record where the record says it begins. A record whose
// own sizes do not add up is listed as damaged with the reason, and the walk
// goes on behind it wherever its end can still be told, so one bad record
// does not hide the textures behind it.
//
// A count or a size word is only a claim. Every record must lie inside the
// dictionary's entry and inside the data file; a count that claims more
// records than fit ends the walk with an error naming the dictionary, after
// the rows before it were handed on, instead of listing bytes that belong to
// the next entry or do not exist. Positions are kept in signed 32-bit
// fields, so the walk also ends where a position would no longer fit.
#include "formats/texture_dictionary.h"

#include "io/error.h"

#include <algorithm>
#include <limits>
#include <span>

namespace tr {

namespace {

constexpr int64_t LargestPosition = std::numeric_limits<int32_t>::max();

std::string dictionaryLabel(std::string_view name, int64_t fpos)
{
    if (!name.empty())
        return "Texture dictionary " + std::string(name);
    return "The texture dictionary at byte " + std::to_string(fpos);
}

} // namespace

int32_t textureCountOf(uint32_t countWord)
{
    const uint32_t high = countWord >> 16;
    if (high >= 1 && high <= LargestDeviceId)
        return int32_t(countWord & 0xffff);
    return int32_t(countWord);
}

TextureEntry textureEntryOf(const TextureRecord& r, int32_t pos, int32_t dictionaryPos)
{
    TextureEntry t;
    t.fpos = int32_t(r.fpos);
    t.pos = pos;
    t.dirId = dictionaryPos;
    t.name = r.name;
    t.desc = r.mask;
    t.width = r.width;
    t.height = r.height;
    t.dimensions = std::to_string(t.width) + "x" + std::to_string(t.height);
    t.type = kindTextOf(r);
    t.format = formatTextOf(r);
    t.levels = int32_t(r.levels.size());
    if (!r.sound()) {
        t.problem = r.damage;
        t.sizeBytes = DamagedSizeBytes;
        return t;
    }
    t.imagePos = int32_t(r.imagePos());
    t.size = int32_t(r.levels.front().size);
    t.sizeBytes = int32_t(r.sizeBytes());
    t.depth = r.depth;
    if (r.classic) {
        t.bits = r.typeWord == Paletted8 ? 8 : r.typeWord == Colour16 ? 16 : 32;
        t.paletted = r.typeWord == Paletted8;
    }
    return t;
}

namespace {

// The walk itself, over either kind of window; fileSize bounds every entry.
void walkDictionary(ByteWindow& window, int64_t fileSize, int64_t dictionaryFPos, int32_t dictionaryPos,
                    int64_t entrySize, std::string_view dictionaryName, const TextureSink& sink)
{
    const std::string label = dictionaryLabel(dictionaryName, dictionaryFPos);
    if (dictionaryFPos < 0 || dictionaryFPos > fileSize)
        throw Error(label + " lies outside the data file");
    int64_t end = entrySize < 0 ? fileSize : std::min(fileSize, int64_t(dictionaryFPos) + entrySize);
    end = std::min(end, LargestPosition);

    if (dictionaryFPos + DictionaryRecordsOffset > end)
        throw Error(label + " is too short to hold a texture count");
    // Without this any 28 bytes would "open" as a dictionary, and a count of
    // zero or less would list them as an empty one. The version stamps
    // beside the types differ between the game's releases and are not read.
    const uint8_t* head = window.at(dictionaryFPos, DictionaryRecordsOffset);
    if (getU32(head) != ChunkTextureDictionary || getU32(head + ChunkHeaderSize) != ChunkStruct)
        throw Error(label + " is no texture dictionary: it does not begin with the chunks of one");
    const int32_t count = textureCountOf(getU32(window.at(dictionaryFPos + DictionaryCountOffset, 4)));

    int64_t pos = dictionaryFPos + DictionaryRecordsOffset;
    for (int32_t k = 1; k <= count; ++k) {
        if (pos + TextureHeader::Size > end)
            throw Error(label + " claims " + std::to_string(count) + " textures but ends after " +
                        std::to_string(k - 1));
        const TextureRecord record = describeTextureRecord(window, pos, end);
        // Only the classic kinds were ever written without their chunk
        // header; any other bytes that do not open a texture chunk are no
        // record at all (padding behind a dictionary whose count lies).
        if (!record.classic && !record.textureChunk)
            throw Error(label + " claims " + std::to_string(count) + " textures but holds " +
                        std::to_string(k - 1) + ": texture " + std::to_string(k) + " is no texture record");
        sink(textureEntryOf(record, k, dictionaryPos));
        // A damaged record whose end cannot be told hides what follows it;
        // its row says why, so the walk ends there without an error.
        if (!record.sound() && (record.next <= pos || record.next > end))
            return;
        pos = record.next;
    }
}

} // namespace

void listDictionaryTextures(File& dataFile, int64_t dictionaryFPos, int32_t dictionaryPos, int64_t entrySize,
                            std::string_view dictionaryName, const TextureSink& sink)
{
    listDictionaryTextures(dataFile, dataFile.size(), dictionaryFPos, dictionaryPos, entrySize, dictionaryName, sink);
}

void listDictionaryTextures(File& dataFile, int64_t fileSize, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName, const TextureSink& sink)
{
    ByteWindow window(dataFile, entrySize < 0 ? fileSize : std::min(fileSize, dictionaryFPos + entrySize));
    walkDictionary(window, fileSize, dictionaryFPos, dictionaryPos, entrySize, dictionaryName, sink);
}

void listDictionaryTextures(std::span<const uint8_t> dataFile, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName, const TextureSink& sink)
{
    ByteWindow window(dataFile);
    walkDictionary(window, int64_t(dataFile.size()), dictionaryFPos, dictionaryPos, entrySize, dictionaryName,
                   sink);
}

std::vector<TextureEntry> readDictionaryTextures(const std::filesystem::path& dataFile, int64_t dictionaryFPos,
                                                 int32_t dictionaryPos, int64_t entrySize)
{
    File file(dataFile, File::Mode::Read);
    std::vector<TextureEntry> textures;
    listDictionaryTextures(file, dictionaryFPos, dictionaryPos, entrySize, {},
                           [&](const TextureEntry& t) { textures.push_back(t); });
    return textures;
}

void ReadDictionary(const std::filesystem::path& dataFile, const ResourceEntry& dictionary, RecordTable& table)
{
    File file(dataFile, File::Mode::Read);
    listDictionaryTextures(file, dictionary.fpos, dictionary.pos, dictionary.size, dictionary.name,
                           [&](const TextureEntry& t) { appendTextureEntry(table, t); });
}

} // namespace tr
