#pragma once
// Pictures of textures of every kind: one mip level of a texture row
// decoded into B G R A pixels, rows top first. See texture_decoder.cpp.
#include "formats/texture_entry.h"
#include "formats/texture_record.h"
#include "io/file.h"
#include "pixels/preview/tga_file.h"

#include <filesystem>

namespace tr {

// The record behind a row: for the classic kinds as the row places it
// (ImagePos, Bits), for every other kind described anew from the file at
// the row's FPos. A record that is not sound, or of a kind no decoder
// knows, raises a tr::Error naming the texture and the reason.
TextureRecord decodableRecordOf(File& dataFile, const TextureEntry& texture);

// The raster format word of the row's record (header offset 96), read from
// the file at its FPos; 0 where the file ends before it.
uint32_t rasterFormatOf(File& dataFile, const TextureEntry& texture);

// Level `level` (0 is the full size) of the texture as a picture. Raises a
// tr::Error naming the texture when the level does not exist or holds fewer
// bytes than its size needs; file errors are raised as they come.
DecodedImage decodeTextureLevel(const std::filesystem::path& dataFile, const TextureEntry& texture, int level);
DecodedImage decodeTextureLevel(File& dataFile, const TextureEntry& texture, int level);

// The same from a described record and the level's stored bytes (for
// callers that hold the bytes already, such as a benchmark or the import's
// preview of what it wrote).
DecodedImage decodeLevelBytes(const TextureRecord& record, int level, const uint8_t* palette,
                              const uint8_t* stored, size_t size);

} // namespace tr
