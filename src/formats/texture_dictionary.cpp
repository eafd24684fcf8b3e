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
// A texture record opens with a 112-byte header:
//
//   record offset 0    32  chunk headers, platform and filter words
//   record offset 32   32  texture name, up to the first zero byte
//   record offset 64   32  mask name, likewise (the texture's alpha mask)
//   record offset 96    8  raster format and alpha words
//   record offset 104  u16 width in pixels;  106 u16 height in pixels
//   record offset 108  u32 TypeWord: depth, mipmap levels, raster type and
//                          compression, one byte each
//
// For the three TypeWords the game uses for single-level uncompressed
// textures (8-bit paletted, 16-bit and 32-bit) the layout behind the header
// is known: a 1024-byte R G B A palette for 8 bits, a u32 size word, that
// many pixel bytes, and a 12-byte closing chunk header. The reader walks
// those records by the size word, as the writers of textures (import and
// patcher) do, so SizeBytes (header to end of pixels) is exactly the span
// they overwrite.
//
// Every other record (several mipmap levels, compressed rasters, other
// depths) still gets its row, with the fields only a known kind can fill
// left empty. The walk steps over it by the size in its own first chunk
// header (size + 12 bytes), so the textures behind it are listed too.
//
// A count or a size word is only a claim. Every record must lie inside the
// dictionary's entry and inside the data file; the first one that does not
// ends the walk with an error naming the dictionary and the texture, after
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

// Header bytes are fetched through a window of this many bytes, so a
// dictionary of small records costs a few large reads rather than one read
// per record, and large pixel blocks are skipped without being read.
constexpr size_t WindowSize = 64 * 1024;

constexpr int64_t LargestPosition = std::numeric_limits<int32_t>::max();

// A read-only view of [begin, end) of the data file. Over an open file it
// is refilled on demand, up to WindowSize bytes from the position asked
// for; over the file's bytes in memory (a mapping) it hands out pointers
// into them, so only the bytes the walk interprets are ever touched.
class Window {
public:
    Window(File& file, int64_t end) : file_(&file), end_(end) {}
    explicit Window(std::span<const uint8_t> whole) : whole_(whole.data()), end_(int64_t(whole.size())) {}

    // Pointer to count bytes at pos; the caller has checked pos + count <= end.
    const uint8_t* at(int64_t pos, size_t count)
    {
        if (whole_)
            return whole_ + pos;
        if (pos < start_ || pos + int64_t(count) > start_ + int64_t(bytes_.size())) {
            const int64_t length = std::min<int64_t>(std::max(count, WindowSize), end_ - pos);
            bytes_.resize(size_t(length));
            file_->seek(pos);
            file_->read(bytes_.data(), bytes_.size());
            start_ = pos;
        }
        return bytes_.data() + (pos - start_);
    }

private:
    File* file_ = nullptr;
    const uint8_t* whole_ = nullptr;
    int64_t end_;
    int64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

std::string fixedName(const uint8_t* field, size_t size)
{
    const auto* end = std::find(field, field + size, uint8_t(0));
    return std::string(reinterpret_cast<const char*>(field), size_t(end - field));
}

std::string dictionaryLabel(std::string_view name, int64_t fpos)
{
    if (!name.empty())
        return "Texture dictionary " + std::string(name);
    return "The texture dictionary at byte " + std::to_string(fpos);
}

} // namespace

std::string_view typeTextOf(uint32_t typeWord)
{
    switch (typeWord) {
    case Paletted8: return "8bit paletted";
    case Colour16: return "16bit";
    case Colour32: return "32bit";
    default: return {};
    }
}

int bitsOf(uint32_t typeWord)
{
    switch (typeWord) {
    case Paletted8: return 8;
    case Colour16: return 16;
    case Colour32: return 32;
    default: return 0;
    }
}

namespace {

// The walk itself, over either kind of window; fileSize bounds every entry.
void walkDictionary(Window& window, int64_t fileSize, int64_t dictionaryFPos, int32_t dictionaryPos,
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
    const int32_t count = int32_t(getU32(window.at(dictionaryFPos + DictionaryCountOffset, 4)));

    int64_t pos = dictionaryFPos + DictionaryRecordsOffset;
    for (int32_t k = 1; k <= count; ++k) {
        if (pos + TextureHeader::Size > end)
            throw Error(label + " claims " + std::to_string(count) + " textures but ends after " +
                        std::to_string(k - 1));
        const uint8_t* header = window.at(pos, TextureHeader::Size);
        TextureEntry t;
        t.fpos = int32_t(pos);
        t.pos = k;
        t.dirId = dictionaryPos;
        t.name = fixedName(header + TextureHeader::NameOffset, TextureHeader::NameSize);
        t.desc = fixedName(header + TextureHeader::MaskOffset, TextureHeader::MaskSize);
        t.width = getU16(header + TextureHeader::WidthOffset);
        t.height = getU16(header + TextureHeader::HeightOffset);
        t.dimensions = std::to_string(t.width) + "x" + std::to_string(t.height);
        const uint32_t typeWord = getU32(header + TextureHeader::TypeWordOffset);
        const uint32_t chunkSize = getU32(header + ChunkSizeOffset);
        const std::string texture = label + ": texture " + std::to_string(k) + " (" + t.name + ")";

        int64_t next;
        if (const int bits = bitsOf(typeWord)) {
            t.type = typeTextOf(typeWord);
            t.bits = bits;
            t.paletted = typeWord == Paletted8;
            t.imagePos = int32_t(pos + TextureHeader::Size);
            const int64_t sizeWordPos = pos + TextureHeader::Size + (typeWord == Paletted8 ? PaletteSize : 0);
            if (sizeWordPos + SizeWordSize > end)
                throw Error(texture + " reaches past the end of the dictionary");
            const uint32_t size = getU32(window.at(sizeWordPos, SizeWordSize));
            const int64_t pixelsEnd = sizeWordPos + SizeWordSize + int64_t(size);
            if (pixelsEnd > end)
                throw Error(texture + " has " + std::to_string(size) +
                            " bytes of pixels, more than the dictionary holds");
            t.size = int32_t(size);
            t.sizeBytes = int32_t(pixelsEnd - pos);
            next = pixelsEnd + ChunkHeaderSize;
        } else {
            const int64_t length = int64_t(chunkSize) + ChunkHeaderSize;
            if (length < TextureHeader::Size)
                throw Error(texture + " has a chunk header too short for a texture");
            if (pos + length > end)
                throw Error(texture + " reaches past the end of the dictionary");
            t.sizeBytes = UnrecognisedSizeBytes;
            next = pos + length;
        }
        sink(t);
        pos = next;
    }
}

} // namespace

void listDictionaryTextures(File& dataFile, int64_t dictionaryFPos, int32_t dictionaryPos, int64_t entrySize,
                            std::string_view dictionaryName, const TextureSink& sink)
{
    const int64_t fileSize = dataFile.size();
    Window window(dataFile, entrySize < 0 ? fileSize : std::min(fileSize, dictionaryFPos + entrySize));
    walkDictionary(window, fileSize, dictionaryFPos, dictionaryPos, entrySize, dictionaryName, sink);
}

void listDictionaryTextures(std::span<const uint8_t> dataFile, int64_t dictionaryFPos, int32_t dictionaryPos,
                            int64_t entrySize, std::string_view dictionaryName, const TextureSink& sink)
{
    Window window(dataFile);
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
