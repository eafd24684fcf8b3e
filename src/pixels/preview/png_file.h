#pragma once
// PNG files of textures, beside the TGA files: a picture any viewer shows
// the right way up, with its alpha. See png_file.cpp.
#include "formats/texture_entry.h"
#include "io/text.h"
#include "pixels/preview/tga_file.h"

#include <filesystem>
#include <vector>

namespace tr {

// A picture as a PNG file's bytes: 8-bit R G B A, or 8-bit grey when grey.
std::vector<uint8_t> encodePng(const DecodedImage& picture, bool grey = false);

// Writes level `level` of a texture of any kind as a PNG file, creating or
// replacing target only once the whole file is written; refused, before
// anything is written, as SaveTGA refuses.
void savePng(const std::filesystem::path& dataFile, const TextureEntry& texture, const std::filesystem::path& target,
             int level = 0);

// Writes a picture's grey levels (its R, G and B are equal, as in an alpha
// view) as an 8-bit grey PNG file.
void saveGreyPng(const DecodedImage& picture, const std::filesystem::path& target);

// True when the file name ends in ".png", letter case ignored.
inline bool isPngName(const std::filesystem::path& target) { return equalsNoCase(target.extension().string(), ".png"); }

} // namespace tr
