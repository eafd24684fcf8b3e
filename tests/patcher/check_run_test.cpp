// What a check tells a window beside its lines: per texture its outcome,
// conflict and the places of its record before and after, read back as the
// game's and the mod's bytes, and the pictures made of them; the lines stay
// those of --check, and nothing is written.
#include "check_scene.h"
#include "patcher_fixture.h"

#include "io/error.h"
#include "io/file.h"
#include "patcher/check_run.h"
#include "patcher/checked_records.h"
#include "patcher/patch_run.h"
#include "patcher/record_thumbnail.h"
#include "pixels/preview/texture_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Runs a check against a generated game and follows its results through to pictures. The check
// hands each texture to an observer and each line to a row callback; the observed textures then go
// to CheckedRecords, which reads the record bytes, and those bytes go to recordThumbnail. The
// first test takes one scene with three different verdicts along that whole path, while the second
// calls recordThumbnail alone, on whole records and on damaged copies.
TEST(CheckedTextures, CarryTheLinesPartsAndTheRecordsBeforeAndAfterWithoutWriting)
{
    const fs::path game = freshGame("game");
    const CheckScene scene = makeCheckScene(game);
    const TextureSpot& road = scene.road;
    const fs::path& mod = scene.mod;
    // Taken only once the scene stands, because building it writes two mods into the game folder
    // and applies the first; a snapshot from before that would differ however quietly the check
    // ran.
    const auto before = snapshot(game);

    RecordedLog log;
    std::vector<std::string> plain, lines;
    // The same check without an observer gives the baseline rows that the observed run must repeat
    // exactly.
    checkMod(mod, game, [&](const std::string& row) { plain.push_back(row); }, log);
    std::vector<CheckedTexture> textures;
    const CheckOutcome outcome = checkMod(
        mod, game, [&](const std::string& row) { lines.push_back(row); }, log,
        [&](const CheckedTexture& texture) {
            // Equal sizes here mean that textures[i] belongs to lines[i], which the loop below
            // relies on. The second texture, for example, arrives when both vectors hold one
            // element.
            EXPECT_EQ(textures.size(), lines.size()) << "each texture comes just before its row";
            textures.push_back(texture);
        });
    EXPECT_EQ(lines, plain) << "the observer changes no line";
    // The summary is one more row after the textures' own, so three textures give four rows.
    EXPECT_EQ(lines.back(), "1 would change, 1 already in place, 1 skipped");
    EXPECT_EQ(outcome.wouldChange, 1);
    ASSERT_EQ(textures.size(), 3u);
    for (size_t i = 0; i < textures.size(); ++i) {
        const CheckedTexture& t = textures[i];
        std::string line = t.dictionary + '\t' + t.texture + '\t' + t.outcome;
        if (!t.conflict.empty())
            line += '\t' + t.conflict;
        EXPECT_EQ(line, lines[i]);
    }

    CheckedRecords records(mod);
    // A missing name is recorded as a failure and answered with an empty CheckedTexture, so the
    // remaining expectations still run.
    const auto byName = [&](const std::string& name) {
        for (const CheckedTexture& t : textures)
            if (t.texture == name)
                return t;
        ADD_FAILURE() << name << " has no row";
        return CheckedTexture();
    };
    const CheckedTexture changed = byName("road");
    EXPECT_EQ(changed.kind, ItemVerdict::Kind::WouldChange);
    EXPECT_TRUE(changed.conflict.starts_with("changed before by first.GTA3_Mod (")) << changed.conflict;
    EXPECT_EQ(records.gameRecord(changed), readItemBytes(itemFor(1, road)));
    // The expected bytes are computed again by the helper that made the mod. Its XOR with 0x5A
    // alters every pixel byte of level zero, which is why the two pictures below can be expected
    // to differ.
    EXPECT_EQ(records.modRecord(changed), repaintedLevelZero(itemFor(1, road)));

    const CheckedTexture inPlace = byName("dxt5_mips");
    EXPECT_EQ(inPlace.kind, ItemVerdict::Kind::InPlace);
    EXPECT_TRUE(inPlace.conflict.empty());
    EXPECT_EQ(records.modRecord(inPlace), records.gameRecord(inPlace));

    const CheckedTexture skipped = byName("no_such_texture");
    EXPECT_EQ(skipped.kind, ItemVerdict::Kind::Skipped);
    EXPECT_EQ(skipped.outcome, "skipped: " + skipped.reason);
    // Pointers to the two member functions put both readers through the same refusal: an Error
    // whose text is exactly the skip reason.
    for (const auto& read : {&CheckedRecords::gameRecord, &CheckedRecords::modRecord}) {
        try {
            (records.*read)(skipped);
            ADD_FAILURE() << "a skipped texture has bytes";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), skipped.reason);
        }
    }

    // The pictures: before and after differ, and each pixel is the texel
    // under it as the editor's preview decodes the game's texture.
    const DecodedImage game64 = recordThumbnail(records.gameRecord(changed), 32);
    const DecodedImage mod64 = recordThumbnail(records.modRecord(changed), 32);
    EXPECT_NE(game64.bgra, mod64.bgra);
    const DecodedImage full = decodeTextureLevel(road.dataFile, road.texture, 0);
    ASSERT_EQ(game64.width, 32);
    ASSERT_EQ(game64.height, 32);
    // Two opposite corners and one inner pixel are compared, four bytes each. Pixel 13,20 starts
    // at byte (20 * 32 + 13) * 4 = 2612 of the thumbnail.
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 31}, {13, 20}}) {
        const size_t sx = size_t(texelUnder(x, 32, full.width)), sy = size_t(texelUnder(y, 32, full.height));
        EXPECT_EQ(0, std::memcmp(&game64.bgra[(size_t(y) * 32 + size_t(x)) * 4],
                                 &full.bgra[(sy * size_t(full.width) + sx) * 4], 4))
            << x << "," << y;
    }
    EXPECT_TRUE(snapshot(game) == before) << "the check wrote";
}

TEST(RecordThumbnail, FitsTheLongerSideAndSaysWhyARecordHasNone)
{
    const fs::path game = freshGame("game");
    const std::vector<uint8_t> sky = readItemBytes(itemFor(1, spotOf(game, "generic.txd", "sky"))); // 64x32
    const DecodedImage wide = recordThumbnail(sky, 64);
    EXPECT_EQ(wide.width, 64);
    EXPECT_EQ(wide.height, 32);
    // Doubling 64x32 gives 128x64, so pixels 0 and 1 of the first row lie over the same texel and
    // their four bytes must be equal.
    const DecodedImage grown = recordThumbnail(sky, 128);
    EXPECT_EQ(grown.height, 64) << "a small texture grows, texel by texel";
    EXPECT_EQ(0, std::memcmp(&grown.bgra[0], &grown.bgra[4], 4));

    // A record as a mod carries it ends with its last level, before the
    // extension chunk its chunk size counts.
    const std::vector<uint8_t> dxt = readItemBytes(itemFor(1, spotOf(game, "all_kinds.txd", "dxt5_mips")));
    EXPECT_EQ(recordThumbnail(dxt, 64).width, 64);

    std::vector<uint8_t> cut(sky.begin(), sky.begin() + 100);
    std::vector<uint8_t> shortLevel(sky.begin(), sky.end() - 10);
    // The length stays right and only the size word lies, so this case must be refused for the
    // value itself, with another message than the truncated ones.
    std::vector<uint8_t> wildSize = sky;
    putU32(&wildSize[TextureHeader::Size], 0x00FFFFFF); // the level's size word
    // Losing a single byte is enough in the dxt case, because that record ends with its last level
    // and has no spare bytes behind it.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"header cut", cut, "the record is cut short"},
        {"level cut", shortLevel, "the record is cut short"},
        {"size word", wildSize, "damaged: "},
        {"dxt cut", std::vector<uint8_t>(dxt.begin(), dxt.end() - 1), "the record is cut short"},
    };
    for (const auto& c : cases) {
        try {
            recordThumbnail(c.bytes, 64);
            ADD_FAILURE() << c.name << " gave a picture";
        } catch (const Error& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.says)) << c.name << ": " << error.what();
        }
    }
}

} // namespace
} // namespace tr
