// A mod made from San Andreas' one-file archive: its file list names the
// .img, the run finds it under models/ as it finds a .dir, checks and writes
// its records through the journal beside it, and the undo puts back every
// byte. The archive holds dictionaries of both platforms.
#include "patcher_fixture.h"

#include "container/archive_component.h"
#include "formats/archive_directory.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "io/text.h"
#include "patcher/mod_file_list.h"
#include "patcher/mod_reader.h"
#include "patcher/patch_run.h"
#include "patcher/undo_run.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Files = std::map<std::string, std::vector<uint8_t>>;

TEST(VersionTwoTarget, AModOfItIsAppliedThroughTheJournalAndUndone)
{
    const fs::path game = freshGame("game");
    const fs::path img = game / "sa" / "models" / "gta3.img";
    const Files original = gameFiles(game);

    std::vector<ModItem> items;
    for (const ResourceEntry& entry : readDirectoryEntries(img))
        if (containsNoCase(entry.name, ".txd"))
            for (const TextureEntry& t : texturesOf(img, entry))
                if (t.problem.empty())
                    items.push_back(itemFor(int32_t(items.size()) + 1, {img, entry.name, t}));
    ASSERT_GT(items.size(), 10u);
    const auto changed = [](const ModItem& item) {
        std::vector<uint8_t> bytes = readItemBytes(item);
        bytes.back() ^= 0x5A; // a pixel byte: name and length stay
        return bytes;
    };
    std::map<int32_t, std::vector<uint8_t>> expected;
    for (const ModItem& item : items)
        expected[item.Pos] = changed(item);
    // The mod lies in the game's sa/ folder, so the run finds the archive
    // in models/ beside it, and passes over the GTA3 pair's ../models/gta3.img.
    const fs::path mod = game / "sa" / "sa.GTA3_Mod";
    writeMod(mod, items, changed);
    {
        ArchiveComponent compress;
        ModReader reader(compress, mod);
        for (const ModFileRecord& record : readCheckedFileList(reader))
            EXPECT_EQ(record.IMGName, "gta3.img") << record.TXDName << "/" << record.ImageName;
    }

    Patcher patcher;
    RecordedLog log;
    const PatchOutcome outcome = patcher.applyMod(mod, searchFolderOf(mod), log);
    EXPECT_TRUE(outcome.allWritten());
    EXPECT_EQ(outcome.written, int(items.size()));
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "Indexing models/gta3.img");
    for (const ModItem& item : items)
        EXPECT_EQ(readItemBytes(item), expected[item.Pos]) << item.TXDName << "/" << item.ImageName;
    EXPECT_TRUE(fs::exists(game / "sa" / "models" / "gta3.img.undo"));
    EXPECT_EQ(fs::file_size(img), original.at("sa/models/gta3.img").size());

    RecordedLog undoLog;
    const UndoOutcome undone = undoMod(mod, searchFolderOf(mod), undoLog);
    EXPECT_TRUE(undone.allUndone());
    ASSERT_FALSE(undoLog.lines.empty());
    EXPECT_EQ(undoLog.lines.front(), "Undone on models/gta3.img");
    EXPECT_TRUE(gameFiles(game) == original) << "the undo left other bytes than the game had";
}

} // namespace
} // namespace tr
