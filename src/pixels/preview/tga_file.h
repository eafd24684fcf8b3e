#pragma once
// Writing the editor's two kinds of TGA file, and reading back the TGA
// images the editor itself builds so a view can show them. The layouts are
// explained in tga_file.cpp.
#include "formats/texture_entry.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tr {

// Header plus 256-entry B G R colour map of the grey TGA, in bytes.
constexpr int GreyTgaPixelOffset = 18 + 256 * 3;

// A picture as a view holds it: 32-bit B G R A pixels, rows top first.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra; // width * height * 4 bytes
};

// Reads the uncompressed TGA kinds this program writes: true-colour 16, 24
// and 32 bits and 8-bit colour-mapped or grey, either row origin. The image
// is read as its header announces it: data shorter than that raises a
// tr::Error, as do other kinds and colour maps this program never writes;
// bytes beyond the announced pixels are ignored.
DecodedImage decodeTga(const std::vector<uint8_t>& tga);

// Grey level of one pixel: (299 R + 587 G + 114 B) div 1000, at most 255.
uint8_t greyLevel(uint8_t r, uint8_t g, uint8_t b);

// The 8-bit grey TGA of a picture: colour map (i, i, i), rows bottom first.
std::vector<uint8_t> encodeGreyTga(const DecodedImage& picture);

// Writes the colour image of a texture to target, creating or replacing it
// only once the whole file is written (a failure leaves no file behind and
// an existing one as it was). Refused, before anything is written, when the
// target is the data file itself or the texture's stored size disagrees
// with its width and height.
void SaveTGA(const std::filesystem::path& dataFile, const TextureEntry& texture,
             const std::filesystem::path& target);

// Writes the grey TGA of a picture to target, creating or replacing it
// only once the whole file is written.
void saveGreyTga(const DecodedImage& picture, const std::filesystem::path& target);

} // namespace tr
