#pragma once
// The one write of an import: a texture's new record put into the game
// file as one edit of its undo journal, every texture's record checked
// again under the edit's lock first. Every import (the window's, the
// headless one, a folder of pictures) writes through here.
#include "io/file.h"
#include "pixels/import/texture_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tr {

// Where a classic texture's pixel block lies and what it must look like.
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
    int64_t recordPos = -1;   // the record's first byte, whose name field must still hold name; -1: not checked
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

// Checks that the stored size word equals W x H x Bits / 8, that the
// whole block lies inside the dictionary entry and the file, and (with a
// recordPos) that the record there still bears the texture's name, so a
// dictionary rebuilt with another texture of the same size in its place is
// refused too; refuses as tr::Error ("... Nothing was written.") otherwise.
void checkTexturePlace(File& data, const TexturePlace& place);

// Checks the place against the file (above) and returns the block as it is
// stored now.
std::vector<uint8_t> readTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place);

// The classic block as a stored record: its palette (8 bits) and its one
// level's pixels, behind the size word.
StoredRecord storedClassicRecord(const TexturePlace& place, std::vector<uint8_t> block);

// One texture's part of an edit: the ranges its new record asks for, and
// the check that the record is still the one they were made for.
struct TextureWrite {
    std::string name;                     // names the texture's ranges in the journal
    std::function<void(File&)> recheck;   // refuses (tr::Error) when the record changed
    std::vector<FileRange> ranges;
};

// The write a texture's new record asks for. A record of the stored
// record's length (every import today) is written in place: its one range
// (inPlaceRange). This is where a record of another length (a new size,
// kind or level count) is to rebuild the dictionary around it instead.
TextureWrite recordEdit(std::string name, const StoredRecord& stored, std::vector<uint8_t> newRecord,
                        std::function<void(File&)> recheck);

// A texture as an import describes it when it begins: its stored record
// (read once), the target its pictures are encoded to, and the check the
// write repeats under the edit's lock. Every kind is described so; only
// what describes it (and so the check) differs.
struct DescribedTexture {
    std::string name;
    StoredRecord stored;
    TextureTarget target;
    std::function<void(File&)> recheck; // refuses (tr::Error) when the record is no longer the one described
};

// The write of encoded pixels into the described texture: the new record
// (recordWithPixels) and the edit it asks for (recordEdit).
TextureWrite importWrite(const DescribedTexture& texture, const EncodedPixels& encoded);

// Writes the textures as one edit of the data file's undo journal,
// labelled label: under its lock every texture's recheck runs first (the
// first refusal refuses the whole edit, writing nothing), then every range
// is journaled and written. For each write whether all its bytes reached
// the disk; a range whose write failed stays in the edit, so undo takes
// back whatever part of it did; failure then says why, naming the file.
struct TexturesWritten : std::vector<bool> {
    std::string failure;
};
TexturesWritten writeTextures(const std::filesystem::path& dataFile, const std::string& label,
                                std::vector<TextureWrite> writes);

// The same for one texture, raising tr::Error with that failure when its write failed.
void writeTexture(const std::filesystem::path& dataFile, const std::string& label, TextureWrite write);

// The classic block written over the place (which the block must fit
// exactly), the place checked under the edit's lock; on any failed check
// nothing is written and tr::Error says why. One edit labelled by
// importEditLabel, its one range named by the texture.
void writeTextureBlock(const std::filesystem::path& dataFile, const TexturePlace& place,
                       std::span<const uint8_t> block, ImportedPicture what = ImportedPicture::Colour);

} // namespace tr
