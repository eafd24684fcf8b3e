#pragma once
// Writing a new pixel block over a texture in the game file, in place, with
// the bytes it replaces kept in the file's undo journal.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tr {

// Where a texture's pixel block lies and what it must look like.
struct TexturePlace {
    std::string name;         // the texture's name, for messages
    int64_t imagePos = 0;     // first byte of the block in the data file
    int width = 0;
    int height = 0;
    int bits = 0;             // 8 or 32; other kinds are not written
    int64_t entryBegin = 0;   // the dictionary's bytes in the data file:
    int64_t entryEnd = 0;     //   [entryBegin, entryEnd)
    std::string dictionary;   // the dictionary's name (archive entry or loose file), for the undo history;
                              // empty: the data file's name
};

// What an import puts into a texture, so the undo history tells an alpha
// import from a colour one.
enum class ImportedPicture {
    Colour,         // "Import <texture> into <dictionary>"
    ColourAndAlpha, // "Import <texture> with alpha into <dictionary>"
    Alpha,          // "Import alpha of <texture> into <dictionary>"
};

// The undo history's name of one import.
std::string importEditLabel(const std::filesystem::path& dataFile, const TexturePlace& place,
                            ImportedPicture what = ImportedPicture::Colour);

// Bytes from imagePos to the end of the pixel data: the palette (8 bits),
// the size word and W x H x Bits / 8 pixel bytes.
int64_t textureBlockLength(const TexturePlace& place);

// Checks the place against the file (below) and returns the block as it is
// stored now.
std::vector<uint8_t> readTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place);

// Opens the data file for reading and writing, checks that the stored size
// word equals W x H x Bits / 8 and that the whole block lies inside the
// dictionary entry and the file, and only then writes the block (which must
// have exactly the block's length) over it. Nothing else in the file is
// touched; on any failed check nothing is written and tr::Error says why.
// The write is one edit of the data file's undo journal, labelled by
// importEditLabel, its one range named by the texture: the old block is on
// disk in the journal before the first byte of the data file changes.
void writeTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place,
                       std::span<const uint8_t> block, ImportedPicture what = ImportedPicture::Colour);

} // namespace tr
