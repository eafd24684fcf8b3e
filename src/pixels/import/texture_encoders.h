#pragma once
// The encoders that turn prepared pictures into a texture's stored pixel
// block: the bytes from the texture's ImagePos to the end of its pixels.
#include "pixels/import/prepared_picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tr {

// Palette (256 x R, G, B, A with A = 255), size word W*H, W*H indices.
std::vector<uint8_t> EncodePaletted(const PreparedPicture& colour256, int width, int height);

// Size word W*H*4, then B, G, R, 255 per pixel.
std::vector<uint8_t> EncodeTrueColour(const PreparedPicture& trueColour, int width, int height);

// One palette for pairs of colour (from the 16-colour picture) and alpha
// (the grey picture's level), found by a linear search; when 255 entries are
// taken every further new pair replaces entry 255. Palette, size word W*H,
// W*H indices.
std::vector<uint8_t> MergeColourAndAlpha(const PreparedPicture& colour16, const PreparedPicture& grey, int width,
                                         int height);

// Writes into the stored block of a 32-bit texture (size word and W*H
// pixels of B, G, R, A, as read from the file): the size word W*H*4 and the
// fourth byte of every pixel; the colour bytes stay as they are.
void ReplaceAlpha(const PreparedPicture& grey, int width, int height, std::span<uint8_t> storedBlock);

} // namespace tr
