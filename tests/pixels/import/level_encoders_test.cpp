// The level encoders of every pixel layout: exact bytes where nothing is
// lost, the local mean kept where bits are dropped, whole DXT blocks for any
// level size, palette limits and packing, and levels made from the picture.
#include "concurrent_scenes.h"
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/level_encoders.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>

namespace {

using tr::RasterLayout;
using tr::RgbaImage;
using Bytes = std::vector<uint8_t>;

RgbaImage flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    RgbaImage p(w, h);
    for (size_t i = 0; i < p.pixelCount(); ++i) {
        p.rgba[4 * i] = r;
        p.rgba[4 * i + 1] = g;
        p.rgba[4 * i + 2] = b;
        p.rgba[4 * i + 3] = a;
    }
    return p;
}

RgbaImage row(std::initializer_list<std::array<uint8_t, 4>> pixels)
{
    RgbaImage p(int(pixels.size()), 1);
    size_t i = 0;
    for (const auto& px : pixels)
        for (uint8_t v : px)
            p.rgba[i++] = v;
    return p;
}

// Smooth in both directions, alpha falling across from opaque: what DXT
// and the dithering are made for. Its slope is fixed, so a small level is
// as smooth as a large one.
RgbaImage gradient(int w, int h)
{
    RgbaImage p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.pixel(x, y);
            q[0] = uint8_t(40 + 6 * x);
            q[1] = uint8_t(30 + 5 * y);
            q[2] = uint8_t(128 + 40 * std::sin(0.3 * (x + y)));
            q[3] = uint8_t(255 - 4 * (x + y));
        }
    return p;
}

// Pseudo-random pixels of a fixed seed, far more distinct colours than any palette holds.
RgbaImage noise(int w, int h, uint32_t seed)
{
    RgbaImage p(w, h);
    for (uint8_t& v : p.rgba) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    return p;
}

Bytes word(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

Bytes join(const Bytes& a, const Bytes& b)
{
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Channel levels a field of n bits holds exactly: 5 bits 132 = 16, 8 = 1;
// 6 bits 130 = 32; 4 bits 0x88 = 8, 0x33 = 3, 0x44 = 4.
TEST(EncodeDirectLevel, ExactLevelsGiveTheBitLayoutOfEachKind)
{
    const RgbaImage twoPixels = row({{132, 8, 255, 0}, {255, 0, 0, 255}});
    const RgbaImage nibbles = row({{0x88, 0x33, 0xff, 0x44}, {0, 0, 0, 0xff}});
    const RgbaImage bytes = row({{1, 2, 3, 4}, {100, 150, 200, 0}});
    struct Case {
        RasterLayout layout;
        int depth;
        const RgbaImage* picture;
        Bytes expected;
    } cases[] = {
        // A 15 | R 14-10 | G 9-5 | B 4-0
        {RasterLayout::Argb1555, 16, &twoPixels, join(word(0 << 15 | 16 << 10 | 1 << 5 | 31), word(1 << 15 | 31 << 10))},
        // R 15-11 | G 10-5 | B 4-0; G of 8 is 6-bit level 2 (8.1)
        {RasterLayout::Rgb565, 16, &twoPixels, join(word(16 << 11 | 2 << 5 | 31), word(31 << 11))},
        // A 15-12 | R 11-8 | G 7-4 | B 3-0
        {RasterLayout::Argb4444, 16, &nibbles, join(word(4 << 12 | 8 << 8 | 3 << 4 | 15), word(15 << 12))},
        // bit 15 unused, written 1 whatever the alpha | R 14-10 | G 9-5 | B 4-0
        {RasterLayout::Rgb555, 16, &twoPixels, join(word(1 << 15 | 16 << 10 | 1 << 5 | 31), word(1 << 15 | 31 << 10))},
        // grey (299 R + 587 G + 114 B) / 1000, rounded: 1.6 -> 2, 141.25 -> 141
        {RasterLayout::Lum8, 8, &bytes, {2, 141}},
        // B, G, R, A
        {RasterLayout::Bgra8888, 32, &bytes, {3, 2, 1, 4, 200, 150, 100, 0}},
        // B, G, R, unused byte 0xff; three bytes when the depth says 24
        {RasterLayout::Bgr888, 32, &bytes, {3, 2, 1, 255, 200, 150, 100, 255}},
        {RasterLayout::Bgr888, 24, &bytes, {3, 2, 1, 200, 150, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tr::encodeDirectLevel(*c.picture, c.layout, c.depth), c.expected)
            << tr::layoutName(c.layout) << " depth " << c.depth;
}

// The value field (bits, shift) of a 16-bit word reads back as.
double field(uint16_t word, int bits, int shift)
{
    const int q = (word >> shift) & ((1 << bits) - 1);
    return q * 255.0 / ((1 << bits) - 1);
}

TEST(EncodeDirectLevel, DroppedBitsAreDiffusedSoTheMeanOfEachChannelStays)
{
    // 100 lies between the 5-bit levels 98.7 and 106.9, the 4-bit levels 85
    // and 102; alpha 128 between 4444's 119 and 136. Rounding alone would
    // give one level everywhere. 1555's single alpha bit is cut at one half,
    // never dithered: 128 is opaque everywhere.
    const RgbaImage picture = flat(32, 32, 100, 100, 100, 128);
    struct Case {
        RasterLayout layout;
        int redBits, redShift, alphaBits, alphaShift;
        double alphaMean;
    } cases[] = {
        {RasterLayout::Argb1555, 5, 10, 1, 15, 255.0},
        {RasterLayout::Rgb565, 5, 11, 0, 0, 0},
        {RasterLayout::Argb4444, 4, 8, 4, 12, 128.0},
        {RasterLayout::Rgb555, 5, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes out = tr::encodeDirectLevel(picture, c.layout, 16);
        ASSERT_EQ(int64_t(out.size()), tr::levelBytes(c.layout, 16, 32, 32));
        double red = 0, alpha = 0;
        std::set<double> reds;
        for (size_t i = 0; i < out.size(); i += 2) {
            const uint16_t w = uint16_t(out[i] | out[i + 1] << 8);
            red += field(w, c.redBits, c.redShift);
            reds.insert(field(w, c.redBits, c.redShift));
            if (c.alphaBits)
                alpha += field(w, c.alphaBits, c.alphaShift);
        }
        EXPECT_NEAR(red / 1024, 100.0, 0.5) << tr::layoutName(c.layout);
        EXPECT_EQ(reds.size(), 2u) << tr::layoutName(c.layout);
        if (c.alphaBits) {
            EXPECT_NEAR(alpha / 1024, c.alphaMean, 1.0) << tr::layoutName(c.layout);
        }
    }
}

TEST(EncodeDirectLevel, EveryLevelSizeGivesItsStoredByteCount)
{
    const RgbaImage picture = gradient(3, 5);
    for (auto [layout, depth] : {std::pair{RasterLayout::Argb1555, 16}, {RasterLayout::Rgb565, 16}, {RasterLayout::Argb4444, 16},
                                 {RasterLayout::Rgb555, 16}, {RasterLayout::Lum8, 8}, {RasterLayout::Bgra8888, 32},
                                 {RasterLayout::Bgr888, 32}, {RasterLayout::Bgr888, 24}})
        EXPECT_EQ(int64_t(tr::encodeDirectLevel(picture, layout, depth).size()), tr::levelBytes(layout, depth, 3, 5))
            << tr::layoutName(layout);
    EXPECT_THROW(tr::encodeDirectLevel(picture, RasterLayout::Dxt1, 16), std::invalid_argument);
}

// The blocks decoded by squish, cropped to the level's size.
RgbaImage decodeDxt(const Bytes& blocks, RasterLayout layout, int w, int h)
{
    const int flags = layout == RasterLayout::Dxt1 ? squish::kDxt1 : layout == RasterLayout::Dxt3 ? squish::kDxt3 : squish::kDxt5;
    const size_t blockBytes = layout == RasterLayout::Dxt1 ? 8 : 16;
    RgbaImage out(w, h);
    const uint8_t* b = blocks.data();
    for (int by = 0; by < (h + 3) / 4; ++by)
        for (int bx = 0; bx < (w + 3) / 4; ++bx, b += blockBytes) {
            uint8_t pixels[64];
            squish::Decompress(pixels, b, flags);
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < w && y < h)
                    std::copy(pixels + 4 * i, pixels + 4 * i + 4, out.pixel(x, y));
            }
        }
    return out;
}

TEST(EncodeDxtLevel, EveryKindDecodesCloseToThePictureInWholeBlocksOfAnySize)
{
    for (RasterLayout layout : {RasterLayout::Dxt1, RasterLayout::Dxt3, RasterLayout::Dxt5})
        for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {5, 3}, {13, 7}, {16, 16}}) {
            SCOPED_TRACE(std::string(tr::layoutName(layout)) + " " + std::to_string(w) + "x" + std::to_string(h));
            const RgbaImage picture = gradient(w, h);
            const Bytes blocks = tr::encodeDxtLevel(picture, layout, false);
            ASSERT_EQ(int64_t(blocks.size()), tr::levelBytes(layout, 0, w, h));
            const RgbaImage back = decodeDxt(blocks, layout, w, h);
            EXPECT_GE(tr::psnr(picture, back, false), 30.0);
            if (layout == RasterLayout::Dxt1) {
                for (size_t i = 0; i < back.pixelCount(); ++i)
                    ASSERT_EQ(back.rgba[4 * i + 3], 255) << "pixel " << i << ": DXT1 without alpha is opaque";
            } else {
                // DXT3 keeps 4 bits of alpha, DXT5 interpolates 8 levels
                EXPECT_GE(tr::psnr(picture, back, true), 30.0);
            }
        }
}

TEST(EncodeDxtLevel, PixelsOutsideTheLevelDoNotPullTheColours)
{
    // Four evenly spaced colours on one line are what a DXT block stores
    // best (its two ends and the points at 1/3 and 2/3), within the 565
    // rounding of the ends; pixels beyond the level taking part in the fit
    // would pull the line away from them.
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {5, 3}, {7, 6}}) {
        RgbaImage picture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t step = uint8_t(10 * ((x + y) % 4));
                const uint8_t pixel[4] = {uint8_t(100 + step), uint8_t(150 + step), uint8_t(200 + step), 255};
                std::copy_n(pixel, 4, picture.pixel(x, y));
            }
        const RgbaImage back = decodeDxt(tr::encodeDxtLevel(picture, RasterLayout::Dxt1, false), RasterLayout::Dxt1, w, h);
        for (size_t i = 0; i < back.pixelCount(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(back.rgba[4 * i + size_t(c)], picture.rgba[4 * i + size_t(c)], 4) << w << "x" << h << " pixel " << i;
    }
}

TEST(EncodeDxtLevel, OneBitAlphaMakesPixelsBelowHalfTransparent)
{
    RgbaImage picture = flat(8, 4, 200, 40, 40, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            picture.pixel(x, y)[3] = uint8_t(x * 32 + 16); // 16 .. 240: half below 128
    const RgbaImage back = decodeDxt(tr::encodeDxtLevel(picture, RasterLayout::Dxt1, true), RasterLayout::Dxt1, 8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(back.pixel(x, y)[3], x < 4 ? 0 : 255) << x << "," << y;
    EXPECT_THROW(tr::encodeDxtLevel(picture, RasterLayout::Bgra8888, false), std::invalid_argument);
}

std::array<uint8_t, 4> entry(const Bytes& palette, size_t k)
{
    return {palette[4 * k], palette[4 * k + 1], palette[4 * k + 2], palette[4 * k + 3]};
}

// The level's pixels as the palette gives them back.
RgbaImage decodePaletted(const tr::PalettedLevels& out, size_t level, int w, int h, bool packed)
{
    RgbaImage back(w, h);
    const Bytes& bytes = out.levels[level];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t index = packed ? uint8_t(bytes[size_t(y * ((w + 1) / 2) + x / 2)] >> (x % 2 * 4) & 15)
                                         : bytes[size_t(y * w + x)];
            std::copy_n(out.palette.begin() + 4 * index, 4, back.pixel(x, y));
        }
    return back;
}

TEST(EncodePalettedLevels, FewColoursComeBackExactlyInEveryPackingAndLevel)
{
    // 5 colours of different alpha over a 3-pixel-wide picture: rows of
    // odd width pad the packed index bytes.
    RgbaImage picture(3, 4);
    const uint8_t colours[5][4] = {{255, 0, 0, 255}, {0, 255, 0, 200}, {0, 0, 255, 100}, {9, 9, 9, 0}, {250, 250, 250, 255}};
    for (size_t i = 0; i < picture.pixelCount(); ++i)
        std::copy_n(colours[(i * 3) % 5], 4, picture.rgba.data() + 4 * i);
    const std::vector<RgbaImage> levels{picture, flat(1, 2, 0, 255, 0, 200)};
    struct Case {
        RasterLayout layout;
        int depth;
    } cases[] = {{RasterLayout::Palette4, 4}, {RasterLayout::Palette4, 8}, {RasterLayout::Palette8, 8}};
    for (const Case& c : cases)
        for (bool withAlpha : {true, false}) {
            SCOPED_TRACE(std::string(tr::layoutName(c.layout)) + " depth " + std::to_string(c.depth) + (withAlpha ? " alpha" : ""));
            const tr::PalettedLevels out = tr::encodePalettedLevels(levels, c.layout, c.depth, withAlpha);
            ASSERT_EQ(out.palette.size(), size_t(tr::paletteEntriesOf(c.layout)) * 4);
            ASSERT_EQ(out.levels.size(), 2u);
            for (size_t k = 0; k < 2; ++k)
                ASSERT_EQ(int64_t(out.levels[k].size()), tr::levelBytes(c.layout, c.depth, levels[k].width, levels[k].height));
            const bool packed = c.layout == RasterLayout::Palette4 && c.depth == 4;
            for (size_t k = 0; k < 2; ++k) {
                const RgbaImage back = decodePaletted(out, k, levels[k].width, levels[k].height, packed);
                EXPECT_TRUE(std::isinf(tr::psnr(levels[k], back, withAlpha))) << "level " << k;
                for (size_t i = 0; i < back.pixelCount() && !withAlpha; ++i)
                    EXPECT_EQ(back.rgba[4 * i + 3], 255);
            }
            for (size_t e = 5; e < out.palette.size() / 4; ++e)
                EXPECT_EQ(entry(out.palette, e), (std::array<uint8_t, 4>{})) << "unused entry " << e;
        }
}

TEST(EncodePalettedLevels, ManyColoursAreHeldToTheKindsPaletteSize)
{
    const std::vector<RgbaImage> levels{noise(40, 40, 7), noise(20, 20, 8)};
    struct Case {
        RasterLayout layout;
        int depth;
        size_t reach; // entries an index can name
    } cases[] = {{RasterLayout::Palette4, 4, 16}, {RasterLayout::Palette4, 8, 16}, {RasterLayout::Palette8, 8, 256}};
    // Scene case * 2 + (alpha left out); each encodes the same levels, which
    // it only reads.
    const std::vector<tr::PalettedLevels> encoded = tr::test::computeScenes(std::size(cases) * 2, [&](size_t scene) {
        const Case& c = cases[scene / 2];
        return tr::encodePalettedLevels(levels, c.layout, c.depth, scene % 2 == 0);
    });
    for (size_t caseAt = 0; caseAt < std::size(cases); ++caseAt)
        for (bool withAlpha : {true, false}) {
            const Case& c = cases[caseAt];
            SCOPED_TRACE(std::string(tr::layoutName(c.layout)) + (withAlpha ? " alpha" : ""));
            const tr::PalettedLevels& out = encoded[caseAt * 2 + (withAlpha ? 0 : 1)];
            const bool packed = c.depth == 4;
            std::set<std::array<uint8_t, 4>> used;
            for (size_t k = 0; k < levels.size(); ++k) {
                for (size_t i = 0; i < out.levels[k].size() && !packed; ++i)
                    ASSERT_LT(out.levels[k][i], c.reach);
                const RgbaImage back = decodePaletted(out, k, levels[k].width, levels[k].height, packed);
                for (size_t i = 0; i < back.pixelCount(); ++i)
                    used.insert(entry(back.rgba, i));
            }
            EXPECT_LE(used.size(), c.reach);
            EXPECT_GT(used.size(), c.reach / 2) << "the palette should be put to use";
            for (size_t e = c.reach; e < out.palette.size() / 4; ++e)
                EXPECT_EQ(entry(out.palette, e), (std::array<uint8_t, 4>{})) << "unreachable entry " << e;
            for (size_t e = 0; e < c.reach && !withAlpha; ++e)
                EXPECT_EQ(out.palette[4 * e + 3], 255) << "entry " << e;
        }
    EXPECT_THROW(tr::encodePalettedLevels(levels, RasterLayout::Dxt5, 8, false), std::invalid_argument);
}

TEST(EncodePalettedLevels, AlphaTakesPartInThePaletteWhenKept)
{
    // Grey shades over an alpha ramp: with alpha kept the palette must
    // spend entries on alpha; without, only on the few colours.
    RgbaImage picture = gradient(32, 32);
    const std::vector<RgbaImage> levels{picture};
    const tr::PalettedLevels withAlpha = tr::encodePalettedLevels(levels, RasterLayout::Palette8, 8, true);
    const RgbaImage back = decodePaletted(withAlpha, 0, 32, 32, false);
    EXPECT_GE(tr::psnr(picture, back, true), 30.0);
    std::set<uint8_t> alphas;
    for (size_t e = 0; e < 256; ++e)
        alphas.insert(withAlpha.palette[4 * e + 3]);
    EXPECT_GT(alphas.size(), 16u);
}

TEST(MakeLevelPictures, EveryLevelIsResampledStraightFromThePicture)
{
    const RgbaImage picture = noise(37, 19, 3);
    const std::vector<RgbaImage> levels = tr::makeLevelPictures(picture, 16, 8, 6);
    const std::pair<int, int> sizes[] = {{16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}, {1, 1}};
    ASSERT_EQ(levels.size(), 6u);
    for (size_t k = 0; k < levels.size(); ++k) {
        EXPECT_EQ(levels[k].width, sizes[k].first) << k;
        EXPECT_EQ(levels[k].height, sizes[k].second) << k;
        EXPECT_EQ(levels[k].rgba, tr::resampleBSpline(picture, sizes[k].first, sizes[k].second).rgba) << "level " << k;
    }
    // Made from level 1, level 2 would be blurred twice over: not the same picture.
    EXPECT_NE(levels[2].rgba, tr::resampleBSpline(levels[1], 4, 2).rgba);
}

TEST(ImportedLevelPsnr, CountsWhatIsSeenForTexturesWithAlphaAndColourAloneForOpaqueOnes)
{
    const RgbaImage picture = row({{200, 100, 50, 255}, {90, 90, 90, 0}, {100, 100, 100, 51}});
    struct Case {
        const char* label;
        RgbaImage level0;
        bool withAlpha;
        double db; // 10 log10(255^2 / MSE)
    } cases[] = {
        {"the colour behind a transparent pixel costs nothing", row({{200, 100, 50, 255}, {0, 255, 0, 0}, {100, 100, 100, 51}}), true,
         INFINITY},
        // blue 155 off at alpha 51 is seen as 155 * 51 / 255 = 31 off: MSE 31^2 / 12
        {"a fifth of alpha counts a fifth", row({{200, 100, 50, 255}, {90, 90, 90, 0}, {100, 100, 255, 51}}), true,
         10 * std::log10(255.0 * 255 * 12 / (31.0 * 31))},
        // alpha 204 off, and the colour seen as 100 instead of 20 in three channels
        {"alpha is a channel of its own", row({{200, 100, 50, 255}, {90, 90, 90, 0}, {100, 100, 100, 255}}), true,
         10 * std::log10(255.0 * 255 * 12 / (204.0 * 204 + 3 * 80.0 * 80))},
        // opaque: R, G, B alone, whatever the alpha: 165 off once in 9
        {"an opaque texture counts its colours alone", row({{200, 100, 50, 0}, {90, 90, 255, 0}, {100, 100, 100, 51}}), false,
         10 * std::log10(255.0 * 255 * 9 / (165.0 * 165))},
    };
    for (const Case& c : cases) {
        const double db = tr::importedLevelPsnr(picture, c.level0, c.withAlpha);
        if (std::isinf(c.db))
            EXPECT_TRUE(std::isinf(db)) << c.label;
        else
            EXPECT_NEAR(db, c.db, 1e-9) << c.label;
    }
    EXPECT_THROW(tr::importedLevelPsnr(picture, RgbaImage(1, 3), true), std::invalid_argument);
}

TEST(Psnr, CountsAlphaOnlyWhenAsked)
{
    const RgbaImage a = row({{10, 20, 30, 40}, {0, 0, 0, 0}});
    RgbaImage b = a;
    EXPECT_TRUE(std::isinf(tr::psnr(a, b, true)));
    b.rgba[3] = 0; // alpha only
    EXPECT_TRUE(std::isinf(tr::psnr(a, b, false)));
    // one channel off by 255 of 8 compared: MSE 255^2 / 8
    EXPECT_NEAR(tr::psnr(a, row({{10, 20, 30, 40}, {0, 0, 0, 255}}), true), 10 * std::log10(8.0), 1e-9);
    EXPECT_NEAR(tr::psnr(a, row({{10, 20, 30, 40}, {255, 0, 0, 0}}), false), 10 * std::log10(6.0), 1e-9);
    EXPECT_THROW(tr::psnr(a, RgbaImage(1, 2), false), std::invalid_argument);
}

} // namespace
