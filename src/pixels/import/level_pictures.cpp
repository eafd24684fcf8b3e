// The pictures of a texture's mip levels.
//
// Level k of a W x H texture is max(1, W >> k) x max(1, H >> k) pixels. Every
// level is resampled straight from the imported picture rather than halved
// from the level above: each halving with a smoothing kernel blurs again what
// the previous one already blurred, so a chain of them loses detail level by
// level, while one resampling per level sees the full picture and gives the
// level the sharpest picture its size can hold. The cost is small, as every
// level after the first has a quarter of the pixels of the one before.
//
// A texture that keeps one bit of alpha is drawn with alpha testing: a pixel
// is there or not. Level 0 is the picture's alpha cut at one half. Cutting
// the smaller levels at one half too would make a thin shape (a fence, a
// leaf, a wire) thinner at every level, as the filtering spreads its alpha
// thin and less of it stays above the half, until the shape vanishes in the
// distance. Each smaller level is therefore cut where the share of its
// pixels above the cut equals level 0's share: the shape covers the same
// part of the texture at every distance.
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/level_encoders.h"

#include <array>
#include <cmath>
#include <limits>

namespace tr {

namespace {

constexpr int Channels = 4;
constexpr uint8_t Opaque = 255;
constexpr int HalfAlpha = 128; // the least alpha that counts as opaque when cut at one half
constexpr int Values = 256;

void cutAlpha(RgbaImage& level, int threshold)
{
    for (size_t i = 3; i < level.rgba.size(); i += Channels)
        level.rgba[i] = level.rgba[i] >= threshold ? Opaque : 0;
}

} // namespace

LevelAlpha levelAlphaFor(RasterLayout layout, bool oneBitAlpha)
{
    if (layout == RasterLayout::Argb1555 || (layout == RasterLayout::Dxt1 && oneBitAlpha))
        return LevelAlpha::CutAtHalf;
    return LevelAlpha::Smooth;
}

double alphaCoverage(const RgbaImage& level, int threshold)
{
    if (level.pixelCount() == 0)
        return 0;
    size_t above = 0;
    for (size_t i = 3; i < level.rgba.size(); i += Channels)
        above += level.rgba[i] >= threshold;
    return double(above) / double(level.pixelCount());
}

int coverageThreshold(const RgbaImage& level, double coverage)
{
    std::array<size_t, Values> counts{};
    for (size_t i = 3; i < level.rgba.size(); i += Channels)
        ++counts[level.rgba[i]];
    const double n = double(level.pixelCount());
    int best = HalfAlpha;
    double bestMiss = std::numeric_limits<double>::max();
    size_t above = 0; // pixels with alpha >= t
    for (int t = Values - 1; t >= 1; --t) {
        above += counts[size_t(t)];
        const double miss = std::fabs(double(above) / n - coverage);
        // Ties go to the cut nearest one half: the level's own reading.
        if (miss < bestMiss || (miss == bestMiss && std::abs(t - HalfAlpha) < std::abs(best - HalfAlpha))) {
            bestMiss = miss;
            best = t;
        }
    }
    return best;
}

std::vector<RgbaImage> makeLevelPictures(const RgbaImage& picture, int width, int height, int levelCount,
                                         LevelAlpha alpha)
{
    std::vector<RgbaImage> levels;
    levels.reserve(size_t(std::max(levelCount, 0)));
    for (int k = 0; k < levelCount; ++k)
        levels.push_back(resampleBSpline(picture, levelSide(width, k), levelSide(height, k)));
    if (alpha == LevelAlpha::CutAtHalf && !levels.empty()) {
        const double coverage = alphaCoverage(levels.front(), HalfAlpha);
        cutAlpha(levels.front(), HalfAlpha);
        for (size_t k = 1; k < levels.size(); ++k)
            cutAlpha(levels[k], coverageThreshold(levels[k], coverage));
    }
    return levels;
}

} // namespace tr
