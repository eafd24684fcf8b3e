#pragma once
// The working form of a picture between loading and reduction: 8-bit
// channels R, G, B, A per pixel, rows from the top down, no padding. Alpha
// rides along through the resampling; the reductions read R, G, B only.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tr {

using std::size_t;

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // 4 * width * height bytes

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {}
    size_t pixelCount() const { return size_t(width) * size_t(height); }
    uint8_t* pixel(int x, int y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const uint8_t* pixel(int x, int y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// Whether any pixel of the image is less than fully opaque: a picture
// without one carries no alpha of its own, whatever its file format holds.
inline bool hasAlpha(const RgbaImage& image)
{
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 255)
            return true;
    return false;
}

} // namespace tr
