// Alpha through the mip levels of every kind with alpha: the colour of
// partly transparent pixels after downscaling, a single alpha bit cut from
// the picture's alpha, and the share of opaque pixels kept level by level.
#include "concurrent_scenes.h"
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/level_encoders.h"
#include "pixels/preview/direct_colour_decoder.h"
#include "pixels/preview/dxt_decoder.h"
#include "pixels/preview/palette_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using tr::RasterLayout;
using tr::RgbaImage;
using Bytes = std::vector<uint8_t>;

constexpr int PictureSide = 64;
constexpr int TextureSide = 32;
constexpr int LevelCount = 6; // 32 down to 1

enum class Alpha { Opaque, Soft, Hard };

// Smooth colours everywhere alpha is above 0, black behind it: the colour
// that leaks into the edges when colour is filtered without its alpha.
RgbaImage picture(Alpha alpha)
{
    RgbaImage p(PictureSide, PictureSide);
    for (int y = 0; y < PictureSide; ++y)
        for (int x = 0; x < PictureSide; ++x) {
            uint8_t* q = p.pixel(x, y);
            double a = 255;
            if (alpha == Alpha::Soft) {
                // opaque disc, fading out between radius 12 and 26
                const double d = std::hypot(x + 0.5 - 30.3, y + 0.5 - 33.7);
                a = std::clamp(255.0 * (26 - d) / 14, 0.0, 255.0);
            } else if (alpha == Alpha::Hard) {
                // a fence: bars 3 pixels wide every 16, thin enough to fade out when cut naively
                a = (x % 16 < 3 || y % 16 < 3) ? 255 : 0;
            }
            q[3] = uint8_t(std::lround(a));
            const bool seen = q[3] > 0;
            q[0] = seen ? uint8_t(150 + 80 * std::sin(0.04 * x)) : 0;
            q[1] = seen ? uint8_t(130 + 70 * std::cos(0.03 * y)) : 0;
            q[2] = seen ? uint8_t(60 + (x + y) / 2) : 0;
        }
    return p;
}

// Per output position, the source positions the kernel reaches (weight
// above 0) with their weights along one axis, in source order.
using AxisWeights = std::vector<std::vector<std::pair<int, double>>>;

AxisWeights axisWeights(int sourceSide, int side)
{
    const double f = double(sourceSide) / side, s = std::max(f, 1.0);
    AxisWeights out(static_cast<size_t>(side));
    for (int x = 0; x < side; ++x)
        for (int i = 0; i < sourceSide; ++i)
            if (const double w = tr::bsplineWeight((i + 0.5 - (x + 0.5) * f) / s); w > 0)
                out[size_t(x)].emplace_back(i, w);
    return out;
}

// R, G, B weighted by alpha, then divided back, straight from the cubic
// B-spline in two dimensions at once: what the levels should show. A
// pixel's weight is the product of its two axes' weights, each worked out
// once; pixels with a weight of 0 along either axis add nothing, so only
// those the kernel reaches are visited, in the same order.
RgbaImage premultipliedReference(const RgbaImage& src, int side)
{
    RgbaImage out(side, side);
    const AxisWeights across = axisWeights(src.width, side), down = axisWeights(src.height, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double sums[4] = {}, weights = 0;
            for (const auto& [j, wy] : down[size_t(y)])
                for (const auto& [i, wx] : across[size_t(x)]) {
                    const double w = wx * wy;
                    if (w <= 0)
                        continue;
                    const uint8_t* p = src.pixel(i, j);
                    for (int c = 0; c < 3; ++c)
                        sums[c] += w * p[3] * p[c];
                    sums[3] += w * p[3];
                    weights += w;
                }
            uint8_t* o = out.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                o[c] = sums[3] > 0 ? uint8_t(std::lround(sums[c] / sums[3])) : 0;
            o[3] = uint8_t(std::lround(sums[3] / weights));
        }
    return out;
}

struct Kind {
    const char* label;
    RasterLayout layout;
    int depth;
    bool oneBit;         // a single alpha bit, cut rather than blended
    double colourBound;  // alpha-weighted mean colour error allowed, per channel
};

const Kind Kinds[] = {
    {"8888", RasterLayout::Bgra8888, 32, false, 3},  {"4444", RasterLayout::Argb4444, 16, false, 8},
    {"1555", RasterLayout::Argb1555, 16, true, 8},   {"dxt1a", RasterLayout::Dxt1, 16, true, 16},
    {"dxt3", RasterLayout::Dxt3, 16, false, 16},     {"dxt5", RasterLayout::Dxt5, 16, false, 16},
    {"pal8", RasterLayout::Palette8, 8, false, 16},  {"pal4", RasterLayout::Palette4, 8, false, 16},
};

RgbaImage fromBgra(const Bytes& bgra, int w, int h)
{
    RgbaImage out(w, h);
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        out.rgba[4 * i] = bgra[4 * i + 2];
        out.rgba[4 * i + 1] = bgra[4 * i + 1];
        out.rgba[4 * i + 2] = bgra[4 * i];
        out.rgba[4 * i + 3] = bgra[4 * i + 3];
    }
    return out;
}

// Every level made from the picture, stored in the kind's layout and decoded back.
std::vector<RgbaImage> importedLevels(const RgbaImage& source, const Kind& kind)
{
    const std::vector<RgbaImage> levels = tr::makeLevelPictures(source, TextureSide, TextureSide, LevelCount,
                                                                tr::levelAlphaFor(kind.layout, kind.oneBit));
    std::vector<RgbaImage> back;
    tr::PalettedLevels paletted;
    if (tr::isPalette(kind.layout))
        paletted = tr::encodePalettedLevels(levels, kind.layout, kind.depth, true);
    for (size_t k = 0; k < levels.size(); ++k) {
        const int w = levels[k].width, h = levels[k].height;
        Bytes bgra(levels[k].pixelCount() * 4);
        if (tr::isDxt(kind.layout)) {
            const Bytes blocks = tr::encodeDxtLevel(levels[k], kind.layout, kind.oneBit);
            tr::decodeDxt(kind.layout, blocks.data(), w, h, bgra.data());
        } else if (tr::isPalette(kind.layout)) {
            const Bytes& indices = paletted.levels[k];
            tr::decodePaletted(paletted.palette.data(), tr::paletteEntriesOf(kind.layout), indices.data(), indices.size(),
                               w, h, bgra.data());
        } else {
            const Bytes stored = tr::encodeDirectLevel(levels[k], kind.layout, kind.depth);
            tr::decodeDirectColour(kind.layout, kind.depth, stored.data(), levels[k].pixelCount(), bgra.data());
        }
        back.push_back(fromBgra(bgra, w, h));
    }
    return back;
}

// The pictures and their references at every level, made once.
struct Fixture {
    RgbaImage source;
    std::vector<RgbaImage> reference;
};

const Fixture& fixture(Alpha alpha)
{
    static std::map<Alpha, Fixture> made;
    auto it = made.find(alpha);
    if (it == made.end()) {
        Fixture f{picture(alpha), {}};
        for (int k = 0; k < LevelCount; ++k)
            f.reference.push_back(premultipliedReference(f.source, tr::levelSide(TextureSide, k)));
        it = made.emplace(alpha, std::move(f)).first;
    }
    return it->second;
}

const char* nameOf(Alpha a) { return a == Alpha::Opaque ? "opaque" : a == Alpha::Soft ? "soft alpha" : "hard alpha"; }

constexpr int LeastPartAlpha = 32, MostPartAlpha = 223; // partly transparent, as the edges of a shape are

TEST(AlphaLevels, PartlyTransparentPixelsKeepTheirColourAtEveryLevel)
{
    const Alpha alphas[] = {Alpha::Opaque, Alpha::Soft, Alpha::Hard};
    constexpr size_t AlphaCount = std::size(alphas);
    // The fixtures are made here; the imports, scene kind * AlphaCount +
    // alpha, only read them.
    const Fixture* fixtures[AlphaCount];
    for (size_t a = 0; a < AlphaCount; ++a)
        fixtures[a] = &fixture(alphas[a]);
    const std::vector<std::vector<RgbaImage>> imported =
        tr::test::computeScenes(std::size(Kinds) * AlphaCount, [&](size_t scene) {
            return importedLevels(fixtures[scene % AlphaCount]->source, Kinds[scene / AlphaCount]);
        });
    for (size_t kindAt = 0; kindAt < std::size(Kinds); ++kindAt)
        for (size_t alphaAt = 0; alphaAt < AlphaCount; ++alphaAt) {
            const Kind& kind = Kinds[kindAt];
            const Alpha alpha = alphas[alphaAt];
            SCOPED_TRACE(std::string(kind.label) + ", " + nameOf(alpha));
            const Fixture& f = *fixtures[alphaAt];
            const std::vector<RgbaImage>& got = imported[kindAt * AlphaCount + alphaAt];
            for (int k = 0; k < LevelCount; ++k) {
                const RgbaImage& want = f.reference[size_t(k)];
                double error = 0, weight = 0;
                for (size_t i = 0; i < want.pixelCount(); ++i) {
                    const uint8_t* w = &want.rgba[4 * i];
                    const uint8_t* g = &got[size_t(k)].rgba[4 * i];
                    const bool part = w[3] >= LeastPartAlpha && w[3] <= MostPartAlpha;
                    if (alpha != Alpha::Opaque && !part)
                        continue;
                    if (kind.oneBit && g[3] < 128)
                        continue; // cut away: its colour is not seen
                    for (int c = 0; c < 3; ++c)
                        error += w[3] * std::abs(int(w[c]) - int(g[c]));
                    weight += 3.0 * w[3];
                }
                if (weight > 0) {
                    EXPECT_LE(error / weight, kind.colourBound) << "level " << k;
                }
            }
        }
}

TEST(AlphaLevels, ASingleAlphaBitIsThePicturesAlphaCutAtOneHalf)
{
    for (const Kind& kind : Kinds)
        for (Alpha alpha : {Alpha::Soft, Alpha::Hard}) {
            if (!kind.oneBit)
                continue;
            SCOPED_TRACE(std::string(kind.label) + ", " + nameOf(alpha));
            const Fixture& f = fixture(alpha);
            const RgbaImage level0 = importedLevels(f.source, kind).front();
            size_t agree = 0;
            for (size_t i = 0; i < level0.pixelCount(); ++i) {
                const uint8_t a = level0.rgba[4 * i + 3];
                ASSERT_TRUE(a == 0 || a == 255) << "pixel " << i;
                agree += (a == 255) == (f.reference[0].rgba[4 * i + 3] >= 128);
            }
            EXPECT_GE(double(agree), 0.985 * double(level0.pixelCount()));
        }
}

TEST(AlphaLevels, ASingleAlphaBitCoversTheSameShareAtEveryLevel)
{
    for (const Kind& kind : Kinds)
        for (Alpha alpha : {Alpha::Soft, Alpha::Hard}) {
            if (!kind.oneBit)
                continue;
            SCOPED_TRACE(std::string(kind.label) + ", " + nameOf(alpha));
            const std::vector<RgbaImage> got = importedLevels(fixture(alpha).source, kind);
            const double level0 = tr::alphaCoverage(got[0], 128);
            ASSERT_GT(level0, 0.1);
            for (size_t k = 1; k < got.size(); ++k) {
                const double n = double(got[k].pixelCount());
                if (n < 64)
                    break; // too few pixels to hold any share closely
                EXPECT_NEAR(tr::alphaCoverage(got[k], 128), level0, 0.03 + 4 / n) << "level " << k;
            }
        }
}

TEST(CoverageThreshold, NeverTurnsFullyTransparentOrFullyOpaquePixelsOver)
{
    RgbaImage level(4, 1);
    const uint8_t alphas[4] = {0, 0, 255, 255};
    for (int i = 0; i < 4; ++i)
        level.rgba[size_t(4 * i + 3)] = alphas[i];
    EXPECT_EQ(tr::alphaCoverage(level, tr::coverageThreshold(level, 1.0)), 0.5);
    EXPECT_EQ(tr::alphaCoverage(level, tr::coverageThreshold(level, 0.0)), 0.5);
    EXPECT_EQ(tr::coverageThreshold(level, 0.5), 128); // any cut between gives the share: the half is taken
}

} // namespace
