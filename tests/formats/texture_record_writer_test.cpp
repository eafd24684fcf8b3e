// New texture records of every kind, read back by the record reader, and
// the records the writer refuses.
#include "formats/texture_kind_name.h"
#include "formats/texture_record.h"
#include "formats/texture_record_writer.h"
#include "io/error.h"
#include "io/file.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

// Writes records with writeTextureRecord or writeTextureRecordLike and reads the bytes back with
// describeTextureRecord, so that writer and reader check each other. The helper filled() makes a
// valid record with known pixels; the round trip compares it field by field and byte by byte, and
// the refusal tests spoil one thing in it and expect an Error. Another test compares the writer's
// output with the sample generator's bytes, which catches a mistake that writer and reader might
// share. The last test turns kind names into kinds and back.
constexpr uint32_t VersionGta3 = 0x0800ffff;
constexpr uint32_t VersionSanAndreas = 0x1803ffff;

// Pixels that tell levels apart: byte i of level k is (k * 37 + i) & 0xff.
NewTextureRecord filled(TextureKind kind, uint32_t platform, int width, int height, int levels, int depth = 0)
{
    NewTextureRecord t;
    t.kind = kind;
    t.platform = platform;
    t.version = platform == PlatformSanAndreas ? VersionSanAndreas : VersionGta3;
    // Gives names such as "tex_dxt1", which one of the refusal messages below quotes in full.
    t.name = "tex_" + std::string(textureKindName(kind));
    t.mask = "mask_a";
    t.width = width;
    t.height = height;
    t.depth = depth;
    const RasterLayout layout = layoutOfKind(kind);
    // Kinds without a palette have 0 entries and get an empty one, as the writer demands: a
    // palette on a DXT1 record is refused.
    t.palette.resize(size_t(paletteEntriesOf(layout)) * PaletteEntryBytes);
    for (size_t i = 0; i < t.palette.size(); ++i)
        t.palette[i] = uint8_t(255 - i);
    // The record keeps the depth the caller asked for, 0 included, but the level sizes must follow
    // the depth that will be stored, because the same layout can pack its pixels differently at
    // another depth.
    const int storedDepth = kindWordsFor(kind, platform, levels, depth).depth;
    for (int k = 0; k < levels; ++k) {
        RecordBytes level(size_t(levelBytes(layout, storedDepth, levelSide(width, k), levelSide(height, k))));
        // Level 0 starts 0, 1, 2 and level 1 starts 37, 38, 39, so a level read from another one's
        // place differs from its first byte on.
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = uint8_t(k * 37 + int(i));
        t.levels.push_back(level);
    }
    return t;
}

struct Size {
    int width, height, levels, depth;
};
// Sides are multiples of 4 so that the DXT kinds accept them too. 16x8 with 5 levels goes down
// until the longer side is 1, 64x32 stops early, and 8x16 is taller than wide, which shows up
// swapped sides.
const Size Sizes[] = {{4, 4, 1, 0}, {16, 8, 5, 0}, {64, 32, 3, 0}, {8, 16, 4, 0}};

class EveryKindWritten : public ::testing::TestWithParam<std::tuple<TextureKind, uint32_t>> {};

TEST_P(EveryKindWritten, ReadsBackAsSoundWithItsSidesLevelsNamesAndPixels)
{
    const auto [kind, platform] = GetParam();
    for (const Size& s : Sizes) {
        // One test goes through all the sizes, so the trace names the size a failure belongs to.
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + std::to_string(s.levels));
        const NewTextureRecord t = filled(kind, platform, s.width, s.height, s.levels, s.depth);
        const RecordBytes bytes = writeTextureRecord(t);
        const TextureRecord r = describeTextureRecord(bytes, 0, int64_t(bytes.size()));
        // The checks after this one use positions and sizes taken from the record, which mean
        // something only if it was read as sound.
        ASSERT_TRUE(r.sound()) << r.damage;
        EXPECT_EQ(r.next, int64_t(bytes.size()));
        ASSERT_TRUE(r.layout.has_value());
        EXPECT_EQ(*r.layout, layoutOfKind(kind));
        // The layout alone does not tell Dxt1 from Dxt1Alpha, since both share one; the 1-bit
        // alpha flag has to survive the round trip as well.
        EXPECT_EQ(kindOfLayout(*r.layout, r.oneBitAlpha), kind);
        EXPECT_EQ(r.platform, platform);
        EXPECT_EQ(getU32(&bytes[8]), t.version);
        EXPECT_EQ(r.name, t.name);
        EXPECT_EQ(r.mask, t.mask);
        EXPECT_EQ(r.width, s.width);
        EXPECT_EQ(r.height, s.height);
        ASSERT_EQ(r.levels.size(), size_t(s.levels));
        // Positions count from the start of the buffer because the record was described at offset
        // 0, so they can be added to bytes.begin() directly.
        if (r.paletteEntries) {
            EXPECT_TRUE(std::equal(t.palette.begin(), t.palette.end(), bytes.begin() + r.palettePos));
        }
        for (size_t k = 0; k < r.levels.size(); ++k) {
            const MipLevel& level = r.levels[k];
            // Must stop the test on a mismatch: the comparison below takes its length from the
            // written level alone and could run past the end of the bytes read.
            ASSERT_EQ(level.size, t.levels[k].size()) << "level " << k;
            EXPECT_TRUE(std::equal(t.levels[k].begin(), t.levels[k].end(), bytes.begin() + level.pixelsPos()))
                << "level " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryKindWritten,
                         ::testing::Combine(::testing::ValuesIn(AllTextureKinds),
                                            ::testing::Values(PlatformGta3, PlatformSanAndreas)),
                         [](const auto& info) {
                             const std::string name(textureKindName(std::get<0>(info.param)));
                             return "k" + name + "_platform" + std::to_string(std::get<1>(info.param));
                         });

TEST(RecordWriter, KeepsTheDepthsThatChangeALayoutsPacking)
{
    // Pal4 at depth 4 packs two pixels into a byte, and a width of 30 halves to the odd widths 15
    // and 7. Bgr888 at depth 24 takes 3 bytes a pixel instead of 4. The first element spells out
    // std::tuple so that the list's type can be deduced; the second takes the same type.
    for (const auto& [kind, depth, width] : {std::tuple{TextureKind::Pal4, 4, 30}, {TextureKind::Bgr888, 24, 6}}) {
        const RecordBytes bytes = writeTextureRecord(filled(kind, PlatformGta3, width, 16, 3, depth));
        const TextureRecord r = describeTextureRecord(bytes, 0, int64_t(bytes.size()));
        ASSERT_TRUE(r.sound()) << r.damage;
        EXPECT_EQ(r.depth, depth);
        EXPECT_EQ(r.levels[0].size, uint32_t(levelBytes(layoutOfKind(kind), depth, width, 16)));
    }
}

TEST(RecordWriter, WritesTheWordsTheGeneratorsRecordsCarry)
{
    // The generator's records are the ones the rest of the suite reads, so
    // a record written anew must be the same bytes for the same pixels.
    for (uint32_t platform : {PlatformGta3, PlatformSanAndreas})
        for (TextureKind kind : AllTextureKinds) {
            // Has to be passed separately, as layoutOfKind gives the generator the same layout for
            // both DXT1 kinds.
            const bool alpha = kind == TextureKind::Dxt1Alpha;
            const RecordBytes made =
                sample::kindRecord("same", 16, 16, {layoutOfKind(kind), 3, platform, 0, alpha}, 4);
            const TextureRecord r = describeTextureRecord(made, 0, int64_t(made.size()));
            // Carries over what the description is not asked for, such as names, flags and
            // version. Kind, sides, palette and levels are then set by hand; the levels are
            // appended, which relies on the new record starting with none.
            NewTextureRecord t = newRecordLike(made);
            t.kind = kind;
            t.width = t.height = 16;
            if (r.paletteEntries)
                t.palette.assign(made.begin() + r.palettePos,
                                 made.begin() + r.palettePos + r.paletteEntries * PaletteEntryBytes);
            for (const MipLevel& level : r.levels)
                t.levels.emplace_back(made.begin() + level.pixelsPos(), made.begin() + level.pixelsPos() + level.size);
            // Compares whole records, headers included, so a single differing flag or length word
            // fails even where the reader would not mind it.
            EXPECT_EQ(writeTextureRecord(t), made) << textureKindName(kind) << " on platform " << platform;
        }
}

TEST(RecordWriter, ARecordLikeAnotherKeepsItsNamesFlagsVersionAndExtension)
{
    sample::RawRaster raw;
    raw.platform = PlatformSanAndreas;
    raw.rasterFormat = RasterFormat::Format8888;
    raw.alphaOrFormat = 21;
    raw.depth = 32;
    raw.levels = {RecordBytes(8 * 8 * 4, 7)};
    raw.extension = RecordBytes(20, 0xe5);
    RecordBytes old = sample::rasterRecord("wall", "wall_a", 8, 8, raw);
    // Overwrites the word in the finished record with a value of its own, so finding it in the new
    // record shows that it was taken from there.
    putU32(&old[28], 0x3306); // filter and addressing of its own

    // Only the palette and levels of this record are handed on. Its name is "tex_dxt5", so reading
    // "wall" afterwards proves the names came from the old record.
    const NewTextureRecord fresh = filled(TextureKind::Dxt5, PlatformSanAndreas, 32, 16, 6);
    const RecordBytes bytes =
        writeTextureRecordLike(old, TextureKind::Dxt5, 32, 16, fresh.palette, fresh.levels);
    const TextureRecord r = describeTextureRecord(bytes, 0, int64_t(bytes.size()));
    ASSERT_TRUE(r.sound()) << r.damage;
    EXPECT_EQ(kindTextOf(r), "DXT5, 6 levels");
    EXPECT_EQ(r.name, "wall");
    EXPECT_EQ(r.mask, "wall_a");
    EXPECT_EQ(r.platform, PlatformSanAndreas);
    EXPECT_EQ(getU32(&bytes[8]), getU32(&old[8]));
    EXPECT_EQ(getU32(&bytes[28]), 0x3306u);
    // The 20 bytes of extension data and their 12-byte header are the last 32 bytes of both
    // records, although the pixels before them changed in kind and size.
    EXPECT_TRUE(std::equal(old.end() - 32, old.end(), bytes.end() - 32)) << "the extension chunk, header and data";

    RecordBytes damaged = old;
    // The level really holds 8 * 8 * 4 = 256 bytes. With a length of 9999 the old record is no
    // longer sound, and it must be refused as a model rather than copied in part.
    putU32(&damaged[112], 9999);
    EXPECT_THROW(newRecordLike(damaged), Error);
}

struct Refusal {
    const char* label;
    void (*spoil)(NewTextureRecord& t);
    // A part of the message that is enough to tell this refusal from the others; the test searches
    // for it and does not compare the whole text.
    const char* message;
};

// Each row spoils a valid 16x16 dxt1 record of two levels. Some rows leave the levels wrong as
// well, so the order of the writer's checks matters: six levels are filled up with copies of the
// 32-byte second one, yet the count must be refused before the sizes. 16x16 halves to 1 in 5
// levels. Level 1 is 8x8 and needs 32 bytes, so dropping one leaves 31.
const Refusal Refusals[] = {
    {"name_of_32", [](NewTextureRecord& t) { t.name = std::string(32, 'n'); }, "at most 31 fit"},
    {"mask_of_32", [](NewTextureRecord& t) { t.mask = std::string(32, 'm'); }, "its mask"},
    {"no_name", [](NewTextureRecord& t) { t.name.clear(); }, "A texture needs a name"},
    {"platform_7", [](NewTextureRecord& t) { t.platform = 7; }, "platform 7"},
    {"zero_width", [](NewTextureRecord& t) { t.width = 0; }, "cannot be 0x16 pixels"},
    {"too_tall", [](NewTextureRecord& t) { t.height = 4097; }, "1 to 4096"},
    {"dxt_not_whole_blocks", [](NewTextureRecord& t) { t.width = 30; t.height = 18; },
     "Texture \"tex_dxt1\" cannot be dxt1 at 30x18 pixels: DXT sides are multiples of 4; the next size up is 32x20"},
    {"more_levels_than_halving_gives", [](NewTextureRecord& t) { t.levels.resize(6, t.levels.back()); },
     "cannot have 6 mip levels at 16x16 pixels: 1 to 5"},
    {"no_levels", [](NewTextureRecord& t) { t.levels.clear(); }, "cannot have 0 mip levels"},
    {"short_level", [](NewTextureRecord& t) { t.levels[1].pop_back(); },
     "its mip level 1 (8x8) holds 31 bytes, 32 needed"},
    {"palette_for_dxt", [](NewTextureRecord& t) { t.palette.resize(64); }, "its palette holds 64 bytes"},
    {"depth_4_for_dxt", [](NewTextureRecord& t) { t.depth = 4; }, "depth 4"},
};

class RefusedRecord : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedRecord, SaysWhatIsWrong)
{
    // Made anew for each row, so one row's damage cannot reach another.
    NewTextureRecord t = filled(TextureKind::Dxt1, PlatformGta3, 16, 16, 2);
    GetParam().spoil(t);
    try {
        writeTextureRecord(t);
        // Reached only if the writer accepted the record. FAIL leaves the test by returning, so
        // the handler below does not take it for a refusal.
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Records, RefusedRecord, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TextureKindName, EveryNameParsesBackAndAnUnknownOneListsTheValid)
{
    for (TextureKind kind : AllTextureKinds)
        EXPECT_EQ(parseTextureKind(textureKindName(kind)), kind);
    // The name is given out in lower case, "dxt1a", but is accepted in capitals too.
    EXPECT_EQ(parseTextureKind("DXT1A"), TextureKind::Dxt1Alpha);
    try {
        parseTextureKind("dxt2");
        FAIL();
    } catch (const Error& e) {
        // The whole text is compared here, order of the kinds included, so adding or reordering a
        // kind means changing this line.
        EXPECT_STREQ(e.what(), "Unknown texture kind \"dxt2\"; the kinds are dxt1, dxt1a, dxt3, dxt5, pal4, pal8, "
                               "8888, 888, 565, 1555, 4444, 555, lum8");
    }
}

} // namespace
} // namespace tr
