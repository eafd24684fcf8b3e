#pragma once
// Floyd-Steinberg error diffusion onto a palette and onto grey levels.
#include "pixels/import/palette_search.h"
#include "pixels/import/rgba_image.h"

#include <cstdint>
#include <vector>

namespace tr {

// One palette index per pixel, rows from the top, choosing for each pixel
// the entry nearest to its colour plus the error carried to it.
std::vector<uint8_t> diffuseToPalette(const RgbaImage& picture, const std::vector<Rgb>& palette);

// The grey value 0.299 R + 0.587 G + 0.114 B of each pixel, without rounding.
float greyOf(uint8_t r, uint8_t g, uint8_t b);

// One grey level per pixel, each one of the 16 levels 0, 17, 34, ..., 255,
// from the pixels' grey values with the same diffusion.
std::vector<uint8_t> diffuseToGreyLevels(const RgbaImage& picture);

} // namespace tr
