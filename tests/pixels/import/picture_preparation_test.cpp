// Resampling, colour and grey reduction, and the prepared forms.
#include "pixels/import/bspline_resampler.h"
#include "pixels/import/colour_quantiser.h"
#include "pixels/import/error_diffusion.h"
#include "pixels/import/prepared_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <set>

namespace {

using tr::RgbaImage;

// Alpha defaults to opaque, so a test passes a fourth value just where transparency matters.
RgbaImage flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    RgbaImage img(w, h);
    for (size_t i = 0; i < img.pixelCount(); ++i) {
        img.rgba[4 * i] = r;
        img.rgba[4 * i + 1] = g;
        img.rgba[4 * i + 2] = b;
        img.rgba[4 * i + 3] = a;
    }
    return img;
}

// A picture with smooth gradients and many colours.
RgbaImage gradient(int w, int h)
{
    RgbaImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            // The divisor is at least 1, so a picture one pixel wide or high gives 0 here instead
            // of dividing by zero. At width 16 the step is exactly 17, which makes every column's
            // red distinct, and the same holds for green and rows.
            p[0] = uint8_t(255 * x / std::max(1, w - 1));
            p[1] = uint8_t(255 * y / std::max(1, h - 1));
            p[2] = uint8_t((x * 7 + y * 13) % 256);
            p[3] = 255;
        }
    return img;
}

// Copies into a buffer the QImage allocates itself, so the result stays valid after the source
// picture is gone. Going through scanLine keeps the copy independent of the row stride Qt chooses.
QImage toQImage(const RgbaImage& img)
{
    QImage q(img.width, img.height, QImage::Format_RGBA8888);
    for (int y = 0; y < img.height; ++y)
        std::memcpy(q.scanLine(y), img.pixel(0, y), size_t(img.width) * 4);
    return q;
}

// Colours come back as 0xRRGGBB. The mask drops the top byte, so pixels that differ in nothing but
// that byte count as one colour, and sets taken from different image formats can be compared.
std::set<uint32_t> coloursOf(const QImage& image)
{
    std::set<uint32_t> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y) & 0xFFFFFF);
    return colours;
}

TEST(bsplineWeight, KnownValues)
{
    // Values of the cubic B-spline: 2/3 - x² + |x|³/2 up to distance 1, then (2 - |x|)³/6 up to 2,
    // then zero. At 0.5 that is 2/3 - 1/4 + 1/16 = 23/48, and at 1.5 it is 0.125/6 = 1/48. The
    // negative inputs check the symmetry.
    const struct {
        double x, w;
    } cases[] = {{0, 2.0 / 3}, {0.5, 23.0 / 48}, {-0.5, 23.0 / 48}, {1, 1.0 / 6}, {1.5, 1.0 / 48}, {-1.5, 1.0 / 48},
                 {2, 0}, {3, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(tr::bsplineWeight(c.x), c.w, 1e-12) << "x = " << c.x;
}

// Source width and height, then target width and height.
struct SizeCase {
    int sw, sh, tw, th;
};

class ResampleSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResampleSizes, FlatPictureStaysExactlyFlatAtTheAskedSize)
{
    const SizeCase c = GetParam();
    // Four different channel values let a swapped channel show up, and an alpha of 77 covers
    // colour weighting on a picture that is not opaque. The comparison is exact: kernel weights
    // that did not add up to one at a border would shift the outer pixels.
    const RgbaImage out = tr::resampleBSpline(flat(c.sw, c.sh, 200, 31, 7, 77), c.tw, c.th);
    ASSERT_EQ(out.width, c.tw);
    ASSERT_EQ(out.height, c.th);
    for (size_t i = 0; i < out.pixelCount(); ++i)
        ASSERT_EQ(std::vector<uint8_t>(out.rgba.begin() + 4 * i, out.rgba.begin() + 4 * i + 4),
                  (std::vector<uint8_t>{200, 31, 7, 77}))
            << "pixel " << i;
}

// Covers growth from a single pixel, shrinking both ways, an unchanged size, and mixed cases: 7x3
// to 512x2 grows in width while it shrinks in height, and 1000x1 to 3x5 does the reverse from a
// single row.
INSTANTIATE_TEST_SUITE_P(Sizes, ResampleSizes,
                         ::testing::Values(SizeCase{1, 1, 64, 64}, SizeCase{300, 200, 64, 32}, SizeCase{64, 64, 64, 64},
                                           SizeCase{7, 3, 512, 2}, SizeCase{1000, 1, 3, 5}));

// Direct evaluation of the same resampling in two dimensions at once.
double reference(const RgbaImage& src, int tw, int th, int x, int y, int channel)
{
    // Source pixels per target pixel; above 1 means shrinking.
    const double fx = double(src.width) / tw, fy = double(src.height) / th;
    // The kernel is stretched only when shrinking. From 9 to 4 pixels the factor is 2.25, so it
    // reaches 4.5 source pixels to each side; from 9 to 13 it keeps its plain reach of 2.
    const double sx = std::max(fx, 1.0), sy = std::max(fy, 1.0);
    // Pixel centres lie at half positions in both pictures. For 9 to 4, target pixel 0 is centred
    // at 0.5 * 2.25 = 1.125 in source coordinates.
    const double cx = (x + 0.5) * fx, cy = (y + 0.5) * fy;
    double sum = 0, weights = 0;
    for (int j = 0; j < src.height; ++j)
        for (int i = 0; i < src.width; ++i) {
            const double w = tr::bsplineWeight((i + 0.5 - cx) / sx) * tr::bsplineWeight((j + 0.5 - cy) / sy);
            sum += w * src.pixel(i, j)[channel];
            weights += w;
        }
    // Near a border part of the kernel falls outside the picture. Dividing by the weights actually
    // used makes up for the missing part, so edges do not darken.
    return sum / weights;
}

TEST(Resample, AgreesWithDirectEvaluationGrowingAndShrinking)
{
    // This picture is opaque, so weighting colour by alpha changes nothing and the reference,
    // which ignores alpha, can be held against the default mode.
    const RgbaImage src = gradient(9, 6);
    for (const auto& [tw, th] : {std::pair{4, 3}, std::pair{13, 11}, std::pair{9, 6}}) {
        // Rounding to a byte can move a value by up to 0.5; the tolerance of 0.51 leaves just 0.01
        // for differences in the arithmetic.
        const RgbaImage out = tr::resampleBSpline(src, tw, th);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_NEAR(out.pixel(x, y)[ch], reference(src, tw, th, x, y, ch), 0.51)
                        << tw << "x" << th << " at " << x << "," << y << " channel " << ch;
    }
}

TEST(Resample, WeightsColourByAlphaAndLeavesOpaquePicturesAsTheyWere)
{
    // Opaque everywhere: the same bytes under either weight.
    const RgbaImage opaque = gradient(37, 23);
    for (const auto& [tw, th] : {std::pair{16, 8}, std::pair{50, 31}})
        EXPECT_EQ(tr::resampleBSpline(opaque, tw, th).rgba, tr::resampleBSpline(opaque, tw, th, tr::ColourWeight::Even).rgba);

    // Red on the left, a transparent blue right half: the edge stays red
    // however transparent it gets, and where no alpha reaches at all the
    // colour is the evenly weighted one.
    RgbaImage half = flat(32, 8, 255, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 16; x < 32; ++x) {
            uint8_t* p = half.pixel(x, y);
            p[0] = 0, p[2] = 255, p[3] = 0;
        }
    // Both directions shrink by 4, so the kernel reaches 8 source pixels. Target column 4 is
    // centred at 18 and still takes in opaque columns from 10 on; column 7 is centred at 30 and
    // reaches back to 22, entirely inside the transparent half.
    const RgbaImage weighted = tr::resampleBSpline(half, 8, 2);
    const RgbaImage even = tr::resampleBSpline(half, 8, 2, tr::ColourWeight::Even);
    for (int x = 0; x < 8; ++x) {
        const uint8_t* w = weighted.pixel(x, 1);
        // The colour weight must not affect alpha itself, which is the same plain mean in both
        // modes.
        EXPECT_EQ(w[3], even.pixel(x, 1)[3]) << x;
        // Any alpha left here comes from the red half, since the blue pixels weigh nothing. With
        // no alpha at all the weighted mean would be 0/0, hence the separate expectation for that
        // case.
        if (w[3] > 0) {
            EXPECT_EQ(w[0], 255) << x;
            EXPECT_EQ(w[2], 0) << x;
        } else {
            EXPECT_EQ(std::vector<uint8_t>(w, w + 3), std::vector<uint8_t>(even.pixel(x, 1), even.pixel(x, 1) + 3)) << x;
        }
    }
    EXPECT_GT(weighted.pixel(4, 1)[3], 0);      // the edge is partly transparent
    EXPECT_LT(even.pixel(4, 1)[0], 200);        // where an even mean darkens it
    EXPECT_EQ(weighted.pixel(7, 1)[3], 0);      // and far in, nothing is seen
}

TEST(Resample, RunsAlsoWhenTheSizeMatches)
{
    RgbaImage src = flat(5, 5, 0, 0, 0);
    // One lit pixel shows whether the filter ran. A plain copy would leave 255 here and 0 beside
    // it; the kernel gives 255 * 4/9 = 113 at the centre and about 28 at the direct neighbours.
    src.pixel(2, 2)[0] = 255;
    const RgbaImage out = tr::resampleBSpline(src, 5, 5);
    EXPECT_EQ(out.pixel(2, 2)[0], std::lround(255 * (2.0 / 3) * (2.0 / 3)));
    EXPECT_GT(out.pixel(1, 2)[0], 0);
}

TEST(choosePalette, FewerColoursThanAskedGivesExactlyThoseColours)
{
    RgbaImage img = flat(6, 4, 1, 2, 3);
    img.pixel(0, 0)[0] = 250;
    img.pixel(5, 3)[2] = 99;
    img.pixel(2, 1)[1] = 40;
    // Sorted by red, then green, then blue, whatever the position in the picture: the colour of
    // the very first pixel, {250, 2, 3}, comes last. A limit of 4 still fits exactly, while 3
    // forces a reduction.
    const std::vector<tr::Rgb> own = {{1, 2, 3}, {1, 2, 99}, {1, 40, 3}, {250, 2, 3}};
    EXPECT_EQ(tr::choosePalette(img, 16), own);
    EXPECT_EQ(tr::choosePalette(img, 256), own);
    EXPECT_EQ(tr::choosePalette(img, 4), own);
    EXPECT_EQ(tr::choosePalette(img, 3).size(), 3u);
}

TEST(choosePalette, ManyColoursGiveAtMostTheAskedNumberAndMapBack)
{
    const RgbaImage img = gradient(64, 48);
    for (int n : {16, 256}) {
        const std::vector<tr::Rgb> palette = tr::choosePalette(img, n);
        EXPECT_LE(int(palette.size()), n);
        EXPECT_GE(int(palette.size()), n - 2); // a gradient this rich uses (nearly) all entries
        // The palette may come back shorter than n, so indices are checked against its real size
        // and not against the number asked for.
        const std::vector<uint8_t> idx = tr::diffuseToPalette(img, palette);
        for (uint8_t i : idx)
            ASSERT_LT(i, palette.size());
    }
}

TEST(choosePalette, TellsApartShadesOnlyOneLevelApart)
{
    // Smooth artwork is made of such shades: a palette choice that bins
    // colours coarsely merges them and leaves entries unused.
    RgbaImage img(16, 16);
    for (size_t i = 0; i < img.pixelCount(); ++i) {
        // Pixel 0 is white and the rest cycle through levels 0 to 3, which makes five distinct
        // colours for four entries. Exactly one merge is needed, and four different red levels
        // must survive it.
        const uint8_t v = i == 0 ? 255 : uint8_t(i % 4);
        img.rgba[4 * i] = v;
        img.rgba[4 * i + 1] = v;
        img.rgba[4 * i + 2] = i == 0 ? 255 : 7;
        img.rgba[4 * i + 3] = 255;
    }
    const std::vector<tr::Rgb> palette = tr::choosePalette(img, 4);
    ASSERT_EQ(palette.size(), 4u);
    std::set<int> levels;
    for (const tr::Rgb& c : palette)
        levels.insert(c.r);
    EXPECT_EQ(levels.size(), 4u);
}

TEST(fitPaletteToIndices, EntriesMoveToTheMeanOfTheirPixelsAndUnusedOnesStay)
{
    RgbaImage img = flat(4, 1, 10, 20, 30);
    img.pixel(1, 0)[0] = 13; // entry 0 takes (10,20,30) and (13,20,30): mean 11.5 rounds to 12
    img.pixel(2, 0)[2] = 200;
    img.pixel(3, 0)[2] = 210; // entry 2 takes (10,20,200) and (10,20,210)
    const std::vector<tr::Rgb> palette = {{0, 0, 0}, {50, 50, 50}, {9, 9, 9}};
    // The indices are given, so entries follow their assigned pixels and not the nearest match:
    // entry 0 starts out black and ends at {12, 20, 30}. No pixel points to entry 1, which has no
    // mean to move to.
    const std::vector<tr::Rgb> fitted = tr::fitPaletteToIndices(img, palette, {0, 0, 2, 2});
    const std::vector<tr::Rgb> expected = {{12, 20, 30}, {50, 50, 50}, {10, 20, 205}};
    EXPECT_EQ(fitted, expected);
}

TEST(diffuseToPalette, PictureWhoseColoursAreAllInThePaletteMapsExactly)
{
    RgbaImage img = gradient(16, 16);
    const std::vector<tr::Rgb> palette = tr::choosePalette(img, 256);
    // Red is 17 * x and green 17 * y at this size, so the 256 pixels have 256 different colours
    // and the palette can hold them all. An exact match leaves no error to pass on, so each pixel
    // must come back unchanged.
    ASSERT_EQ(palette.size(), 256u);
    const std::vector<uint8_t> idx = tr::diffuseToPalette(img, palette);
    for (size_t i = 0; i < idx.size(); ++i) {
        const tr::Rgb& c = palette[idx[i]];
        ASSERT_EQ((std::vector<uint8_t>{c.r, c.g, c.b}),
                  (std::vector<uint8_t>{img.rgba[4 * i], img.rgba[4 * i + 1], img.rgba[4 * i + 2]}));
    }
}

TEST(diffuseToPalette, FlatShadeBetweenTwoEntriesAveragesOut)
{
    // 40 lies between black and 100 grey: the error diffusion mixes the two
    // so that the mean comes out at 40, where nearest mapping would give 0.
    const RgbaImage img = flat(64, 64, 40, 40, 40);
    const std::vector<uint8_t> idx = tr::diffuseToPalette(img, {{0, 0, 0}, {100, 100, 100}});
    // Index 1 stands for grey 100 and index 0 for black, so index * 100 is the shown grey. A mean
    // of 40 needs about 40 % of the pixels on index 1.
    double sum = 0;
    for (uint8_t i : idx)
        sum += i * 100;
    EXPECT_NEAR(sum / double(idx.size()), 40.0, 1.0);
}

TEST(diffuseToGreyLevels, EveryValueIsOneOfSixteenLevelsAndTheMeanHolds)
{
    // The inputs include both ends and their direct neighbours, where there is little room to
    // spread an error. For 77 the nearest levels are 68 and 85.
    for (uint8_t v : {0, 1, 77, 128, 200, 254, 255}) {
        const std::vector<uint8_t> g = tr::diffuseToGreyLevels(flat(32, 32, v, v, v));
        double sum = 0;
        for (uint8_t level : g) {
            ASSERT_EQ(level % 17, 0) << "level " << int(level);
            sum += level;
        }
        EXPECT_NEAR(sum / double(g.size()), v, 1.0) << "grey " << int(v);
    }
    // Black and white are levels themselves, so flat areas of them must come out without a single
    // stray dot.
    const std::vector<uint8_t> white = tr::diffuseToGreyLevels(flat(4, 4, 255, 255, 255));
    const std::vector<uint8_t> black = tr::diffuseToGreyLevels(flat(4, 4, 0, 0, 0));
    EXPECT_EQ(white, std::vector<uint8_t>(16, 255));
    EXPECT_EQ(black, std::vector<uint8_t>(16, 0));
}

TEST(diffuseToGreyLevels, UsesTheLuminanceWeights)
{
    // Pure green 255 is grey 149.685: 136 and 153 mixed to that mean.
    const std::vector<uint8_t> g = tr::diffuseToGreyLevels(flat(64, 64, 0, 255, 0));
    // The share of 153 should be (149.685 - 136) / 17, about 80 %. A third level in the output
    // would mean the error had built up beyond one step.
    double sum = 0;
    for (uint8_t level : g) {
        EXPECT_TRUE(level == 136 || level == 153) << int(level);
        sum += level;
    }
    EXPECT_NEAR(sum / double(g.size()), 0.587 * 255, 0.5);
}

TEST(PreparePicture, TrueColourIsBgrTopRowFirst)
{
    RgbaImage img = flat(8, 8, 0, 0, 255);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y)
            img.pixel(x, y)[0] = 255, img.pixel(x, y)[2] = 0; // top half red, bottom half blue
    const tr::PreparedPicture p = tr::PreparePicture(toQImage(img), 2, 2, tr::Reduction::TrueColour);
    ASSERT_EQ(p.form, tr::PictureForm::TrueColour);
    // Two rows of two pixels at 3 bytes each: rows are packed without padding, so the bottom row
    // starts at byte 6.
    ASSERT_EQ(p.pixels.size(), 12u);
    // The wide kernel of a 4:1 shrink blends the halves, but each keeps its lead.
    EXPECT_GT(p.pixels[2], 3 * p.pixels[0]); // top-left: B, G, R with R leading
    EXPECT_EQ(p.pixels[1], 0);
    EXPECT_GT(p.pixels[6 + 0], 3 * p.pixels[6 + 2]); // bottom-left: B leading
}

TEST(PreparePicture, ColourFormsUseExactlyThePicturesColoursWhenFew)
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(10, 20, 30));
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            img.setPixel(x, y, qRgb(200, 100, 0));
    for (tr::Reduction r : {tr::Reduction::Colour256, tr::Reduction::Colour16}) {
        // Resampling to the same size blends the two halves along the seam,
        // so the colours to expect are those of the resampled picture.
        const RgbaImage resampled = tr::resampleBSpline(tr::toRgba(img), 32, 32);
        const std::set<uint32_t> expected = coloursOf(toQImage(resampled));
        const tr::PreparedPicture p = tr::PreparePicture(img, 32, 32, r);
        // Sixteen colours is a limit on the palette size and not a form of its own: both
        // reductions yield the 256-colour form.
        ASSERT_EQ(p.form, tr::PictureForm::Colour256);
        if (expected.size() <= (r == tr::Reduction::Colour16 ? 16u : 256u)) {
            EXPECT_EQ(p.paletteSize, int(expected.size()));
            EXPECT_EQ(coloursOf(tr::toImage(p)), expected);
        } else {
            EXPECT_EQ(p.paletteSize, 16);
        }
    }
}

TEST(PreparePicture, PalettedPictureKeepsItsOwnPalette)
{
    QImage img(40, 30, QImage::Format_Indexed8);
    const QList<QRgb> table = {qRgb(12, 34, 56), qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(1, 2, 3), qRgb(255, 255, 255)};
    img.setColorTable(table);
    // Blocks of 8x6 pixels use all five entries. The new size of 17x23 cuts across them, so
    // blended colours would show up if the palette were chosen afresh.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixel(x, y, uint((x / 8 + y / 6) % 5));
    for (tr::Reduction r : {tr::Reduction::Colour256, tr::Reduction::Colour16}) {
        const tr::PreparedPicture p = tr::PreparePicture(img, 17, 23, r);
        ASSERT_EQ(p.form, tr::PictureForm::Colour256);
        EXPECT_EQ(p.paletteSize, 5);
        for (int k = 0; k < 5; ++k) {
            // The map holds three bytes per entry in the order blue, green, red, and entry k must
            // keep its place k from the source table.
            EXPECT_EQ(p.colourMap[size_t(3 * k)], qBlue(table[k]));
            EXPECT_EQ(p.colourMap[size_t(3 * k + 1)], qGreen(table[k]));
            EXPECT_EQ(p.colourMap[size_t(3 * k + 2)], qRed(table[k]));
        }
        for (uint8_t i : p.pixels)
            ASSERT_LT(i, 5);
    }
}

TEST(PreparePicture, LargePaletteIsReducedForSixteenColours)
{
    QImage img(64, 64, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int k = 0; k < 64; ++k)
        table << qRgb(k * 4, 255 - k * 4, (k * 37) % 256);
    img.setColorTable(table);
    // Column x uses entry x, so all 64 entries occur and none can be dropped as unused to get down
    // to 16.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, uint(x));
    const tr::PreparedPicture p = tr::PreparePicture(img, 32, 32, tr::Reduction::Colour16);
    EXPECT_LE(p.paletteSize, 16);
    EXPECT_LE(coloursOf(tr::toImage(p)).size(), 16u);
}

TEST(PreparePicture, GreyFormHasIdentityMapAndSixteenLevels)
{
    const tr::PreparedPicture p = tr::PreparePicture(toQImage(gradient(50, 40)), 24, 20, tr::Reduction::Grey);
    ASSERT_EQ(p.form, tr::PictureForm::Grey256);
    ASSERT_EQ(p.pixels.size(), 24u * 20u);
    // Entry i is the grey (i, i, i), so a pixel byte is its own grey value and needs no lookup.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ((std::vector<uint8_t>(p.colourMap.begin() + 3 * i, p.colourMap.begin() + 3 * i + 3)),
                  (std::vector<uint8_t>(3, uint8_t(i))));
    std::set<uint8_t> levels(p.pixels.begin(), p.pixels.end());
    for (uint8_t v : levels)
        EXPECT_EQ(v % 17, 0) << int(v);
    // Guards against a result that meets the multiple-of-17 rule by collapsing the gradient to a
    // few levels.
    EXPECT_GT(levels.size(), 8u);
}

} // namespace
