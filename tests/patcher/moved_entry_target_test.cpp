// A mod applied to a dictionary that moved since the mod was made (a
// texture beside it grew, so the dictionary went behind everything else):
// the run finds the texture where the directory now says, leaves the hole
// the dictionary left alone, and compaction and undo afterwards give back
// every byte. Both archive versions.
#include "patcher_fixture.h"

#include "edits/archive_compaction.h"
#include "editor/core/reshaped_import.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "patcher/patch_run.h"
#include "patcher/undo_run.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;

struct MovedCase {
    const char* label;
    const char* archive; // under the game folder
    const char* modFolder;
};

const MovedCase Cases[] = {
    {"v1", "models/gta3.dir", "."},
    {"v2", "sa/models/gta3.img", "sa"},
};

// The texture in this archive (the sample game holds generic.txd in both).
TextureSpot spotIn(const fs::path& chosen, const std::string& dictionary, const std::string& texture)
{
    return {dataFileFor(chosen), dictionary, textureNamed(dataFileFor(chosen), entryNamed(chosen, dictionary), texture)};
}

class MovedEntryTarget : public ::testing::TestWithParam<MovedCase> {};

TEST_P(MovedEntryTarget, TheModGoesWhereTheDirectoryNowSays)
{
    const MovedCase& c = GetParam();
    const fs::path game = freshGame(c.label);
    const fs::path chosen = game / c.archive;
    const fs::path img = dataFileFor(chosen);
    const std::vector<uint8_t> original = readWholeFile(img);
    const std::vector<uint8_t> originalDir = fs::exists(game / "models/gta3.dir") ? readWholeFile(game / "models/gta3.dir")
                                                                                   : std::vector<uint8_t>{};

    const TextureSpot road = spotIn(chosen, "generic.txd", "road");
    ASSERT_EQ(road.dataFile, img);
    const ModItem item = itemFor(1, road);
    std::vector<uint8_t> changed = readItemBytes(item);
    changed.back() ^= 0x5A;
    const fs::path mod = game / c.modFolder / "road.GTA3_Mod";
    writeMod(mod, {item}, [&](const ModItem&) { return changed; });

    const ResourceEntry before = entryNamed(chosen, "generic.txd");
    RgbaImage picture(256, 256);
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = uint8_t(i * 7);
    ImportShape shape;
    shape.size = ImportShape::Size::Given;
    shape.width = shape.height = 256;
    importReshaped(chosen, "generic.txd", "glass", picture, nullptr, shape);
    const ResourceEntry moved = entryNamed(chosen, "generic.txd");
    ASSERT_GT(moved.fpos, before.fpos) << "the dictionary did not move";
    const std::vector<uint8_t> grown = readWholeFile(img);

    Patcher patcher;
    RecordedLog log;
    const PatchOutcome outcome = patcher.applyMod(mod, searchFolderOf(mod), log);
    ASSERT_TRUE(outcome.allWritten());
    const TextureSpot now = spotIn(chosen, "generic.txd", "road");
    EXPECT_GE(int64_t(now.texture.fpos), moved.fpos);
    EXPECT_EQ(readItemBytes(itemFor(1, now)), changed);
    const std::vector<uint8_t> patched = readWholeFile(img);
    EXPECT_TRUE(std::equal(grown.begin() + before.fpos, grown.begin() + before.fpos + before.size,
                           patched.begin() + before.fpos))
        << "the hole was written";

    const CompactionOutcome packed = compactArchive(chosen);
    EXPECT_GT(packed.reclaimedBytes, 0);
    EXPECT_EQ(readItemBytes(itemFor(1, spotIn(chosen, "generic.txd", "road"))), changed);

    undoNewestEdit(img); // the compaction
    EXPECT_EQ(readWholeFile(img), patched);
    RecordedLog undoLog;
    EXPECT_TRUE(undoMod(mod, searchFolderOf(mod), undoLog).allUndone());
    undoNewestEdit(img); // the growing import
    EXPECT_EQ(readWholeFile(img), original);
    if (!originalDir.empty()) {
        EXPECT_EQ(readWholeFile(game / "models/gta3.dir"), originalDir);
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, MovedEntryTarget, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tr
