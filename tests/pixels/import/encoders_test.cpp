// The byte layouts of the four encoders, on small hand-made pictures.
#include "pixels/import/texture_encoders.h"

#include "io/error.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using tr::PictureForm;
using tr::PreparedPicture;

// The pixel count is not checked against w, h and form, so each caller must pass w * h bytes for
// an indexed or grey picture and 3 * w * h for true colour.
PreparedPicture indexed(PictureForm form, int w, int h, std::vector<uint8_t> pixels)
{
    PreparedPicture p;
    p.form = form;
    p.width = w;
    p.height = h;
    p.pixels = std::move(pixels);
    // Grey pictures get the ramp where entry i is (i, i, i), so an index equals its grey level.
    // Other forms get no colours here; tests that look at colours add them with setMap.
    if (form == PictureForm::Grey256)
        for (int i = 0; i < 256; ++i)
            p.colourMap[size_t(3 * i)] = p.colourMap[size_t(3 * i + 1)] = p.colourMap[size_t(3 * i + 2)] = uint8_t(i);
    return p;
}

// The map holds three bytes per entry in the order B, G, R, so entry 255 fills bytes 765 to 767.
// An entry outside 0 to 255 would write past the map.
void setMap(PreparedPicture& p, int entry, uint8_t b, uint8_t g, uint8_t r)
{
    p.colourMap[size_t(3 * entry)] = b;
    p.colourMap[size_t(3 * entry + 1)] = g;
    p.colourMap[size_t(3 * entry + 2)] = r;
}

// 256 entries of four bytes; the size word of a paletted block starts at this offset.
constexpr size_t PaletteBytes = 1024;

TEST(EncodePaletted, PaletteSwapsToRgbWithOpaqueAlphaThenSizeWordAndIndices)
{
    PreparedPicture p = indexed(PictureForm::Colour256, 3, 2, {0, 1, 255, 7, 0, 1});
    // Three different values per entry make a missing B and R swap show. Entries 0 and 255 are the
    // two ends of the palette.
    setMap(p, 0, 1, 2, 3);
    setMap(p, 255, 9, 8, 7);
    const std::vector<uint8_t> out = tr::EncodePaletted(p, 3, 2);
    ASSERT_EQ(out.size(), PaletteBytes + 4 + 6);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{3, 2, 1, 255}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1020, out.begin() + 1024), (std::vector<uint8_t>{7, 8, 9, 255}));
    // Entries the test never set must be opaque too.
    for (size_t k = 0; k < 256; ++k)
        EXPECT_EQ(out[4 * k + 3], 255) << "entry " << k;
    // The size word counts the 3 * 2 index bytes alone, not the palette before them.
    EXPECT_EQ(tr::getU32(out.data() + PaletteBytes), 6u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + PaletteBytes + 4, out.end()), p.pixels);
}

TEST(EncodeTrueColour, OnePixelKeepsBgrAndAddsOpaqueAlpha)
{
    PreparedPicture p = indexed(PictureForm::TrueColour, 1, 1, {10, 20, 30});
    EXPECT_EQ(tr::EncodeTrueColour(p, 1, 1), (std::vector<uint8_t>{4, 0, 0, 0, 10, 20, 30, 255}));
}

TEST(EncodeTrueColour, SizeWordCountsFourBytesPerPixel)
{
    // 3 * 5 pixels take 45 bytes at three each, and 60 once alpha is added.
    PreparedPicture p = indexed(PictureForm::TrueColour, 3, 5, std::vector<uint8_t>(45, 9));
    const std::vector<uint8_t> out = tr::EncodeTrueColour(p, 3, 5);
    ASSERT_EQ(out.size(), 4u + 60u);
    EXPECT_EQ(tr::getU32(out.data()), 60u);
}

TEST(MergeColourAndAlpha, SameColourTwoAlphaLevelsMakesTwoEntries)
{
    // Both pixels use map entry 5, so only their alpha can tell them apart. Entries are numbered
    // as pairs first appear: alpha 0 gets entry 0, alpha 255 entry 1.
    PreparedPicture colour = indexed(PictureForm::Colour256, 2, 1, {5, 5});
    setMap(colour, 5, 30, 20, 10);
    const PreparedPicture grey = indexed(PictureForm::Grey256, 2, 1, {0, 255});
    const std::vector<uint8_t> out = tr::MergeColourAndAlpha(colour, grey, 2, 1);
    ASSERT_EQ(out.size(), PaletteBytes + 4 + 2);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), (std::vector<uint8_t>{10, 20, 30, 0, 10, 20, 30, 255}));
    // Unused entries stay zero, alpha included, unlike the opaque ones of EncodePaletted.
    for (size_t i = 8; i < PaletteBytes; ++i)
        ASSERT_EQ(out[i], 0) << "byte " << i;
    EXPECT_EQ(tr::getU32(out.data() + PaletteBytes), 2u);
    EXPECT_EQ(out[PaletteBytes + 4], 0);
    EXPECT_EQ(out[PaletteBytes + 5], 1);
}

TEST(MergeColourAndAlpha, PairsBeyondTheLastEntryReplaceEntry255)
{
    // 256 distinct colours at alpha 0, then colour 0 at alpha 255 (the 257th
    // pair), then colour 0 at alpha 0 again (already entry 0).
    const int n = 258;
    std::vector<uint8_t> c(n), a(n, 0);
    for (int i = 0; i < 256; ++i)
        c[size_t(i)] = uint8_t(i);
    c[256] = 0;
    a[256] = 255;
    c[257] = 0;
    PreparedPicture colour = indexed(PictureForm::Colour256, n, 1, c);
    // Blue is i itself, so no two entries share a colour and the first 256 pixels give 256
    // distinct pairs.
    for (int i = 0; i < 256; ++i)
        setMap(colour, i, uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    const PreparedPicture grey = indexed(PictureForm::Grey256, n, 1, a);
    const std::vector<uint8_t> out = tr::MergeColourAndAlpha(colour, grey, n, 1);
    const uint8_t* idx = out.data() + PaletteBytes + 4;
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(idx[i], i);
    EXPECT_EQ(idx[255], 255); // the 256th distinct pair
    // Pixels 255 and 256 now share an index, so pixel 255 takes on the colour and alpha of the
    // later pair.
    EXPECT_EQ(idx[256], 255); // the 257th replaces it
    // Entry 0 was not overwritten, so its pair is still found after the palette has filled up.
    EXPECT_EQ(idx[257], 0);
    // Entry 255 holds the last new pair: colour 0 (R = 0, G = 255, B = 0) at alpha 255.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1020, out.begin() + 1024), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(ReplaceAlpha, WritesSizeWordAndEveryFourthByteOnly)
{
    const int w = 3, h = 2;
    std::vector<uint8_t> block(4 + 4 * w * h);
    // Any start value other than 24 proves that the size word is written.
    tr::putU32(block.data(), 0xDEADBEEF);
    // The pattern differs from the grey level at every alpha byte (byte 7 holds 49, the first
    // level is 0), so a skipped write shows as well as a stray one.
    for (size_t i = 4; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    const std::vector<uint8_t> before = block;
    const PreparedPicture grey = indexed(PictureForm::Grey256, w, h, {0, 17, 34, 238, 255, 136});
    tr::ReplaceAlpha(grey, w, h, block);
    EXPECT_EQ(tr::getU32(block.data()), 24u);
    for (int p = 0; p < w * h; ++p) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(block[size_t(4 + 4 * p + k)], before[size_t(4 + 4 * p + k)]);
        EXPECT_EQ(block[size_t(4 + 4 * p + 3)], grey.pixels[size_t(p)]);
    }
}

TEST(Encoders, RefusePicturesOfTheWrongSizeOrForm)
{
    const PreparedPicture grey = indexed(PictureForm::Grey256, 2, 2, {0, 0, 0, 0});
    const PreparedPicture colour = indexed(PictureForm::Colour256, 2, 2, {0, 0, 0, 0});
    const PreparedPicture trueColour = indexed(PictureForm::TrueColour, 2, 2, std::vector<uint8_t>(12));
    std::vector<uint8_t> block(4 + 16);
    // The picture is 2 x 2, so only the requested height is wrong.
    EXPECT_THROW(tr::EncodePaletted(colour, 2, 3), tr::Error);
    EXPECT_THROW(tr::EncodePaletted(trueColour, 2, 2), tr::Error);
    EXPECT_THROW(tr::EncodeTrueColour(colour, 2, 2), tr::Error);
    // The second picture has the right size but is not Grey256.
    EXPECT_THROW(tr::MergeColourAndAlpha(colour, colour, 2, 2), tr::Error);
    // The block needs 4 + 4 * 2 * 2 = 20 bytes. 19 are refused, and the same call with all 20
    // passes below, so the length alone decides.
    EXPECT_THROW(tr::ReplaceAlpha(grey, 2, 2, std::span<uint8_t>(block.data(), block.size() - 1)), tr::Error);
    EXPECT_NO_THROW(tr::ReplaceAlpha(grey, 2, 2, block));
}

} // namespace
