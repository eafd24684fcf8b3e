// A thumbnail pixel stands for the block of texels it covers: the texel
// columns from x * width / edge up to (x + 1) * width / edge, and the same
// for the rows, at least one of each. Reducing, the block's colours are
// averaged weighed by their alpha and then laid over the check's grey with
// the block's mean alpha, which is the average of what the combined view
// would show for each texel; enlarging, each block is one texel, so a 2x1
// texture shows two sharp halves instead of a blur.
//
// With C the sum of colour times alpha over the block's n texels and A the
// sum of their alphas (both in 0..255 units), a channel comes out as
// (C + grey * (255 n - A)) / (255 n), rounded. A block of one colour and
// one alpha thus gives exactly the value the combined view draws.
#include "editor/core/texture_thumbnail.h"

#include "io/file_lock.h"
#include "pixels/preview/texture_decoder.h"

#include <algorithm>
#include <cstdint>

namespace tr {

namespace {

constexpr int64_t Opaque = 255;

// The first and one-past-last texel a thumbnail pixel covers along one side.
std::pair<int64_t, int64_t> coveredTexels(int64_t at, int64_t texels, int64_t pixels)
{
    const int64_t first = at * texels / pixels;
    return {first, std::max(first + 1, (at + 1) * texels / pixels)};
}

} // namespace

DecodedImage thumbnailOf(const DecodedImage& picture, int edge)
{
    const int64_t width = picture.width;
    const int64_t height = picture.height;
    if (edge <= 0 || width <= 0 || height <= 0 || int64_t(picture.bgra.size()) < width * height * 4)
        return {};
    DecodedImage thumbnail;
    thumbnail.width = width >= height ? edge : int(std::max<int64_t>(1, (width * edge + height / 2) / height));
    thumbnail.height = width >= height ? int(std::max<int64_t>(1, (height * edge + width / 2) / width)) : edge;
    thumbnail.bgra.resize(size_t(thumbnail.width) * size_t(thumbnail.height) * 4);
    uint8_t* out = thumbnail.bgra.data();
    for (int y = 0; y < thumbnail.height; ++y) {
        const auto [top, bottom] = coveredTexels(y, height, thumbnail.height);
        for (int x = 0; x < thumbnail.width; ++x, out += 4) {
            const auto [left, right] = coveredTexels(x, width, thumbnail.width);
            int64_t weighed[3] = {0, 0, 0};
            int64_t alpha = 0;
            for (int64_t ty = top; ty < bottom; ++ty) {
                const uint8_t* texel = picture.bgra.data() + size_t((ty * width + left) * 4);
                for (int64_t tx = left; tx < right; ++tx, texel += 4) {
                    for (int c = 0; c < 3; ++c)
                        weighed[c] += int64_t(texel[c]) * texel[3];
                    alpha += texel[3];
                }
            }
            const int64_t whole = Opaque * (bottom - top) * (right - left);
            const int64_t grey = ((x / ThumbnailCheckSize + y / ThumbnailCheckSize) % 2) ? ThumbnailDarkCheck
                                                                                         : ThumbnailLightCheck;
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t((weighed[c] + grey * (whole - alpha) + whole / 2) / whole);
            out[3] = uint8_t(Opaque);
        }
    }
    return thumbnail;
}

DecodedImage textureThumbnail(const std::filesystem::path& dataFile, const TextureEntry& texture, int edge)
{
    DecodedImage picture;
    {
        const ReadLock reading(dataFile);
        picture = decodeTextureLevel(dataFile, texture, 0);
    }
    return thumbnailOf(picture, edge);
}

} // namespace tr
