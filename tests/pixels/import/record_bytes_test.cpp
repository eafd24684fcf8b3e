// The pure end of the import: encoding to a target that need not be any
// stored record, and the new record's bytes with only the pixel pieces
// replaced.
#include "pixels/import/level_encoders.h"
#include "pixels/import/texture_writer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;
using tr::RasterLayout;

tr::RgbaImage gradient(int w, int h)
{
    tr::RgbaImage image(w, h);
    for (size_t i = 0; i < image.pixelCount(); ++i)
        for (int c = 0; c < 4; ++c)
            image.rgba[4 * i + size_t(c)] = uint8_t(i * (7 + c));
    return image;
}

// Every level of a target of any size, layout and level count has exactly
// the bytes its layout stores for it, and a palette of the layout's size.
TEST(EncodeTexture, EveryLevelOfTheTargetHasItsLayoutsLength)
{
    const struct {
        RasterLayout layout;
        int depth;
    } cases[] = {{RasterLayout::Dxt1, 4}, {RasterLayout::Dxt5, 8}, {RasterLayout::Palette4, 4},
                 {RasterLayout::Palette8, 8}, {RasterLayout::Rgb565, 16}, {RasterLayout::Bgra8888, 32}};
    const tr::RgbaImage picture = gradient(37, 23);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.layout));
        tr::TextureTarget target;
        target.layout = c.layout;
        target.width = 20;
        target.height = 12;
        target.levelCount = 4;
        target.depth = c.depth;
        target.paletteEntries = tr::paletteEntriesOf(c.layout);
        const tr::EncodedPixels out =
            tr::encodeTexture(target, tr::makeLevelPictures(picture, target.width, target.height, target.levelCount));
        EXPECT_EQ(out.palette.size(), size_t(target.paletteEntries) * tr::PaletteEntryBytes);
        ASSERT_EQ(out.levels.size(), 4u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(int64_t(out.levels[size_t(k)].size()),
                      tr::levelBytes(c.layout, c.depth, tr::levelSide(20, k), tr::levelSide(12, k)));
    }
    tr::TextureTarget twoLevels;
    twoLevels.width = twoLevels.height = 4;
    twoLevels.levelCount = 2;
    EXPECT_THROW(tr::encodeTexture(twoLevels, {gradient(4, 4)}), std::invalid_argument);
}

// A stored stretch: palette of 8 bytes at 100, size word, level 0 of 6
// bytes, size word, level 1 of 2 bytes.
tr::StoredRecord storedStretch()
{
    tr::StoredRecord stored;
    stored.begin = 100;
    stored.bytes.resize(8 + 4 + 6 + 4 + 2);
    std::iota(stored.bytes.begin(), stored.bytes.end(), uint8_t(1));
    stored.palette = tr::FilePiece{100, 8};
    stored.levels = {{112, 6}, {122, 2}};
    return stored;
}

TEST(RecordWithPixels, ReplacesThePiecesAndKeepsTheSizeWordsBetween)
{
    const tr::StoredRecord stored = storedStretch();
    tr::EncodedPixels encoded;
    encoded.palette = Bytes(8, 0xA0);
    encoded.levels = {Bytes(6, 0xB0), Bytes(2, 0xC0)};
    const Bytes record = tr::recordWithPixels(stored, encoded);
    Bytes expected(8, 0xA0);
    expected.insert(expected.end(), {9, 10, 11, 12});
    expected.insert(expected.end(), 6, 0xB0);
    expected.insert(expected.end(), {19, 20, 21, 22});
    expected.insert(expected.end(), 2, 0xC0);
    EXPECT_EQ(record, expected);

    const tr::FileRange range = tr::inPlaceRange(stored, record);
    EXPECT_EQ(range.offset, 100);
    EXPECT_EQ(range.bytes, expected);

    // The size words are what the write carries unchanged.
    const std::vector<tr::FilePiece> kept = tr::keptStretches(stored);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(std::make_pair(kept[0].offset, kept[0].length), std::make_pair(int64_t(108), int64_t(4)));
    EXPECT_EQ(std::make_pair(kept[1].offset, kept[1].length), std::make_pair(int64_t(118), int64_t(4)));
}

TEST(RecordWithPixels, RefusesPixelsOfAnotherShape)
{
    const tr::StoredRecord stored = storedStretch();
    const struct {
        const char* why;
        Bytes palette;
        std::vector<Bytes> levels;
    } cases[] = {
        {"short level", Bytes(8), {Bytes(5), Bytes(2)}},
        {"level missing", Bytes(8), {Bytes(6)}},
        {"palette missing", {}, {Bytes(6), Bytes(2)}},
        {"long palette", Bytes(12), {Bytes(6), Bytes(2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(tr::recordWithPixels(stored, {c.palette, c.levels}), std::invalid_argument);
    }
    EXPECT_THROW(tr::inPlaceRange(stored, Bytes(stored.bytes.size() + 1)), std::invalid_argument);
}

} // namespace
