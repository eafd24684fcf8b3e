// The pictures of a texture's mip levels.
//
// Level k of a W x H texture is max(1, W >> k) x max(1, H >> k) pixels. Every
// level is resampled straight from the imported picture rather than halved
// from the level above: each halving with a smoothing kernel blurs again what
// the previous one already blurred, so a chain of them loses detail level by
// level, while one resampling per level sees the full picture and gives the
// level the sharpest picture its size can hold. The cost is small, as every
// level after the first has a quarter of the pixels of the one before.
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/level_encoders.h"

namespace tr {

std::vector<RgbaImage> makeLevelPictures(const RgbaImage& picture, int width, int height, int levelCount)
{
    std::vector<RgbaImage> levels;
    levels.reserve(size_t(std::max(levelCount, 0)));
    for (int k = 0; k < levelCount; ++k)
        levels.push_back(resampleBSpline(picture, levelSide(width, k), levelSide(height, k)));
    return levels;
}

} // namespace tr
