// Decoders of every kind: hand-built stored pixels against the colours they
// stand for, DXT blocks with known colours, and records of every kind made
// by the generator, decoded through the file as the editor does.
#include "pixels/preview/texture_decoder.h"

#include "formats/fixture_files.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "pixels/preview/direct_colour_decoder.h"
#include "pixels/preview/dxt_decoder.h"
#include "pixels/preview/palette_decoder.h"
#include "pixels/preview/preview_image.h"
#include "sample_game.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tr {
namespace {

using sample::Bytes;
using L = RasterLayout;

struct DirectCase {
    const char* label;
    L layout;
    int depth;
    Bytes stored; // one pixel
    Bytes bgra;   // what it decodes to
};

const DirectCase Directs[] = {
    // 1555: A 15, R 14-10, G 9-5, B 4-0; five bits widen to eight by repeating the top bits.
    {"1555_opaque_red", L::Argb1555, 16, {0x00, 0xfc}, {0, 0, 255, 255}},
    {"1555_clear_blue", L::Argb1555, 16, {0x1f, 0x00}, {255, 0, 0, 0}},
    {"1555_mid_green", L::Argb1555, 16, {0x00, 0x82}, {0, 132, 0, 255}}, // G = 16 -> 132
    // 565: R 15-11, G 10-5, B 4-0; always opaque.
    {"565_green", L::Rgb565, 16, {0xe0, 0x07}, {0, 255, 0, 255}},
    {"565_dark", L::Rgb565, 16, {0x21, 0x08}, {8, 4, 8, 255}}, // R 1, G 1, B 1
    // 4444: A 15-12, R 11-8, G 7-4, B 3-0; four bits widen by repetition.
    {"4444", L::Argb4444, 16, {0x21, 0x8f}, {0x11, 0x22, 0xff, 0x88}},
    // 555: bit 15 is unused, never alpha.
    {"555", L::Rgb555, 16, {0x00, 0x7c}, {0, 0, 255, 255}},
    {"lum8", L::Lum8, 8, {0x80}, {0x80, 0x80, 0x80, 255}},
    {"8888", L::Bgra8888, 32, {1, 2, 3, 4}, {1, 2, 3, 4}},
    {"888_unused_byte_is_not_alpha", L::Bgr888, 32, {1, 2, 3, 0}, {1, 2, 3, 255}},
    {"888_depth24", L::Bgr888, 24, {1, 2, 3}, {1, 2, 3, 255}},
};

class DirectColour : public ::testing::TestWithParam<DirectCase> {};

TEST_P(DirectColour, DecodesByItsBitLayout)
{
    uint8_t out[4] = {};
    decodeDirectColour(GetParam().layout, GetParam().depth, GetParam().stored.data(), 1, out);
    EXPECT_EQ(Bytes(out, out + 4), GetParam().bgra);
}

INSTANTIATE_TEST_SUITE_P(Pixels, DirectColour, ::testing::ValuesIn(Directs),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Paletted, ReadsByteIndicesOrPackedNibblesByTheSize)
{
    Bytes palette(32 * 4, 0);
    for (int i = 0; i < 32; ++i) {
        palette[size_t(i) * 4] = uint8_t(i);      // R
        palette[size_t(i) * 4 + 3] = uint8_t(200 + i); // A
    }
    // 3 x 2 pixels, indices 1 2 3 / 4 5 6.
    const Bytes bytes = {1, 2, 3, 4, 5, 6};
    // Packed: first pixel in the low nibble, each row padded to a byte.
    const Bytes packed = {0x21, 0x03, 0x54, 0x06};
    for (const Bytes* stored : {&bytes, &packed}) {
        uint8_t out[6 * 4];
        decodePaletted(palette.data(), 32, stored->data(), stored->size(), 3, 2, out);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(out[4 * i + 2], i + 1) << "R of pixel " << i;
            EXPECT_EQ(out[4 * i + 3], 201 + i) << "A of pixel " << i;
        }
    }
    // An index past the stored entries never reads outside the palette.
    const Bytes wild = {40};
    uint8_t out[4];
    decodePaletted(palette.data(), 32, wild.data(), 1, 1, 1, out);
    EXPECT_EQ(out[2], 40 % 32);
}

// One DXT1 block of two colours and sixteen 2-bit indices, low bits first.
Bytes dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices)
{
    Bytes b(8);
    putU16(&b[0], c0);
    putU16(&b[2], c1);
    putU32(&b[4], indices);
    return b;
}

TEST(Dxt, BlocksOfKnownColours)
{
    constexpr uint16_t Red = 0xf800, Blue = 0x001f;
    uint8_t out[16 * 4];
    // Four-colour block (c0 > c1): indices 0 1 2 3 in the first row.
    decodeDxt(L::Dxt1, dxt1Block(Red, Blue, 0b11100100).data(), 4, 4, out);
    const int expected[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out[4 * p + c], expected[p][c], 1) << "pixel " << p << " channel " << c;
    // Three-colour block (c0 <= c1): index 3 is transparent black.
    decodeDxt(L::Dxt1, dxt1Block(Blue, Red, 0b11).data(), 4, 4, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 0, 0, 0}));

    // DXT3: explicit 4-bit alpha, pixel 0 in the low nibble of byte 0.
    Bytes dxt3 = {0xf0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes colour = dxt1Block(Red, Blue, 0);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    decodeDxt(L::Dxt3, dxt3.data(), 4, 4, out);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 255);

    // DXT5: alpha ends 255 and 0; index 1 of pixel 0 picks the second end.
    Bytes dxt5 = {255, 0, 1, 0, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    decodeDxt(L::Dxt5, dxt5.data(), 4, 4, out);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 255);
}

TEST(Dxt, LevelsSmallerThanABlockAndOddSizesTakeTheirCornerOfEachBlock)
{
    // 5 x 2 pixels: two blocks across, the second red.
    Bytes blocks = dxt1Block(0x001f, 0, 0); // blue
    const Bytes red = dxt1Block(0xf800, 0, 0);
    blocks.insert(blocks.end(), red.begin(), red.end());
    uint8_t out[5 * 2 * 4];
    decodeDxt(L::Dxt1, blocks.data(), 5, 2, out);
    EXPECT_EQ(out[0], 255);                // first pixel blue
    EXPECT_EQ(out[4 * 4 + 2], 255);        // fifth pixel red
    EXPECT_EQ(out[(5 + 4) * 4 + 2], 255);  // and below it
}

// Records of every kind, as the generator draws them, decoded through a
// file: each level comes out at its size, its colours close to the picture
// it was made from (exact where the layout keeps 8 bits; palettes of a few
// sampled colours are only checked for their sizes).
struct RecordCase {
    const char* label;
    sample::RecordShape shape;
    int tolerance; // per channel, against the drawn picture
};

const RecordCase Records[] = {
    {"dxt1", {L::Dxt1, 3}, 128},     {"dxt5", {L::Dxt5, 3}, 128},      {"pal4", {L::Palette4, 2}, 255},
    {"pal4_packed", {L::Palette4, 2, 8, 4}, 255}, {"pal8", {L::Palette8, 2}, 255}, {"565", {L::Rgb565, 1}, 8},
    {"1555", {L::Argb1555, 2}, 8},   {"4444", {L::Argb4444, 1}, 17},  {"8888", {L::Bgra8888, 3}, 0},
    {"888", {L::Bgr888, 1}, 0},
};

class RecordDecoding : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordDecoding, EveryLevelComesOutAtItsSize)
{
    const RecordCase& c = GetParam();
    const Bytes record = sample::kindRecord("t", 20, 12, c.shape, 5);
    const auto file = testing::writeScratch("kind.txd", sample::dictionary({record}));
    const TextureEntry row = readDictionaryTextures(file, 0, 1, -1).at(0);
    ASSERT_TRUE(row.shown()) << row.type << " " << row.problem;

    for (int k = 0; k < c.shape.levels; ++k) {
        const DecodedImage level = decodeTextureLevel(file, row, k);
        EXPECT_EQ(level.width, std::max(1, 20 >> k));
        EXPECT_EQ(level.height, std::max(1, 12 >> k));
        const bool alpha = layoutHasAlpha(c.shape.layout) && c.shape.layout != L::Dxt1;
        const Bytes drawn = sample::picture32(level.width, level.height, "t", alpha, 5);
        int worst = 0; // over the colour channels: alpha has layouts of its own
        for (size_t i = 0; i < drawn.size(); ++i)
            if (i % 4 != 3)
                worst = std::max(worst, std::abs(int(drawn[i]) - int(level.bgra[i])));
        EXPECT_LE(worst, c.tolerance) << "level " << k;
    }
    EXPECT_THROW(decodeTextureLevel(file, row, c.shape.levels), Error);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordDecoding, ::testing::ValuesIn(Records),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PreviewOfNewKinds, IsThe32BitTopFirstImageOfTheDecodedLevel)
{
    const Bytes record = sample::kindRecord("t", 8, 4, {L::Rgb565, 1}, 5);
    const auto file = testing::writeScratch("565.txd", sample::dictionary({record}));
    const TextureEntry row = readDictionaryTextures(file, 0, 1, -1).at(0);
    const std::vector<uint8_t> colour = BuildColourImage(file, row);
    ASSERT_EQ(colour.size(), 18u + 8 * 4 * 4);
    EXPECT_EQ(colour[16], 32);
    EXPECT_EQ(colour[17], 0x28);
    EXPECT_EQ(colour, decodedTga(decodeTextureLevel(file, row, 0)));
    // The alpha image of an opaque kind is white.
    const std::vector<uint8_t> alpha = BuildAlphaImage(file, row);
    EXPECT_EQ(alpha[18], 255);
    EXPECT_EQ(alpha.back(), 255);
}

// A palette of 888 colours still pads each entry to four bytes, and the
// game draws it opaque whatever the padding holds, the classic 8-bit kind's
// too; an 8888 palette's fourth byte is its alpha.
TEST(PalettedRecords, ShowTheirPaddingAsAlphaOnlyWhereThePaletteKeepsAlpha)
{
    constexpr uint8_t Padding = 7;
    struct Case {
        const char* label;
        uint32_t rasterFormat;
        int entries, levels;
        uint8_t alpha; // of every pixel, in the views and exports alike
    } cases[] = {
        {"8-bit, 888, 2 levels", RasterFormat::Pal8 | RasterFormat::Format888, 256, 2, 255},
        {"8-bit, 8888, 2 levels", RasterFormat::Pal8 | RasterFormat::Format8888, 256, 2, Padding},
        {"4-bit, 888", RasterFormat::Pal4 | RasterFormat::Format888, 32, 1, 255},
        {"4-bit, 8888", RasterFormat::Pal4 | RasterFormat::Format8888, 32, 1, Padding},
        {"classic 8-bit, 8888", RasterFormat::Pal8 | RasterFormat::Format8888, 256, 1, Padding},
        {"classic 8-bit, 888", RasterFormat::Pal8 | RasterFormat::Format888, 256, 1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sample::RawRaster raw;
        raw.rasterFormat = c.rasterFormat | (c.levels > 1 ? RasterFormat::Mipmaps : 0);
        raw.depth = 8;
        raw.palette.assign(size_t(c.entries) * 4, Padding);
        for (int k = 0; k < c.levels; ++k)
            raw.levels.push_back(Bytes(size_t(std::max(1, 4 >> k) * std::max(1, 4 >> k)), uint8_t(k + 1)));
        const auto file = testing::writeScratch("pal.txd", sample::dictionary({sample::rasterRecord("t", "", 4, 4, raw)}));
        const TextureEntry row = readDictionaryTextures(file, 0, 1, -1).at(0);
        ASSERT_TRUE(row.shown()) << row.type << " " << row.problem;
        for (int k = 0; k < c.levels; ++k) {
            const DecodedImage level = decodeTextureLevel(file, row, k);
            for (size_t i = 3; i < level.bgra.size(); i += 4)
                ASSERT_EQ(level.bgra[i], c.alpha) << "level " << k << " byte " << i;
            const std::vector<uint8_t> colour = BuildColourImage(file, row, k);
            const std::vector<uint8_t> alpha = BuildAlphaImage(file, row, k);
            ASSERT_EQ(colour.size(), 18 + level.bgra.size());
            ASSERT_EQ(alpha.size(), colour.size());
            for (size_t i = 18; i < colour.size(); i += 4) {
                ASSERT_EQ(colour[i + 3], c.alpha) << "colour image, level " << k << " byte " << i;
                ASSERT_EQ(alpha[i], c.alpha) << "alpha image, level " << k << " byte " << i;
            }
        }
    }
}

TEST(DamagedRows, AreRefusedWithTheirReason)
{
    TextureEntry row;
    row.name = "bad";
    row.type = "damaged";
    row.problem = "its pixels reach past the end of its chunk";
    try {
        requireSavableSize(row);
        FAIL() << "a damaged row was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Texture bad is damaged: its pixels reach past the end of its chunk");
    }
}

} // namespace
} // namespace tr
