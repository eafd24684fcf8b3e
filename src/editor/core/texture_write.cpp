// The import overwrites a texture's pixels inside a game file that holds
// hundreds of other entries, with no backup. What says where the pixels are
// was read earlier (minutes earlier, while the user chose a picture) and the
// file may have changed since, or the dictionary may have been malformed to
// begin with; writing on trust would then corrupt whatever lies behind. So
// every texture of an edit is checked again holding the edit's lock, before
// the first byte is written, and one that changed refuses the whole edit.
//
// There is no backup, but there is a way back: the write goes through the
// undo journal beside the data file, which keeps the old bytes (on disk
// before the data file is touched) so the import can be taken back byte for
// byte, even after a crash half way.
//
// A classic block must agree with its place: the stored size word with the
// texture's width, height and depth, and the block with both the dictionary
// entry and the file.
#include "editor/core/texture_write.h"

#include "formats/texture_record.h"
#include "io/error.h"
#include "journal/edit_journal.h"

#include <algorithm>

namespace tr {

namespace {

constexpr int64_t PaletteBytes = 1024; // 256 entries of R, G, B, A, only before 8-bit pixels
constexpr int64_t SizeWordBytes = 4;

int64_t paletteBytes(const TexturePlace& place) { return place.bits == 8 ? PaletteBytes : 0; }

int64_t pixelBytes(const TexturePlace& place)
{
    return int64_t(place.width) * int64_t(place.height) * place.bits / 8;
}

[[noreturn]] void refuse(const TexturePlace& place, const std::string& why)
{
    throw Error("The texture " + place.name + " cannot be written: " + why + ". Nothing was written.");
}

} // namespace

void checkTexturePlace(File& file, const TexturePlace& place)
{
    if (place.bits != 8 && place.bits != 32)
        refuse(place, "only 8-bit paletted and 32-bit textures can be imported");
    if (place.width <= 0 || place.height <= 0)
        refuse(place, "its size is " + std::to_string(place.width) + "x" + std::to_string(place.height));
    const int64_t begin = place.imagePos;
    const int64_t end = begin + textureBlockLength(place);
    if (begin < place.entryBegin || end > place.entryEnd)
        refuse(place, "its pixel block (bytes " + std::to_string(begin) + " to " + std::to_string(end)
                          + ") reaches outside its dictionary (bytes " + std::to_string(place.entryBegin) + " to "
                          + std::to_string(place.entryEnd) + ")");
    if (end > file.size())
        refuse(place, "its pixel block (bytes " + std::to_string(begin) + " to " + std::to_string(end)
                          + ") reaches past the end of the file (" + std::to_string(file.size()) + " bytes)");
    if (place.recordPos >= 0) {
        const int64_t nameEnd = place.recordPos + TextureHeader::NameOffset + TextureHeader::NameSize;
        if (place.recordPos < place.entryBegin || nameEnd > std::min(place.entryEnd, file.size()))
            refuse(place, "its record (byte " + std::to_string(place.recordPos) + ") lies outside its dictionary");
        file.seek(place.recordPos + TextureHeader::NameOffset);
        const std::vector<uint8_t> field = file.readBytes(size_t(TextureHeader::NameSize));
        const std::string named(field.begin(), std::find(field.begin(), field.end(), uint8_t(0)));
        if (named != place.name)
            refuse(place, "the record at byte " + std::to_string(place.recordPos) + " is named " + named + " now");
    }
    file.seek(begin + paletteBytes(place));
    const uint32_t stored = file.readU32();
    if (int64_t(stored) != pixelBytes(place))
        refuse(place, "its stored pixel size is " + std::to_string(stored) + " bytes, not the "
                          + std::to_string(pixelBytes(place)) + " bytes of " + std::to_string(place.width) + "x"
                          + std::to_string(place.height) + " pixels at " + std::to_string(place.bits) + " bits");
}

int64_t textureBlockLength(const TexturePlace& place)
{
    return paletteBytes(place) + SizeWordBytes + pixelBytes(place);
}

std::vector<uint8_t> readTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place)
{
    File file(dataFile, File::Mode::Read);
    checkTexturePlace(file, place);
    file.seek(place.imagePos);
    return file.readBytes(size_t(textureBlockLength(place)));
}

StoredRecord storedClassicRecord(const TexturePlace& place, std::vector<uint8_t> block)
{
    StoredRecord stored;
    stored.begin = place.imagePos;
    stored.bytes = std::move(block);
    if (place.bits == 8)
        stored.palette = FilePiece{place.imagePos, PaletteBytes};
    stored.levels.push_back({place.imagePos + paletteBytes(place) + SizeWordBytes, pixelBytes(place)});
    return stored;
}

std::string importEditLabel(const std::filesystem::path& dataFile, const TexturePlace& place, ImportedPicture what)
{
    const std::string dictionary = place.dictionary.empty() ? dataFile.filename().string() : place.dictionary;
    switch (what) {
    case ImportedPicture::ColourAndAlpha:
        return "Import " + place.name + " with alpha into " + dictionary;
    case ImportedPicture::Alpha:
        return "Import alpha of " + place.name + " into " + dictionary;
    case ImportedPicture::Colour:
        break;
    }
    return "Import " + place.name + " into " + dictionary;
}

TextureWrite recordEdit(std::string name, const StoredRecord& stored, std::vector<uint8_t> newRecord,
                        std::function<void(File&)> recheck)
{
    TextureWrite write{std::move(name), std::move(recheck), {}};
    // Every import today keeps the record's length, so the record is
    // rewritten in place. A record of another length moves the bytes behind
    // it and changes the lengths that count them (the dictionary's, the
    // archive entry's): that write rebuilds the dictionary, and is decided
    // here by the lengths.
    write.ranges.push_back(inPlaceRange(stored, std::move(newRecord)));
    return write;
}

TextureWrite importWrite(const DescribedTexture& texture, const EncodedPixels& encoded)
{
    // The write carries the record's size words (and any slack behind a
    // level) with the values read when the import began; so those bytes
    // too must still be what the file holds.
    std::vector<FileRange> kept;
    for (const FilePiece& stretch : keptStretches(texture.stored)) {
        const std::span<const uint8_t> bytes = storedBytes(texture.stored, stretch);
        kept.push_back({stretch.offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    auto recheck = [described = texture.recheck, name = texture.name, kept = std::move(kept)](File& data) {
        if (described)
            described(data);
        for (const FileRange& range : kept) {
            data.seek(range.offset);
            if (data.readBytes(range.bytes.size()) != range.bytes)
                throw Error("The texture " + name + " cannot be written: its record changed since the import began"
                            + " (bytes " + std::to_string(range.offset) + " to "
                            + std::to_string(range.offset + int64_t(range.bytes.size())) + "). Nothing was written.");
        }
    };
    return recordEdit(texture.name, texture.stored, recordWithPixels(texture.stored, encoded), std::move(recheck));
}

TexturesWritten writeTextures(const std::filesystem::path& dataFile, const std::string& label,
                              std::vector<TextureWrite> writes)
{
    JournaledWrite edit(dataFile, label);
    edit.checkFirst([&writes](File& data) {
        for (const TextureWrite& write : writes)
            if (write.recheck)
                write.recheck(data);
    });
    std::vector<size_t> rangesOf;
    for (TextureWrite& write : writes) {
        rangesOf.push_back(write.ranges.size());
        for (FileRange& range : write.ranges)
            edit.add(range.offset, std::move(range.bytes), write.name);
    }
    const CommitResult written = edit.commit();
    TexturesWritten whole;
    whole.failure = written.failure;
    size_t next = 0;
    for (const size_t count : rangesOf) {
        bool all = true;
        for (size_t i = 0; i < count; ++i)
            all = written[next++] && all;
        whole.push_back(all);
    }
    return whole;
}

void writeTexture(const std::filesystem::path& dataFile, const std::string& label, TextureWrite write)
{
    std::vector<TextureWrite> writes;
    writes.push_back(std::move(write));
    const TexturesWritten written = writeTextures(dataFile, label, std::move(writes));
    if (!written.front())
        throw Error(written.failure); // names the file and the way back by undo
}

void writeTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place,
                       std::span<const uint8_t> block, ImportedPicture what)
{
    if (int64_t(block.size()) != textureBlockLength(place))
        refuse(place, "the new pixel block has " + std::to_string(block.size()) + " bytes instead of "
                          + std::to_string(textureBlockLength(place)));
    // The block is written whole: its size word, already checked to be the
    // stored one, is a piece the record keeps.
    writeTexture(dataFile, importEditLabel(dataFile, place, what),
                 {place.name, [place](File& data) { checkTexturePlace(data, place); },
                  {FileRange{place.imagePos, std::vector<uint8_t>(block.begin(), block.end())}}});
}

} // namespace tr
