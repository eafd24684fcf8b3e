#pragma once
// Choice of a palette of at most N colours for a picture.
#include "pixels/palette_search.h"
#include "pixels/rgba_image.h"

#include <vector>

namespace tr {

// The colours (R, G, B; alpha is not looked at) that best stand for the
// picture's pixels, at most maxColours of them. A picture with no more
// distinct colours than that gets exactly its own colours, in ascending
// order of their packed value 0xRRGGBB.
std::vector<Rgb> ChoosePalette(const RgbaImage& picture, int maxColours);

// The distinct colours of the picture with the number of pixels of each,
// ascending by packed value 0xRRGGBB.
struct ColourCount {
    uint32_t rgb;
    uint32_t count;
};
std::vector<ColourCount> CountColours(const RgbaImage& picture);

} // namespace tr
