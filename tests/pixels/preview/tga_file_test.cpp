/*
 * Checks TGA handling in both directions: dictionary textures saved to disk, pictures encoded as
 * grey files, and TGA bytes decoded to top-first BGRA. The saving tests write a small dictionary
 * to the scratch folder, read its one row and look at the file that comes out. The decoding tests
 * put their images together by hand from an 18-byte header and pixel bytes, so they do not lean on
 * the encoder; one round trip then joins the two halves. Broken images are told apart by their
 * exact error text.
 */
#include "case_names.h"
#include "pixels/preview/tga_file.h"

#include "formats/fixture_files.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "pixels/preview/preview_image.h"
#include "sample_game.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using sample::Bytes;

// The at(0) throws when the dictionary gave no row, so a broken fixture ends the test here instead
// of yielding an empty entry.
TextureEntry onlyRow(const std::filesystem::path& file) { return readDictionaryTextures(file, 0, 1, -1).at(0); }

TEST(SaveTGA, PalettedTextureFileIsHeaderAndLookedUpPixels)
{
    // Every entry but number 5 is zero, so a pixel looked up under a wrong index shows up as four
    // zero bytes.
    std::vector<sample::Rgba> palette(256, {0, 0, 0, 0});
    palette[5] = {10, 20, 30, 40};
    const auto txd = testing::writeScratch("p.txd", sample::dictionary({sample::paletted8Record("p", "", 4, 2, palette, Bytes(8, 5))}));
    const auto out = testing::scratchDir() / "p.tga";
    SaveTGA(txd, onlyRow(txd), out);
    const Bytes file = readWholeFile(out);
    // 18 header bytes and 4 x 2 pixels of 4 bytes make 50; the palette itself is not written.
    ASSERT_EQ(file.size(), 50u);
    // Type 2 is uncompressed true colour; then come width 4 and height 2, low byte first, 32 bits
    // a pixel, and 0x28 for eight alpha bits with the top row first.
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 0x28};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    // The palette holds R, G, B, A while the file wants B, G, R, A: 10, 20, 30, 40 becomes 30, 20,
    // 10, 40.
    for (size_t i = 18; i < 50; i += 4)
        EXPECT_EQ(Bytes(file.begin() + long(i), file.begin() + long(i) + 4), (Bytes{30, 20, 10, 40}));
}

TEST(SaveTGA, DirectColourFilesKeepTheStoredBytes)
{
    struct Case {
        Bytes record;
        size_t pixelBytes;
        Bytes bytes12to17;
    };
    // A side of 256 is stored as the bytes 0, 1, so the header check below also covers the high
    // byte of each size.
    Bytes pixels32(256 * 256 * 4);
    // As 7 is odd, any 256 bytes in a row hold every value once, and a shifted or swapped byte
    // does not go unnoticed.
    for (size_t i = 0; i < pixels32.size(); ++i)
        pixels32[i] = uint8_t(i * 7);
    const Bytes pixels16 = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {sample::colour32Record("big", "", 256, 256, pixels32), pixels32.size(), {0, 1, 0, 1, 32, 0x28}},
        {sample::colour16Record("s", "", 2, 2, pixels16), pixels16.size(), {2, 0, 2, 0, 16, 0}},
    };
    for (const Case& c : cases) {
        const auto txd = testing::writeScratch("d.txd", sample::dictionary({c.record}));
        const auto out = testing::scratchDir() / "d.tga";
        SaveTGA(txd, onlyRow(txd), out);
        const Bytes file = readWholeFile(out);
        // Must stay an assertion: std::equal below reads as many file bytes as were stored and has
        // no end of its own for the file.
        ASSERT_EQ(file.size(), 18 + c.pixelBytes);
        EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 18), c.bytes12to17);
        const Bytes& stored = c.pixelBytes == pixels16.size() ? pixels16 : pixels32;
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), file.begin() + 18));
    }
}

TEST(SaveTGA, ReplacesAnExistingFileAndLeavesNoneWhenTheTextureCannotBeRead)
{
    const auto txd = testing::writeScratch("r.txd", sample::dictionary({sample::colour32Record("r", "", 1, 1, {1, 2, 3, 4})}));
    const auto out = testing::scratchDir() / "r.tga";
    // The old file is longer than the new one, so bytes left over from it would show in the size:
    // 18 + 4 = 22 is expected, not 1000.
    writeWholeFile(out, Bytes(1000, 0xee));
    SaveTGA(txd, onlyRow(txd), out);
    SaveTGA(txd, onlyRow(txd), out);
    EXPECT_EQ(readWholeFile(out).size(), 22u);

    const auto never = testing::scratchDir() / "never.tga";
    // The row is a good one from r.txd; just the file it is to be read from is absent.
    EXPECT_THROW(SaveTGA(testing::scratchDir() / "absent.txd", onlyRow(txd), never), CannotOpenError);
    // Here the file opens, but the row no longer says how its pixels are stored or where they lie.
    TextureEntry unknown = onlyRow(txd);
    unknown.bits.reset();
    unknown.imagePos.reset();
    unknown.type = "unknown kind";
    EXPECT_THROW(SaveTGA(txd, unknown, never), Error);
    EXPECT_FALSE(std::filesystem::exists(never));
}

TEST(GreyTga, LayoutIsColourMapThenRowsBottomFirst)
{
    // Three pixels a row would show any padding of rows to four bytes, and the top and bottom rows
    // differ so that their order can be seen.
    DecodedImage picture{3, 2, {}};
    // Top row: red, green, blue; bottom row: white, black, grey 128.
    picture.bgra = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255,
                    255, 255, 255, 255, 0, 0, 0, 0, 128, 128, 128, 255};
    const Bytes file = encodeGreyTga(picture);
    ASSERT_EQ(file.size(), size_t(GreyTgaPixelOffset) + 6);
    // Type 1 is colour-mapped: a map of 256 entries (0, 1) of 24 bits, a 3 x 2 picture of 8-bit
    // indices, and descriptor 0, which puts the bottom row first.
    const Bytes header = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    // Entry i is the grey i, i, i, so a pixel's index is also its grey level.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(file[size_t(18 + i * 3 + c)], i);
    EXPECT_EQ(Bytes(file.begin() + GreyTgaPixelOffset, file.end()), (Bytes{255, 0, 128, 76, 149, 29}));

    const auto out = testing::scratchDir() / "g.tga";
    saveGreyTga(picture, out);
    EXPECT_EQ(readWholeFile(out), file);
}

// The usual weights 0.299, 0.587 and 0.114 give 149.685 for full green, which must become 149. The
// channels are summed before rounding: cut one by one, white would come to 76 + 149 + 29 = 254,
// and 1, 1, 1 to 0.
TEST(GreyTga, LevelIsWeightedLuminanceRoundedDown)
{
    const struct {
        uint8_t r, g, b, level;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 149},
                 {0, 0, 255, 29}, {77, 77, 77, 77}, {1, 1, 1, 1}, {10, 20, 30, 18}};
    // The casts make a failure print numbers; a uint8_t would be streamed as a character.
    for (const auto& c : cases)
        EXPECT_EQ(greyLevel(c.r, c.g, c.b), c.level) << int(c.r) << "," << int(c.g) << "," << int(c.b);
}

// decodeTga reads what we write, honouring the declared origin.
struct DecodeCase {
    const char* what;
    Bytes tga;
    int width, height;
    Bytes bgra; // top row first
};

class DecodeTga : public ::testing::TestWithParam<DecodeCase> {};

// Width and height are checked apart from the pixels, since a 1 x 2 and a 2 x 1 picture hold
// equally many bytes.
TEST_P(DecodeTga, GivesTopFirstBgra)
{
    const DecodedImage image = decodeTga(GetParam().tga);
    EXPECT_EQ(image.width, GetParam().width);
    EXPECT_EQ(image.height, GetParam().height);
    EXPECT_EQ(image.bgra, GetParam().bgra);
}

// Builds the 18 header bytes with no image ID and a map starting at entry 0. Width and height get
// their low byte only, so neither may exceed 255.
Bytes tgaHeader(uint8_t type, int w, int h, uint8_t bits, uint8_t descriptor, uint8_t mapType = 0,
                uint16_t mapLength = 0, uint8_t mapBits = 0)
{
    return {0, mapType, type, 0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8), mapBits, 0, 0, 0, 0,
            uint8_t(w), 0, uint8_t(h), 0, bits, descriptor};
}

Bytes plus(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// In the descriptor the low four bits count alpha bits, 0x20 means top row first and 0x10 right to
// left. Thus 0x21 on 16 bits makes bit 15 alpha: 0x7fff decodes to white with alpha 0, 0xffff to
// white with alpha 255. With 0x30 the indices 0, 1 fill the row from the right, so entry 1 (5, 6,
// 7, 8) comes out first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeTga,
    ::testing::Values(
        DecodeCase{"32 bits top first", plus(tgaHeader(2, 1, 2, 32, 0x28), {1, 2, 3, 4, 5, 6, 7, 8}), 1, 2,
                   {1, 2, 3, 4, 5, 6, 7, 8}},
        DecodeCase{"32 bits bottom first", plus(tgaHeader(2, 1, 2, 32, 0x08), {1, 2, 3, 4, 5, 6, 7, 8}), 1, 2,
                   {5, 6, 7, 8, 1, 2, 3, 4}},
        DecodeCase{"24 bits", plus(tgaHeader(2, 2, 1, 24, 0x20), {1, 2, 3, 4, 5, 6}), 2, 1,
                   {1, 2, 3, 255, 4, 5, 6, 255}},
        // 0x7fff: white; 0x001f: blue; attribute bit ignored without alpha bits.
        DecodeCase{"16 bits bottom first", plus(tgaHeader(2, 1, 2, 16, 0), {0xff, 0x7f, 0x1f, 0x00}), 1, 2,
                   {255, 0, 0, 255, 255, 255, 255, 255}},
        DecodeCase{"16 bits with alpha bit", plus(tgaHeader(2, 2, 1, 16, 0x21), {0xff, 0x7f, 0xff, 0xff}), 2, 1,
                   {255, 255, 255, 0, 255, 255, 255, 255}},
        DecodeCase{"grey", plus(tgaHeader(3, 2, 1, 8, 0x20), {7, 200}), 2, 1, {7, 7, 7, 255, 200, 200, 200, 255}},
        // Map entries carry their own alpha; the first stored pixel is the rightmost.
        DecodeCase{"32-bit colour map right first", plus(tgaHeader(1, 2, 1, 8, 0x30, 1, 2, 32), {1, 2, 3, 4, 5, 6, 7, 8, 0, 1}),
                   2, 1, {5, 6, 7, 8, 1, 2, 3, 4}},
        DecodeCase{"extra bytes ignored", plus(tgaHeader(2, 1, 1, 32, 0x28), {1, 2, 3, 4, 9, 9}), 1, 1, {1, 2, 3, 4}}),
    tr::testing_support::NameFromWhat());

TEST(DecodeTgaRoundTrip, GreyFileReadsBackAsItsPicture)
{
    // Greys with full alpha are what survives the trip: the file keeps one level per pixel and its
    // 24-bit map has no alpha. Two different rows show that the bottom-first order is undone on
    // reading.
    DecodedImage grey{2, 2, {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}};
    EXPECT_EQ(decodeTga(encodeGreyTga(grey)).bgra, grey.bgra);
}

TEST(DecodeTgaFaults, BrokenImagesAreRefused)
{
    // The reason names the first fault in reading order: header, colour map,
    // pixel kind, pixel data.
    const struct {
        Bytes tga;
        // The text that follows the common prefix. Two map entries of 24 bits need 6 bytes, so 5
        // cut the map short, while 6 complete it and leave the pixel missing. The type 10 image
        // with 5 bytes has two faults and must name the map, which is read first.
        const char* why;
    } cases[] = {
        {Bytes(10, 0), "the header is cut short"},
        {plus(tgaHeader(2, 2, 2, 32, 0x28), Bytes(15, 0)), "the pixel data end before the picture is complete"},
        // Announces far more than it holds.
        {plus(tgaHeader(2, 255, 255, 32, 0x28), Bytes(4, 0)), "the pixel data end before the picture is complete"},
        // Run-length coded: not a kind this program writes.
        {plus(tgaHeader(10, 1, 1, 32, 0x28), Bytes(4, 0)), "image type 10 with 32 bits"},
        // The colour map is whole; its one pixel is missing.
        {plus(tgaHeader(1, 1, 1, 8, 0, 1, 2, 24), Bytes(6, 0)), "the pixel data end before the picture is complete"},
        {plus(tgaHeader(1, 1, 1, 8, 0, 1, 2, 24), Bytes(5, 0)), "the colour map is cut short"},
        {plus(tgaHeader(10, 1, 1, 8, 0, 1, 2, 24), Bytes(5, 0)), "the colour map is cut short"},
        {plus(tgaHeader(1, 1, 1, 8, 0, 1, 1, 24), {0, 0, 0, 5}), "a pixel names a colour the map does not hold"},
        {plus(tgaHeader(2, 1, 1, 32, 0x28, 1, 1, 16), Bytes(6, 0)), "colour map entries of 16 bits"},
        {plus(tgaHeader(2, 1, 1, 32, 0x28, 2), Bytes(4, 0)), "colour map type 2"},
        {plus(tgaHeader(1, 1, 1, 8, 0), Bytes(4, 0)), "image type 1 with 8 bits"}, // colour-mapped without a map
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        try {
            decodeTga(cases[i].tga);
            // ADD_FAILURE, unlike FAIL, does not return, so the cases after this one still run.
            ADD_FAILURE() << "case " << i << " was read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot read the TGA image: ") + cases[i].why)
                << "case " << i;
        }
    }
}

} // namespace
} // namespace tr
