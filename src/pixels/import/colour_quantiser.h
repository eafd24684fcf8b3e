#pragma once
// Choice of a palette of at most N colours for a picture.
#include "pixels/import/palette_search.h"
#include "pixels/import/rgba_image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tr {

// One palette entry: R, G, B and, where the palette keeps it, A.
using PaletteEntry = std::array<uint8_t, 4>;

// The median-cut choice (below) over the first `channels` channels of the
// picture's pixels: 3 chooses R, G, B (the entries' A is 0), 4 chooses
// R, G, B, A as one colour space. A picture with no more distinct colours
// than maxColours gets exactly its own, ascending by their packed value.
// Throws std::invalid_argument for another channel count.
std::vector<PaletteEntry> chooseMedianCutPalette(const RgbaImage& picture, int maxColours, int channels);

// The colours (R, G, B; alpha is not looked at) that best stand for the
// picture's pixels, at most maxColours of them. A picture with no more
// distinct colours than that gets exactly its own colours, in ascending
// order of their packed value 0xRRGGBB.
std::vector<Rgb> choosePalette(const RgbaImage& picture, int maxColours);

// The palette with each entry moved to the mean colour of the pixels that
// the indices (one per pixel, as from diffuseToPalette) give it; entries no
// pixel took stay as they are.
std::vector<Rgb> fitPaletteToIndices(const RgbaImage& picture, const std::vector<Rgb>& palette,
                                     const std::vector<uint8_t>& indices);

// The distinct colours of the picture with the number of pixels of each,
// ascending by packed value 0xRRGGBB.
struct ColourCount {
    uint32_t rgb;
    uint32_t count;
};
std::vector<ColourCount> countColours(const RgbaImage& picture);

} // namespace tr
