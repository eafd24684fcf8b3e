// Compaction as the window calls it: progress up to the moved bytes, an
// archive packed already left without an edit, and an entry the data file
// does not hold refused before anything is written.
#include "edits/archive_compaction.h"
#include "edits/dictionary_rewrite.h"

#include "formats/archive_directory.h"
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path freshFolder()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    const fs::path dir = (tmp ? fs::path(tmp) : fs::temp_directory_path() / "tr-edits-tests") /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

const std::vector<sample::ArchiveEntry> Entries = {
    {"a.dff", Bytes(5000, 1)}, {"b.dff", Bytes(100, 2)}, {"c.dff", Bytes(9000, 3)}};

TEST(ArchiveCompaction, ReportsProgressUpToTheMovedBytes)
{
    const fs::path dir = freshFolder() / "gta3.dir";
    sample::writeArchive(dir, Entries);
    // b moves to the end: a hole of one sector where it was.
    DictionaryRewrite rewrite(dir);
    rewrite.replace(1, Bytes(3 * SectorSize, 7)); // any bytes: the placement does not read them
    rewrite.commit("Grow b");
    std::vector<std::pair<int64_t, int64_t>> calls;
    const CompactionOutcome outcome =
        compactArchive(dir, [&](int64_t done, int64_t total) { calls.emplace_back(done, total); });
    EXPECT_EQ(outcome.reclaimedBytes, SectorSize);
    EXPECT_EQ(outcome.movedEntries, 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back().first, calls.back().second);
    EXPECT_EQ(calls.back().second, int64_t(5 + 3) * SectorSize); // c's five sectors and b's three
    EXPECT_EQ(compactionLine(dataFileFor(dir), outcome), "Compacted gta3.img: 2048 bytes reclaimed");
}

TEST(ArchiveCompaction, PackedAlreadyWritesNoEdit)
{
    const fs::path dir = freshFolder() / "gta3.dir";
    sample::writeArchive(dir, Entries);
    const CompactionOutcome outcome = compactArchive(dir);
    EXPECT_EQ(outcome.reclaimedBytes, 0);
    EXPECT_TRUE(outcome.label.empty());
    EXPECT_FALSE(fs::exists(journalPathFor(dataFileFor(dir))));
}

TEST(ArchiveCompaction, RefusesAnEntryPastTheDataFile)
{
    const fs::path folder = freshFolder();
    sample::writeArchive(folder / "gta3.dir", Entries);
    Bytes directory = readWholeFile(folder / "gta3.dir");
    const Bytes row = sample::directoryEntry(40, 2, "far.dff");
    directory.insert(directory.end(), row.begin(), row.end());
    writeWholeFile(folder / "gta3.dir", directory);
    const Bytes img = readWholeFile(folder / "gta3.img");
    try {
        compactArchive(folder / "gta3.dir");
        FAIL() << "compacted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Entry far.dff"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readWholeFile(folder / "gta3.img"), img);
    EXPECT_EQ(readWholeFile(folder / "gta3.dir"), directory);
}

} // namespace
} // namespace tr
