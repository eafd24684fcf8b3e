/*
 * Checks the TGA images built in memory to show a texture's colour and its alpha, and the grey
 * alpha file. Most tests wrap one generated record in a loose dictionary, read its row back from
 * disk and hand file and row to the builders, which fetch the pixels from the file again. The row
 * therefore has to match the file, and one test cuts the file after reading the row to see the
 * error. Expected images are written out byte by byte, and a last test runs a whole generated game
 * through the builder and the decoder.
 */
#include "cached_fixture.h"
#include "case_names.h"
#include "pixels/preview/preview_image.h"

#include "formats/archive_directory.h"
#include "formats/fixture_files.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "pixels/preview/tga_file.h"
#include "sample_game.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using sample::Bytes;
using sample::Rgba;

// A loose dictionary holding one record, and that record's row.
struct OneTexture {
    // The row holds offsets into this file, so the two belong together.
    std::filesystem::path file;
    TextureEntry row;
};

OneTexture oneTexture(const Bytes& record)
{
    OneTexture t;
    t.file = testing::writeScratch("one.txd", sample::dictionary({record}));
    // at(0) throws when the listing is empty, so a record that cannot be read fails here and not
    // later in a builder.
    t.row = readDictionaryTextures(t.file, 0, 1, -1).at(0);
    return t;
}

// The 18-byte TGA header: type 2 is uncompressed true colour, and width and height are stored low
// byte first. Descriptor 0x28 means 8 alpha bits with the top row first; 0 means no alpha bits and
// the bottom row first.
Bytes header(int width, int height, uint8_t bits, uint8_t descriptor)
{
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), bits, descriptor};
}

// The first argument is a copy, so the caller's header is left as it was.
Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ImageCase {
    const char* what;
    Bytes record;
    Bytes colour; // whole expected image
    Bytes alpha;
};

class PreviewImages : public ::testing::TestWithParam<ImageCase> {};

// Both images come from the same row, so neither builder may depend on the other having run.
TEST_P(PreviewImages, AreBuiltByteForByte)
{
    const OneTexture t = oneTexture(GetParam().record);
    EXPECT_EQ(BuildColourImage(t.file, t.row), GetParam().colour);
    EXPECT_EQ(BuildAlphaImage(t.file, t.row), GetParam().alpha);
}

std::vector<Rgba> twoEntries()
{
    // Unused entries are all zero, so a wrong index shows as black. Entry 255 is filled to cover
    // the highest index a byte can hold.
    std::vector<Rgba> p(256, Rgba{0, 0, 0, 0});
    p[0] = {10, 20, 30, 40};
    p[1] = {50, 60, 70, 80};
    p[255] = {1, 2, 3, 4};
    return p;
}

// Palette entries are given as R, G, B, A and come out as B, G, R, A: index 1 holds 50, 60, 70, 80
// and yields 70, 60, 50, 80. The alpha image repeats alpha in all four bytes, here 80 four times.
// 16-bit pixels pass through unchanged, so their two images are equal.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewImages,
    ::testing::Values(
        ImageCase{"paletted", sample::paletted8Record("p", "", 2, 1, twoEntries(), {1, 0}),
                  join(header(2, 1, 32, 0x28), {70, 60, 50, 80, 30, 20, 10, 40}),
                  join(header(2, 1, 32, 0x28), {80, 80, 80, 80, 40, 40, 40, 40})},
        ImageCase{"paletted last entry", sample::paletted8Record("p", "", 1, 1, twoEntries(), {255}),
                  join(header(1, 1, 32, 0x28), {3, 2, 1, 4}), join(header(1, 1, 32, 0x28), {4, 4, 4, 4})},
        ImageCase{"32 bits", sample::colour32Record("c", "", 1, 1, {1, 2, 3, 4}),
                  join(header(1, 1, 32, 0x28), {1, 2, 3, 4}), join(header(1, 1, 32, 0x28), {4, 4, 4, 4})},
        ImageCase{"16 bits", sample::colour16Record("s", "", 2, 1, {0x1f, 0x80, 0xe0, 0x03}),
                  join(header(2, 1, 16, 0), {0x1f, 0x80, 0xe0, 0x03}),
                  join(header(2, 1, 16, 0), {0x1f, 0x80, 0xe0, 0x03})},
        // The pixel count follows the size word, not the announced size.
        ImageCase{"size word shorter than width x height", sample::colour32Record("w", "", 300, 2, {9, 8, 7, 6}),
                  join(header(300, 2, 32, 0x28), {9, 8, 7, 6}), join(header(300, 2, 32, 0x28), {6, 6, 6, 6})}),
    tr::testing_support::NameFromWhat());

TEST(PreviewImage, WideTextureSplitsWidthIntoLowAndHighByte)
{
    const OneTexture t = oneTexture(sample::colour32Record("w", "", 300, 1, Bytes(1200, 0)));
    const Bytes image = BuildColourImage(t.file, t.row);
    // 300 is 1 * 256 + 44, so byte 12 holds 44 and byte 13 holds 1. A width cut to one byte would
    // read as 44.
    EXPECT_EQ(image[12], 44);
    EXPECT_EQ(image[13], 1);
    EXPECT_EQ(image.size(), 18u + 1200u);
}

TEST(PreviewImage, RowWithoutAKnownKindIsRefusedWithItsName)
{
    sample::RawRaster raw;
    raw.rasterFormat = 0x0700; // a pixel format no PC game writes
    raw.depth = 16;
    raw.levels = {Bytes(8 * 8 * 2, 0), Bytes(4 * 4 * 2, 0)};
    const OneTexture t = oneTexture(sample::rasterRecord("odd", "", 8, 8, raw));
    // The refusal below means something only if the listing itself did not recognise the kind.
    ASSERT_FALSE(t.row.recognised());
    EXPECT_EQ(t.row.type, "unknown kind");
    // The plus sign turns each lambda into a plain function pointer. Lambdas have different types,
    // and a braced list needs a single one.
    const auto builders = {+[](const std::filesystem::path& f, const TextureEntry& r) { return BuildColourImage(f, r); },
                           +[](const std::filesystem::path& f, const TextureEntry& r) { return BuildAlphaImage(f, r); },
                           +[](const std::filesystem::path& f, const TextureEntry& r) { return buildAlphaGreyImage(f, r); }};
    for (auto build : builders) {
        try {
            build(t.file, t.row);
            FAIL() << "no error";
        } catch (const Error& e) {
            // rfind with position 0 tests for a prefix, so the message may go on after this text.
            EXPECT_EQ(std::string(e.what()).rfind("Texture odd has a kind this editor cannot show (raster format 0x0700, depth 16)", 0), 0u)
                << e.what();
        }
    }
}

TEST(PreviewImage, SizeWordBeyondTheFileIsAReadError)
{
    OneTexture t = oneTexture(sample::colour32Record("c", "", 2, 2, Bytes(16, 1)));
    // The row was read from a sound file; the file has since been cut short.
    Bytes bytes = readWholeFile(t.file);
    // Keeps the 4-byte size word and 8 of the 16 pixel bytes. The word still promises 16, so
    // reading starts normally and runs out halfway.
    bytes.resize(size_t(*t.row.imagePos) + 4 + 8);
    writeWholeFile(t.file, bytes);
    const auto builders = {+[](const std::filesystem::path& f, const TextureEntry& r) { return BuildColourImage(f, r); },
                           +[](const std::filesystem::path& f, const TextureEntry& r) { return BuildAlphaImage(f, r); }};
    for (auto build : builders) {
        // The handler for reading past the end has to come first; the general one after it turns
        // other errors into a failure that says what was thrown.
        try {
            build(t.file, t.row);
            FAIL() << "no error";
        } catch (const ReadPastEndError& e) {
            EXPECT_EQ(std::string(e.what()), "Stream read error");
        } catch (const Error& e) {
            ADD_FAILURE() << "not a read past the end: " << e.what();
        }
    }
    // A file that is not there is a different error from one that is too short, even with a valid
    // row.
    EXPECT_THROW(BuildColourImage(testing::scratchDir() / "absent.txd", t.row), CannotOpenError);
}

TEST(PreviewImage, AlphaFileOfA32BitTextureHoldsItsAlphaBottomRowFirst)
{
    // Top row alpha 255, 0; bottom row 0, 255.
    const OneTexture t = oneTexture(
        sample::colour32Record("a", "", 2, 2, {9, 9, 9, 255, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 255}));
    const Bytes file = buildAlphaGreyImage(t.file, t.row);
    // One grey byte per pixel after the header: four for a 2x2 texture, although each stored pixel
    // takes four.
    ASSERT_EQ(file.size(), size_t(GreyTgaPixelOffset) + 4);
    // The stored alphas are 255, 0 for the top row and 0, 255 for the bottom one, so the file
    // starts with 0, 255.
    EXPECT_EQ(Bytes(file.begin() + GreyTgaPixelOffset, file.end()), (Bytes{0, 255, 255, 0}));
}

TEST(PreviewImage, AlphaFileOfA16BitTextureCarriesLuminanceOfTheViewPicture)
{
    // Stored rows top first, white over black; the 16-bit image declares a
    // bottom-left origin, so the view shows black over white and the grey
    // file, written bottom row first, starts with the stored top row.
    const OneTexture t = oneTexture(sample::colour16Record("s", "", 1, 2, {0xff, 0x7f, 0x00, 0x00}));
    // The first stored pixel is 0x7fff, low byte first: all fifteen colour bits set, hence white
    // and luminance 255. The second is 0x0000, which gives 0.
    const Bytes file = buildAlphaGreyImage(t.file, t.row);
    ASSERT_EQ(file.size(), size_t(GreyTgaPixelOffset) + 2);
    EXPECT_EQ(file[GreyTgaPixelOffset], 255);
    EXPECT_EQ(file[GreyTgaPixelOffset + 1], 0);
}

TEST(PreviewImage, SampleGameTexturesAllPreview)
{
    // Every recognised texture of the generated game previews at the size
    // its header announces, and the view can read it back.
    const auto dir = testing::scratchDir() / "game";
    // Copies the generated game from a cache, as building it is needed just once for the tests
    // that share it.
    tr::test::copyCachedFixture(dir, "sample-game", sample::makeSampleGame);
    const auto dataFile = dir / "models" / "gta3.img";
    const auto entries = readDirectoryEntries(dir / "models" / "gta3.dir");
    int shown = 0;
    for (const ResourceEntry& e : entries) {
        if (e.ext != "txd")
            continue;
        for (const TextureEntry& t : readDictionaryTextures(dataFile, e.fpos, e.pos, e.size)) {
            // Skipped because the builder refuses such rows with an error, which would end the
            // test.
            if (!t.recognised())
                continue;
            const DecodedImage view = decodeTga(BuildColourImage(dataFile, t));
            EXPECT_EQ(view.width, t.width) << t.name;
            EXPECT_EQ(view.height, t.height) << t.name;
            ++shown;
        }
    }
    // Without this the test would pass on a game with no recognised textures, as the loop would
    // check nothing.
    EXPECT_GT(shown, 0);
}

} // namespace
} // namespace tr
