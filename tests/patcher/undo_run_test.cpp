// Undo of patch runs through the journal: a run and its undo end byte for
// byte at the game as it was (archive and loose dictionaries); two mods are
// undone newest first and the older one is refused while the newer is on
// top; a target changed since the run refuses and keeps every byte; a run
// stopped at each step of its journaled write, as a crash would stop it,
// is undone to the original; a run makes one edit per data file.
#include "patcher_fixture.h"

#include "io/file.h"
#include "journal/edit_journal.h"
#include "patcher/patch_run.h"
#include "patcher/undo_run.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::vector<uint8_t>>;

// The game's own files: no mod, no journal.
std::vector<fs::path> journals(const fs::path& game)
{
    std::vector<fs::path> found;
    for (const auto& f : fs::recursive_directory_iterator(game))
        if (f.path().extension() == ".undo")
            found.push_back(f.path());
    return found;
}

// The texture's record with other pixels: header, size word and length as
// the game's, so the run's checks pass.
std::vector<uint8_t> changedBytes(const ModItem& item, uint8_t salt)
{
    std::vector<uint8_t> bytes = readItemBytes(item);
    const size_t from = bytes.size() > 1140 ? 1140 : 116;
    for (size_t i = from; i < bytes.size(); ++i)
        bytes[i] = uint8_t(bytes[i] ^ (salt + i % 5));
    return bytes;
}

fs::path modOf(const fs::path& game, const std::string& name, const std::vector<std::pair<std::string, std::string>>& textures,
               uint8_t salt)
{
    std::vector<ModItem> items;
    for (const auto& [dictionary, texture] : textures)
        items.push_back(itemFor(int32_t(items.size()) + 1, spotOf(game, dictionary, texture)));
    const fs::path mod = game / name;
    writeMod(mod, items, [salt](const ModItem& item) { return changedBytes(item, salt); });
    return mod;
}

PatchOutcome apply(const fs::path& mod)
{
    Patcher patcher;
    RecordedLog log;
    return patcher.applyMod(mod, searchFolderOf(mod), log);
}

struct Undone {
    UndoOutcome outcome;
    Lines lines;
};

Undone undo(const fs::path& mod)
{
    RecordedLog log;
    Undone u;
    u.outcome = undoMod(mod, searchFolderOf(mod), log);
    u.lines = log.lines;
    return u;
}

TEST(UndoRun, TakesBackAWholeRunOnArchiveAndLooseDictionaries)
{
    const fs::path game = freshGame("game");
    const Files original = gameFiles(game);
    std::vector<ModItem> items;
    for (const TextureSpot& spot : texturesOfGame(game))
        if (spot.texture.recognised())
            items.push_back(itemFor(int32_t(items.size()) + 1, spot));
    const fs::path mod = game / "hd.GTA3_Mod";
    writeMod(mod, items, [](const ModItem& item) { return changedBytes(item, 3); });
    ASSERT_TRUE(apply(mod).allWritten());
    ASSERT_NE(gameFiles(game), original);

    const Undone u = undo(mod);
    EXPECT_TRUE(u.outcome.allUndone());
    EXPECT_EQ(u.outcome.targets, 4);
    ASSERT_GE(u.lines.size(), 4u);
    EXPECT_EQ(Lines(u.lines.begin(), u.lines.begin() + 2), (Lines{"Undone on txd/fonts.txd", "Restored font1"}));
    EXPECT_EQ(u.lines[2], "Undone on models/gta3.img");
    EXPECT_EQ(u.lines.size(), 4 + items.size()) << "a line per target and per texture";
    EXPECT_EQ(u.lines.back(), "Restored loadsc0");
    EXPECT_TRUE(gameFiles(game) == original) << "the undo left other bytes than the game had";
    EXPECT_TRUE(journals(game).empty()) << "the history of an undone edit stays behind";

    // Nothing left to undo: refused on every target, nothing written.
    const Undone again = undo(mod);
    EXPECT_EQ(again.outcome.undone, 0);
    EXPECT_FALSE(again.outcome.allUndone());
    EXPECT_TRUE(again.lines.front().starts_with("Cannot undo on txd/fonts.txd: ")) << again.lines.front();
    EXPECT_TRUE(gameFiles(game) == original);
}

TEST(UndoRun, TwoModsComeOffNewestFirstAndTheOlderWaitsItsTurn)
{
    const fs::path game = freshGame("game");
    const Files original = gameFiles(game);
    const fs::path a = modOf(game, "a.GTA3_Mod", {{"generic.txd", "road"}, {"hud.txd", "crosshair"}}, 1);
    const fs::path b = modOf(game, "b.GTA3_Mod", {{"generic.txd", "road"}, {"generic.txd", "sky"}, {"hud.txd", "crosshair"}}, 2);
    ASSERT_TRUE(apply(a).allWritten());
    const Files afterA = gameFiles(game);
    ASSERT_TRUE(apply(b).allWritten());
    const Files afterB = snapshot(game);

    const Undone early = undo(a);
    EXPECT_EQ(early.outcome.undone, 0);
    ASSERT_EQ(early.lines.size(), 2u);
    EXPECT_TRUE(early.lines[0].starts_with("Cannot undo on models/gta3.img: ")) << early.lines[0];
    EXPECT_NE(early.lines[0].find("\"b.GTA3_Mod\""), std::string::npos) << early.lines[0];
    EXPECT_TRUE(snapshot(game) == afterB) << "a refused undo wrote";

    EXPECT_EQ(undo(b).lines, (Lines{"Undone on models/gta3.img", "Restored road", "Restored sky",
                                    "Undone on txd/hud.txd", "Restored crosshair"}));
    EXPECT_TRUE(gameFiles(game) == afterA);
    EXPECT_TRUE(undo(a).outcome.allUndone());
    EXPECT_TRUE(gameFiles(game) == original);
}

TEST(UndoRun, ATargetChangedSinceTheRunKeepsEveryByte)
{
    const fs::path game = freshGame("game");
    const fs::path mod = modOf(game, "a.GTA3_Mod", {{"generic.txd", "road"}, {"generic.txd", "sky"}}, 1);
    ASSERT_TRUE(apply(mod).allWritten());
    repaint(spotOf(game, "generic.txd", "sky"), 9); // the editor, say
    const Files before = snapshot(game);

    const Undone u = undo(mod);
    EXPECT_FALSE(u.outcome.allUndone());
    ASSERT_EQ(u.lines.size(), 1u);
    EXPECT_TRUE(u.lines[0].starts_with("Cannot undo on models/gta3.img: ")) << u.lines[0];
    EXPECT_NE(u.lines[0].find("sky"), std::string::npos) << "the message names the texture that changed";
    EXPECT_TRUE(snapshot(game) == before) << "a refused undo wrote";
}

TEST(UndoRun, ARunMakesOneEditPerDataFileLabelledWithTheMod)
{
    const fs::path game = freshGame("game");
    // Three spellings of one target: indexed three times, still one edit.
    std::vector<ModFileRecord> records;
    const fs::path mod = game / "cases.GTA3_Mod";
    ArchiveComponent compress;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (const char* texture : {"road", "sky", "glass"}) {
        const ModItem item = itemFor(int32_t(records.size()) + 1, spotOf(game, "generic.txd", texture));
        records.push_back(modRecordFor(item));
        entries.push_back({records.back().ArcName, changedBytes(item, 4)});
    }
    records[1].IMGName = "GTA3.dir";
    MemoryStream list(encodeFileList(records));
    compress.AppendStreamEntry(mod, list, FileListEntry, methodLH5);
    for (const auto& [name, bytes] : entries) {
        MemoryStream s(bytes);
        compress.AppendStreamEntry(mod, s, name, methodLH5);
    }
    const Files original = gameFiles(game);
    ASSERT_EQ(apply(mod).written, 3);

    const JournalContents journal = readJournal(game / "models" / "gta3.img");
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_EQ(journal.edits[0].label, "cases.GTA3_Mod");
    EXPECT_EQ(journal.edits[0].ranges.size(), 3u);
    EXPECT_TRUE(journal.edits[0].complete);
    EXPECT_TRUE(undo(mod).outcome.allUndone());
    EXPECT_TRUE(gameFiles(game) == original);
}

// A run stopped at a step of its journaled write, as a crash stops it.
struct CrashPoint {
    const char* what;
    JournalStep step;
    size_t index;
};

struct Crash {};

class CrashPoints : public ::testing::TestWithParam<CrashPoint> {};

// Every case's game is a copy of the same sample game, so the four
// textures make the same mod in each: coded once, written into each game.
fs::path crashModIn(const fs::path& game)
{
    const fs::path mod = game / "crash.GTA3_Mod";
    static const std::vector<uint8_t> bytes = readWholeFile(modOf(game, mod.filename().string(),
                                                                  {{"generic.txd", "road"}, {"generic.txd", "sky"},
                                                                   {"vehicles.txd", "car_body"}, {"vehicles.txd", "Wheel"}},
                                                                  5));
    if (!fs::exists(mod))
        writeWholeFile(mod, bytes);
    return mod;
}

TEST_P(CrashPoints, AreUndoneToTheOriginal)
{
    const fs::path game = freshGame("game");
    const Files original = gameFiles(game);
    const fs::path mod = crashModIn(game);
    Patcher patcher;
    const JournalStepHook crash([](JournalStep step, size_t index) {
        if (step == GetParam().step && index == GetParam().index)
            throw Crash();
    });
    RecordedLog log;
    EXPECT_THROW(patcher.applyMod(mod, game, log), Crash);
    const JournalContents journal = readJournal(game / "models" / "gta3.img");
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_FALSE(journal.edits[0].complete);

    const Undone u = undo(mod);
    EXPECT_TRUE(u.outcome.allUndone()) << (u.lines.empty() ? "" : u.lines[0]);
    EXPECT_TRUE(gameFiles(game) == original) << "the undo after the crash left other bytes";
    EXPECT_TRUE(journals(game).empty());
}

const CrashPoint crashPoints[] = {
    {"after_the_journal_append", JournalStep::RecordSynced, 0},
    {"halfway_through_the_writes", JournalStep::RangeWritten, 1},
    {"before_the_completion_mark", JournalStep::DataSynced, 0},
};

INSTANTIATE_TEST_SUITE_P(Steps, CrashPoints, ::testing::ValuesIn(crashPoints),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace tr
