// The import overwrites a texture's pixels inside a game file that holds
// hundreds of other entries, with no backup. The row that says where the
// pixels are was read earlier and the file may have changed since, or the
// dictionary may have been malformed to begin with; writing on trust would
// then corrupt whatever lies behind. So before the first byte is written the
// stored size word must agree with the texture's width, height and depth, and
// the block must fit inside both the dictionary entry and the file. The write
// itself covers exactly the block, so a texture record keeps its length and
// every other byte of the file keeps its value.
//
// There is no backup, but there is a way back: the write goes through the
// undo journal beside the data file, which keeps the block's old bytes (on
// disk before the data file is touched) so the import can be taken back
// byte for byte, even after a crash half way.
#include "pixels/import/texture_writer.h"

#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"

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

// All checks that need the open file; leaves the file anywhere.
void check(File& file, const TexturePlace& place)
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
    file.seek(begin + paletteBytes(place));
    const uint32_t stored = file.readU32();
    if (int64_t(stored) != pixelBytes(place))
        refuse(place, "its stored pixel size is " + std::to_string(stored) + " bytes, not the "
                          + std::to_string(pixelBytes(place)) + " bytes of " + std::to_string(place.width) + "x"
                          + std::to_string(place.height) + " pixels at " + std::to_string(place.bits) + " bits");
}

} // namespace

int64_t textureBlockLength(const TexturePlace& place)
{
    return paletteBytes(place) + SizeWordBytes + pixelBytes(place);
}

std::vector<uint8_t> readTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place)
{
    File file(dataFile, File::Mode::Read);
    check(file, place);
    file.seek(place.imagePos);
    return file.readBytes(size_t(textureBlockLength(place)));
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

void writeTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place,
                       std::span<const uint8_t> block, ImportedPicture what)
{
    if (int64_t(block.size()) != textureBlockLength(place))
        refuse(place, "the new pixel block has " + std::to_string(block.size()) + " bytes instead of "
                          + std::to_string(textureBlockLength(place)));
    JournaledWrite edit(dataFile, importEditLabel(dataFile, place, what));
    edit.checkFirst([&place](File& data) { check(data, place); });
    edit.add(place.imagePos, std::vector<uint8_t>(block.begin(), block.end()), place.name);
    // A failed range write leaves the edit unmarked in the journal, so undo
    // still takes back whatever part reached the disk.
    const CommitResult written = edit.commit();
    if (!written.front())
        throw Error(written.failure); // names the file and the way back by undo
}

} // namespace tr
