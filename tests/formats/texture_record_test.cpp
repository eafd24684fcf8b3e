// Texture records of every kind: kind, levels and length as the reader
// tells them, and damaged records that must not hide the rest.
#include "formats/texture_dictionary.h"
#include "formats/texture_record.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using sample::Bytes;
using sample::RecordShape;
using L = RasterLayout;

// Builds texture records in memory with the sample generator, reads them back and compares what
// the reader tells with texts and byte counts written down beforehand. Single records go through
// describeTextureRecord; several records wrapped in a dictionary go through
// listDictionaryTextures, which hands its rows to a callback that collects them. Tables of cases
// drive the parameterized tests, so a new kind or a new sort of damage is one more row. The damage
// tests start from a good DXT1 record and overwrite bytes at fixed offsets, so they depend on the
// record's byte layout.
struct KindCase {
    const char* label;
    RecordShape shape;
    int width, height;
    const char* type;
    const char* format;
};

// Records made as the games write them, on both PC platforms.
const KindCase Kinds[] = {
    {"dxt1", {L::Dxt1, 1}, 64, 64, "DXT1", "DXT1"},
    {"dxt1_alpha_levels", {L::Dxt1, 7, 8, 0, true}, 64, 32, "DXT1, 7 levels", "DXT1 1-bit alpha"},
    {"dxt3", {L::Dxt3, 1}, 32, 32, "DXT3", "DXT3"},
    {"dxt5_levels", {L::Dxt5, 7}, 64, 64, "DXT5, 7 levels", "DXT5"},
    {"pal4_bytes", {L::Palette4, 1}, 32, 32, "4bit paletted", "PAL4"},
    {"pal4_packed_odd", {L::Palette4, 5, 8, 4}, 30, 16, "4bit paletted, 5 levels", "PAL4"},
    {"pal8_levels", {L::Palette8, 6}, 32, 32, "8bit paletted, 6 levels", "PAL8"},
    {"1555_levels", {L::Argb1555, 6}, 32, 32, "16bit 1555, 6 levels", "1555"},
    {"565", {L::Rgb565, 1}, 32, 16, "16bit 565", "565"},
    {"4444", {L::Argb4444, 1}, 16, 16, "16bit 4444", "4444"},
    {"555", {L::Rgb555, 1}, 16, 16, "16bit 555", "555"},
    {"lum8", {L::Lum8, 1}, 32, 32, "8bit grey", "LUM8"},
    {"8888_levels", {L::Bgra8888, 6}, 32, 32, "32bit, 6 levels", "8888"},
    {"888", {L::Bgr888, 1}, 32, 32, "32bit 888", "888"},
    {"888_depth24", {L::Bgr888, 1, 8, 24}, 8, 8, "32bit 888", "888"},
};

class EveryKind : public ::testing::TestWithParam<std::tuple<KindCase, uint32_t>> {};

// Checks the generator against the reader: the shape in the table decides the bytes, and kind,
// format, level sizes and end must all be recovered from those bytes alone.
TEST_P(EveryKind, IsToldWithItsLevelsAndWholeLength)
{
    // The binding copies the parameter, which leaves the shared table row untouched when the
    // platform is set in the shape below.
    auto [c, platform] = GetParam();
    c.shape.platform = platform;
    const Bytes record = sample::kindRecord(c.label, c.width, c.height, c.shape, 7);
    const TextureRecord r = describeTextureRecord(record, 0, int64_t(record.size()));

    EXPECT_TRUE(r.sound()) << r.damage;
    EXPECT_FALSE(r.classic);
    EXPECT_EQ(kindTextOf(r), c.type);
    EXPECT_EQ(formatTextOf(r), c.format);
    // Has to stop the test on a mismatch, since the loop takes its count from the record and would
    // pass without a single check if no level was found.
    ASSERT_EQ(r.levels.size(), size_t(c.shape.levels));
    for (size_t k = 0; k < r.levels.size(); ++k) {
        // Halving rounds down: the 30 pixel wide row has levels 30, 15, 7, 3 and 1 wide.
        EXPECT_EQ(r.levels[k].width, std::max(1, c.width >> k));
        EXPECT_EQ(int64_t(r.levels[k].size), neededLevelBytes(r, r.levels[k])) << "level " << k;
    }
    // Whole record less its empty extension chunk; the next one behind it.
    EXPECT_EQ(r.sizeBytes(), int64_t(record.size()) - 12);
    // The end takes in the 12 bytes of the empty extension chunk that sizeBytes leaves out, so a
    // walk starting at next lands on the following record's header.
    EXPECT_EQ(r.next, int64_t(record.size()));
}

std::string kindName(const ::testing::TestParamInfo<std::tuple<KindCase, uint32_t>>& info)
{
    return std::string(std::get<0>(info.param).label) + "_platform" + std::to_string(std::get<1>(info.param));
}

// Pairs the 15 rows with platforms 8 and 9, which makes 30 tests with names such as
// dxt1_platform8.
INSTANTIATE_TEST_SUITE_P(Records, EveryKind, ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::Values(8u, 9u)),
                         kindName);

// The word at 108 alone does not make a classic kind: the raster format
// must agree with it.
TEST(ClassicTypeWords, KeepTheirKindOnlyWhereTheRasterFormatAgrees)
{
    // A raster format of 0 contradicts nothing, so depth 8 with 256 palette entries and depth 16
    // keep their classic kind there. A format that names another layout wins over the depth: 16
    // with Format565 is told as "16bit 565" and is not classic.
    struct Case {
        uint8_t depth;
        uint32_t rasterFormat;
        int paletteEntries;
        const char* type;
        bool classic;
    } cases[] = {
        {8, RasterFormat::Pal8 | RasterFormat::Format8888, 256, "8bit paletted", true},
        {8, 0, 256, "8bit paletted", true},
        {8, RasterFormat::Pal4 | RasterFormat::Format8888, 32, "4bit paletted", false},
        {8, RasterFormat::FormatLum8, 0, "8bit grey", false},
        {16, RasterFormat::Format1555, 0, "16bit", true},
        {16, 0, 0, "16bit", true},
        {16, RasterFormat::Format565, 0, "16bit 565", false},
        {16, RasterFormat::Format4444, 0, "16bit 4444", false},
        {16, RasterFormat::Format555, 0, "16bit 555", false},
        {32, RasterFormat::Format8888, 0, "32bit", true},
        {32, RasterFormat::Format888, 0, "32bit 888", false},
    };
    for (const Case& c : cases) {
        sample::RawRaster raw;
        raw.rasterFormat = c.rasterFormat;
        raw.depth = c.depth;
        // Four bytes for each entry, so 256 entries make 1024 bytes, 32 make 128, and 0 leaves the
        // record without a palette.
        raw.palette.assign(size_t(c.paletteEntries) * 4, 9);
        // One 4x4 level of whole bytes per pixel: 16, 32 or 64 bytes for depths 8, 16 and 32. A
        // depth below 8 would divide to 0 and give an empty level.
        raw.levels = {Bytes(size_t(4 * 4 * (c.depth / 8)), 1)};
        const Bytes record = sample::rasterRecord("t", "", 4, 4, raw);
        const TextureRecord r = describeTextureRecord(record, 0, int64_t(record.size()));
        EXPECT_EQ(kindTextOf(r), c.type) << "raster format " << std::hex << c.rasterFormat;
        EXPECT_EQ(r.classic, c.classic) << "raster format " << std::hex << c.rasterFormat;
        EXPECT_EQ(r.sizeBytes(), int64_t(record.size()) - 12);
    }
}

// A DXT1 8x8 record (one 32-byte level) with one of its words made to lie.
struct DamageCase {
    const char* label;
    // Changes the finished bytes in place, without resizing them. A plain function pointer
    // suffices as long as the lambdas in the table capture nothing.
    void (*spoil)(Bytes& record);
    bool endKnown; // the walk can go on behind it
};

// Sides of 8 give 2x2 blocks of 8 bytes, the 32 bytes of the level. The compression word makes
// this DXT1; without it, depth 16 and Format565 would read as "16bit 565". Offsets in the damage
// table count from this record's first byte.
Bytes dxt1Record(const Bytes& extension = {})
{
    sample::RawRaster raw;
    raw.rasterFormat = RasterFormat::Format565;
    raw.depth = 16;
    raw.compression = 1;
    raw.levels = {Bytes(32, 0x55)};
    raw.extension = extension;
    return sample::rasterRecord("bad", "", 8, 8, raw);
}

// The words spoiled are the chunk size at 4, width at 104, height at 106, level count at 109 and
// first level length at 112. One trustworthy way to the end is enough: a level length of 4000
// leaves the chunk size, and a wild chunk size leaves the level lengths. Only the row that spoils
// both loses the end. Sides of 50000 multiply to 2500000000, more than a signed 32-bit integer
// holds.
const DamageCase Damages[] = {
    {"level_reaches_past_its_chunk", [](Bytes& r) { putU32(&r[112], 4000); }, true},
    {"level_shorter_than_its_blocks", [](Bytes& r) { putU32(&r[112], 8); }, true},
    {"more_levels_than_the_chunk_holds", [](Bytes& r) { r[109] = 3; }, true},
    {"chunk_size_past_the_dictionary_with_extension_behind_levels", [](Bytes& r) { putU32(&r[4], 0x7fffff00); }, true},
    {"chunk_size_too_small_and_level_word_wild", [](Bytes& r) { putU32(&r[4], 10); putU32(&r[112], 0x7fffffff); }, false},
    {"zero_width", [](Bytes& r) { r[104] = 0; r[105] = 0; }, true},
    {"more_levels_than_its_sides_can_have", [](Bytes& r) { r[109] = 200; }, true},
    {"sides_whose_pixel_count_passes_32_bits", [](Bytes& r) { putU16(&r[104], 50000); putU16(&r[106], 50000); }, true},
};

class DamagedRecord : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedRecord, IsListedAsDamagedAndTheRecordsBehindItStillList)
{
    Bytes bad = dxt1Record();
    GetParam().spoil(bad);
    const Bytes good1 = sample::kindRecord("first", 16, 16, {L::Dxt5, 3}, 1);
    const Bytes good2 = sample::kindRecord("last", 16, 16, {L::Palette4, 1}, 2);
    // The bad record sits between two good ones, so the listing must both keep what came before it
    // and find what follows.
    const Bytes dictionary = sample::dictionary({good1, bad, good2});

    std::vector<TextureEntry> rows;
    listDictionaryTextures(std::span<const uint8_t>(dictionary), 0, 1, int64_t(dictionary.size()), "d.txd",
                           [&](const TextureEntry& t) { rows.push_back(t); });

    // Both outcomes list at least the first good record and the damaged one; the checks below
    // index them and must not run on fewer rows.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].type, "DXT5, 3 levels");
    EXPECT_EQ(rows[1].name, "bad");
    EXPECT_EQ(rows[1].type, "damaged");
    EXPECT_FALSE(rows[1].problem.empty());
    EXPECT_EQ(rows[1].sizeBytes, 0) << "nothing of a damaged record may be carried";
    EXPECT_FALSE(rows[1].size.has_value());
    if (GetParam().endKnown) {
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2].name, "last");
        EXPECT_EQ(rows[2].type, "4bit paletted");
    } else {
        EXPECT_EQ(rows.size(), 2u) << "a record whose end cannot be told ends the listing";
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedRecord, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DictionaryCount, SanAndreasKeepsADeviceIdBesideA16BitCount)
{
    const Bytes dictionary = sample::dictionarySA({sample::kindRecord("a", 8, 8, {L::Dxt1, 1, 9}, 1),
                                                   sample::kindRecord("b", 8, 8, {L::Bgra8888, 1, 9}, 2)});
    std::vector<std::string> names;
    listDictionaryTextures(std::span<const uint8_t>(dictionary), 0, 1, int64_t(dictionary.size()), "sa.txd",
                           [&](const TextureEntry& t) { names.push_back(t.name + " " + t.type); });
    EXPECT_EQ(names, (std::vector<std::string>{"a DXT1", "b 32bit"}));

    // The high half holds 2 and the low half the count of 5; read as one word this would be 131077
    // records.
    EXPECT_EQ(textureCountOf(0x00020005), 5);
    EXPECT_EQ(textureCountOf(0x00000005), 5);
    // Taking the low half alone would turn this into 65535 records, so the all-ones word has to be
    // told apart first.
    EXPECT_EQ(textureCountOf(0xffffffff), -1) << "a negative count still lists nothing";
}

// The 40 bytes of data and their 12-byte chunk header lie between the pixels and the next record.
// A walk that assumed an empty extension would land 40 bytes short of "next".
TEST(ExtensionChunk, ThatHoldsDataIsSteppedOverByTheChunkSize)
{
    const Bytes withData = dxt1Record(Bytes(40, 0xee));
    const Bytes dictionary = sample::dictionary({withData, sample::kindRecord("next", 8, 8, {L::Rgb565, 1}, 3)});
    std::vector<TextureEntry> rows;
    listDictionaryTextures(std::span<const uint8_t>(dictionary), 0, 1, int64_t(dictionary.size()), "d.txd",
                           [&](const TextureEntry& t) { rows.push_back(t); });
    ASSERT_EQ(rows.size(), 2u);
    // 112 bytes up to the level's length word, 4 for that word and 32 of pixels make 148; the
    // extension is not counted.
    EXPECT_EQ(rows[0].sizeBytes, 112 + 4 + 32);
    EXPECT_EQ(rows[1].name, "next");
    EXPECT_EQ(rows[1].type, "16bit 565");
}

} // namespace
} // namespace tr
