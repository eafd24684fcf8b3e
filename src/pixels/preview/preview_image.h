#pragma once
// The colour and alpha images the editor previews, built as complete
// uncompressed TGA files in memory. The layout is explained in
// preview_image.cpp.
#include "formats/texture_entry.h"
#include "pixels/preview/tga_file.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tr {

// Length of the TGA header both images begin with, in bytes.
constexpr int PreviewHeaderSize = 18;

// The texture's colours: 32-bit B G R A rows top first (descriptor 0x28) for
// 8-bit and 32-bit textures, the stored 16-bit pixels for a 16-bit one, and
// for every other kind its decoded level (level 0 unless asked), 32-bit as
// well. A damaged row, or one of a kind no decoder knows, raises a
// tr::Error naming the texture and the reason.
std::vector<uint8_t> BuildColourImage(const std::filesystem::path& dataFile,
                                      const TextureEntry& texture, int level = 0);

// The texture's alpha as a grey 32-bit picture (a, a, a, a per texel);
// for a classic 16-bit texture the same image as BuildColourImage.
std::vector<uint8_t> BuildAlphaImage(const std::filesystem::path& dataFile,
                                     const TextureEntry& texture, int level = 0);

// The 32-bit top-first TGA of a decoded picture, as the two images above
// build it for the kinds beyond the classic three.
std::vector<uint8_t> decodedTga(const DecodedImage& picture);

// Raises a tr::Error giving both figures when a classic texture's stored
// pixel size disagrees with its width and height (or either is 0): its
// image could be built, but a TGA file of it would announce pixels it does
// not hold; for every other kind, when the row is damaged or of a kind no
// decoder knows. The files written from a texture are checked with it first.
void requireSavableSize(const TextureEntry& texture);

// The file "Save Alpha-Channel" writes for a texture: its alpha image as the
// view shows it, turned into the 8-bit grey TGA (see tga_file.h).
std::vector<uint8_t> buildAlphaGreyImage(const std::filesystem::path& dataFile,
                                         const TextureEntry& texture);

} // namespace tr
