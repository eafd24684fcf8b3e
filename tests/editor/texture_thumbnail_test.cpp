// The thumbnail of a decoded picture: reduced by weighed averages, enlarged
// as sharp blocks, laid over the checkerboard, fitted with its aspect kept.
#include "editor/core/texture_thumbnail.h"

#include <QSize>
#include <gtest/gtest.h>

namespace tr {
namespace {

// The members follow the byte order of DecodedImage::bgra, so opaque red is written {0, 0, 255,
// 255}.
struct Texel {
    uint8_t b, g, r, a;
};

// The number of texels is not checked against width x height; the test of the short picture
// depends on that.
DecodedImage pictureOf(int width, int height, const std::vector<Texel>& texels)
{
    DecodedImage picture{width, height, {}};
    for (const Texel& t : texels)
        picture.bgra.insert(picture.bgra.end(), {t.b, t.g, t.r, t.a});
    return picture;
}

// B G R of a thumbnail pixel as 0xRRGGBB.
uint32_t rgbAt(const DecodedImage& thumbnail, int x, int y)
{
    // Rows lie one after another without padding, four bytes a pixel; widening to size_t comes
    // before the multiplication.
    const uint8_t* p = thumbnail.bgra.data() + (size_t(y) * size_t(thumbnail.width) + size_t(x)) * 4;
    // Not an ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(p[3], 255) << "every thumbnail pixel is opaque";
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

constexpr Texel Black{0, 0, 0, 255};
// White under zero alpha: if alpha were ignored, the result would be white instead of a check's
// grey.
constexpr Texel ClearWhite{255, 255, 255, 0};
constexpr Texel Red{0, 0, 255, 255};
constexpr Texel Blue{255, 0, 0, 255};

TEST(TextureThumbnail, PixelsAreWeighedAveragesOverTheChecks)
{
    struct Case {
        const char* what;
        DecodedImage picture;
        int edge;
        QSize size; // of the thumbnail
        int x, y;
        uint32_t rgb;
    };
    // Enlarged 16 times to 32x16, so column 15 is the last of the black texel and column 16 the
    // first of the clear one.
    const DecodedImage blackAndClear = pictureOf(2, 1, {Black, ClearWhite});
    // 4x4: the top-left 2x2 block half red, half blue; the rest black.
    std::vector<Texel> mixed(16, Black);
    // Two red and two blue texels average to 127.5 in each of the two channels, rounded up to
    // 0x80.
    mixed[0] = mixed[5] = Red;
    mixed[1] = mixed[4] = Blue;
    // White at alpha 128 over the light check: 255 x 128/255 + 204 x 127/255 is about 229.6,
    // rounded to 230, or 0xe6.
    const DecodedImage halfAlpha = pictureOf(1, 1, {{255, 255, 255, 128}});
    const Case cases[] = {
        {"an enlarged opaque texel keeps its colour", blackAndClear, 32, {32, 16}, 15, 15, 0x000000},
        {"a clear texel shows the light check", blackAndClear, 32, {32, 16}, 16, 0, 0xcccccc},
        {"and the dark one a check further", blackAndClear, 32, {32, 16}, 20, 0, 0x999999},
        {"a reduced block averages its texels", pictureOf(4, 4, mixed), 2, {2, 2}, 0, 0, 0x800080},
        {"the block beside it is its own", pictureOf(4, 4, mixed), 2, {2, 2}, 1, 0, 0x000000},
        {"half alpha lies half over the check", halfAlpha, 8, {8, 8}, 0, 0, 0xe6e6e6},
        {"a tall picture is fitted by its height", pictureOf(1, 4, {Red, Red, Blue, Blue}), 32, {8, 32}, 7, 31,
         0x0000ff},
    };
    for (const Case& c : cases) {
        const DecodedImage thumbnail = thumbnailOf(c.picture, c.edge);
        // Fatal, as rgbAt computes its offset from the width and would read outside the buffer if
        // the sizes were wrong.
        ASSERT_EQ(QSize(thumbnail.width, thumbnail.height), c.size) << c.what;
        ASSERT_EQ(thumbnail.bgra.size(), size_t(c.size.width() * c.size.height() * 4)) << c.what;
        EXPECT_EQ(rgbAt(thumbnail, c.x, c.y), c.rgb) << c.what;
    }
}

// An empty picture and one with fewer bytes than its size calls for both give an empty result.
TEST(TextureThumbnail, APictureWithoutItsPixelsGivesNone)
{
    EXPECT_TRUE(thumbnailOf(DecodedImage{}, 32).bgra.empty());
    DecodedImage short_ = pictureOf(2, 2, {Black, Black, Black});
    EXPECT_TRUE(thumbnailOf(short_, 32).bgra.empty()) << "three texels of four";
    // Halving 64x1 would leave half a pixel of height, which is held at 1.
    const DecodedImage wide = thumbnailOf(pictureOf(64, 1, std::vector<Texel>(64, Red)), 32);
    EXPECT_EQ(QSize(wide.width, wide.height), QSize(32, 1)) << "the short side keeps a pixel";
}

} // namespace
} // namespace tr
