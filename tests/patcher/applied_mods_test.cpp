// Mods managed per texture: what a check says before a second mod goes on,
// what the undo of each of two mods does (disjoint, sharing a texture,
// sharing a dictionary only, an editor's import between them), what
// --applied lists; every mod off gives the pristine game; a mod cut short
// writes nothing.
#include "patcher_fixture.h"

#include "io/file.h"
#include "journal/edit_journal.h"
#include "patcher/applied_mods.h"
#include "patcher/check_run.h"
#include "patcher/patch_run.h"
#include "patcher/undo_run.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::vector<uint8_t>>;
using Textures = std::vector<std::pair<std::string, std::string>>;

// The record with other pixels: its header and sizes stay, so every check passes.
std::vector<uint8_t> changedBytes(const ModItem& item, uint8_t salt)
{
    // Reads the bytes the item's place in the game holds at this moment, so a mod built after
    // another was applied starts from that other mod's pixels.
    std::vector<uint8_t> bytes = readItemBytes(item);
    const size_t from = bytes.size() > 1140 ? 1140 : 116;
    // The mask runs through salt to salt + 4. For salts 1 to 251 it is never zero in its low byte,
    // so each byte from the start offset on changes: salt 1 flips with 1, 2, 3, 4, 5 in turn. Two
    // different salts also give different masks at the same place, which is what makes two mods of
    // one texture disagree.
    for (size_t i = from; i < bytes.size(); ++i)
        bytes[i] = uint8_t(bytes[i] ^ (salt + i % 5));
    return bytes;
}

// Writes a mod of the given textures into the game folder, its pixels derived from the game as it
// is now. Call it before or after apply on purpose: the order decides which bytes the mod carries.
fs::path modOf(const fs::path& game, const std::string& name, const Textures& textures, uint8_t salt)
{
    std::vector<ModItem> items;
    // Items are numbered from 1 in the order given, because the size is read before the push.
    for (const auto& [dictionary, texture] : textures)
        items.push_back(itemFor(int32_t(items.size()) + 1, spotOf(game, dictionary, texture)));
    const fs::path mod = game / name;
    writeMod(mod, items, [salt](const ModItem& item) { return changedBytes(item, salt); });
    return mod;
}

// True only when everything was written. A new Patcher for each call keeps state from one mod out
// of the next, and the log is dropped, so a caller sees only the yes or no.
bool apply(const fs::path& mod)
{
    Patcher patcher;
    RecordedLog log;
    return patcher.applyMod(mod, searchFolderOf(mod), log).allWritten();
}

// An import of the editor: its own label, written through the same journal.
const std::string ImportLabel = "Import sky into generic.txd";
// Goes round the Patcher and commits straight to the journal of the data file, so the edit stands
// in the history under ImportLabel and is listed as an import, not as a mod. Salt 77 keeps its
// bytes apart from those of the mods here, which use 1, 2, 3 and 5.
void importInto(const fs::path& game, const std::string& texture)
{
    const TextureSpot spot = spotOf(game, "generic.txd", texture);
    const ModItem item = itemFor(1, spot);
    JournaledWrite edit(spot.dataFile, ImportLabel);
    edit.add(item.FPos, changedBytes(item, 77), texture);
    edit.commit();
}

// Returns one row per texture and then the summary as the last row; callers rely on that position.
Lines check(const fs::path& mod)
{
    Lines rows;
    RecordedLog log;
    checkMod(mod, searchFolderOf(mod), [&](const std::string& row) { rows.push_back(row); }, log);
    return rows;
}

// "TIME" in place of every local time in parentheses.
std::string withoutTime(std::string row)
{
    // The last " (" is taken, so parentheses earlier in the row survive, and a row that does not
    // end in ")" passes unchanged. "changed before by a.GTA3_Mod (12:30)" becomes "changed before
    // by a.GTA3_Mod (TIME)".
    const size_t open = row.rfind(" (");
    if (open != std::string::npos && row.ends_with(")"))
        row = row.substr(0, open) + " (TIME)";
    return row;
}

Lines withoutTimes(Lines rows)
{
    for (std::string& row : rows)
        row = withoutTime(row);
    return rows;
}

struct PairCase {
    const char* name;
    Textures first, second;
    const char* importOf; // a texture of generic.txd the editor imports into between the two runs, or null
    Lines check;          // what --check of the second says once the first (and the import) is on
    bool firstAlone;      // the first can be undone while the second stays
};

// The expected texture rows stand in sorted order, since the test sorts what it gets: glass before
// sky. In AnImportBetweenApart the import lies under the second mod's sky, so the check names it
// there, yet it misses the first mod's road, which can still come off. In
// AnImportBetweenOverTheFirst it is the reverse: the second check sees no conflict, but the import
// holds the first mod in place.
const PairCase pairCases[] = {
    {"Disjoint", {{"hud.txd", "crosshair"}, {"generic.txd", "glass"}}, {{"generic.txd", "road"}}, nullptr,
     {"generic.txd\troad\twould change", "1 would change, 0 already in place, 0 skipped"}, true},
    {"SharingATexture", {{"generic.txd", "road"}, {"generic.txd", "sky"}}, {{"generic.txd", "road"}}, nullptr,
     {"generic.txd\troad\twould change\tchanged before by a.GTA3_Mod (TIME)",
      "1 would change, 0 already in place, 0 skipped"},
     false},
    {"SharingADictionaryOnly", {{"generic.txd", "road"}}, {{"generic.txd", "sky"}}, nullptr,
     {"generic.txd\tsky\twould change", "1 would change, 0 already in place, 0 skipped"}, true},
    {"AnImportBetweenApart", {{"generic.txd", "road"}}, {{"generic.txd", "sky"}, {"generic.txd", "glass"}}, "sky",
     {"generic.txd\tglass\twould change", "generic.txd\tsky\twould change\tchanged before by import: " + ImportLabel + " (TIME)",
      "2 would change, 0 already in place, 0 skipped"},
     true},
    {"AnImportBetweenOverTheFirst", {{"generic.txd", "road"}}, {{"generic.txd", "sky"}}, "road",
     {"generic.txd\tsky\twould change", "1 would change, 0 already in place, 0 skipped"}, false},
};

class ModPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(ModPairs, CheckAndUndoOfEach)
{
    const PairCase& c = GetParam();
    const fs::path game = freshGame("game");
    const Files original = gameFiles(game);
    // Both mods are made before either is applied, so both derive from the pristine pixels. On a
    // shared road, the second holds the pristine bytes under masks 2 to 6, not the first mod's
    // bytes changed again.
    const fs::path a = modOf(game, "a.GTA3_Mod", c.first, 1);
    const fs::path b = modOf(game, "b.GTA3_Mod", c.second, 2);
    ASSERT_TRUE(apply(a));
    if (c.importOf)
        importInto(game, c.importOf);
    const Files beforeB = snapshot(game);
    Lines rows = withoutTimes(check(b));
    // Only the texture rows are sorted; the summary has to stay last to match the expected list.
    // There must be at least that one row for end() - 1 to be valid.
    std::sort(rows.begin(), rows.end() - 1);
    EXPECT_EQ(rows, c.check);
    EXPECT_TRUE(snapshot(game) == beforeB) << "the check wrote";
    ASSERT_TRUE(apply(b));
    // With the second mod on, all its textures count as in place, whatever lay under them: two
    // textures give "0 would change, 2 already in place, 0 skipped".
    EXPECT_EQ(withoutTimes(check(b)).back(), "0 would change, " + std::to_string(c.second.size()) +
                                                  " already in place, 0 skipped");

    // --applied: newest first, and whether each comes off alone.
    const AppliedState applied = appliedMods(game);
    // gtest builds the streamed message only on failure, so problems[0] is not touched while the
    // list is empty.
    ASSERT_TRUE(applied.problems.empty()) << applied.problems[0];
    Lines labels;
    for (const AppliedMod& m : applied.mods)
        labels.push_back(shownLabel(m.label));
    const Lines expectedLabels = c.importOf ? Lines{"b.GTA3_Mod", "import: " + ImportLabel, "a.GTA3_Mod"}
                                            : Lines{"b.GTA3_Mod", "a.GTA3_Mod"};
    EXPECT_EQ(labels, expectedLabels);
    // Newest first puts the first mod at the back. The front is the second mod, which has no later
    // edit over it and so comes off alone in each case.
    EXPECT_EQ(applied.mods.back().alone(), c.firstAlone);
    EXPECT_TRUE(applied.mods.front().alone());

    const Files afterB = snapshot(game);
    RecordedLog log;
    const UndoOutcome first = undoMod(a, searchFolderOf(a), log);
    if (!c.firstAlone) {
        EXPECT_FALSE(first.allUndone());
        // With an import in the case, the import is what blocks, named by its bare label without
        // the "import: " prefix. A new refused case with an import must therefore have it over the
        // first mod's textures.
        const std::string blocker = c.importOf ? "\"" + ImportLabel + "\"" : "\"b.GTA3_Mod\"";
        ASSERT_FALSE(log.lines.empty());
        EXPECT_NE(log.lines.back().find(blocker), std::string::npos) << log.lines.back();
        EXPECT_TRUE(snapshot(game) == afterB) << "a refused undo wrote";
        RecordedLog more;
        ASSERT_TRUE(undoMod(b, searchFolderOf(b), more).allUndone());
        // The second mod is already off, so the import is now the newest edit in this data file's
        // journal. It has to go before the first mod can.
        if (c.importOf)
            undoNewestEdit(spotOf(game, "generic.txd", "road").dataFile);
        ASSERT_TRUE(undoMod(a, searchFolderOf(a), more).allUndone());
    } else {
        EXPECT_TRUE(first.allUndone()) << (log.lines.empty() ? "" : log.lines.back());
        // Exactly one entry has gone: three become two with an import, two become one without.
        EXPECT_EQ(appliedMods(game).mods.size(), expectedLabels.size() - 1);
        RecordedLog more;
        ASSERT_TRUE(undoMod(b, searchFolderOf(b), more).allUndone());
        if (c.importOf)
            undoNewestEdit(spotOf(game, "generic.txd", "road").dataFile);
    }
    EXPECT_TRUE(gameFiles(game) == original) << "the undos left other bytes than the game had";
    EXPECT_FALSE(anyJournal(game));
}

// The case name becomes the end of the test's name, as in
// Pairs/ModPairs.CheckAndUndoOfEach/Disjoint, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Pairs, ModPairs, ::testing::ValuesIn(pairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppliedMods, UndoAllGivesThePristineGameAndKeepsImports)
{
    const fs::path game = freshGame("game");
    const Files original = gameFiles(game);
    // The first mod shares road with the second and crosshair with the third, so it can come off
    // only after both. Each mod is built once the one before it is on, so a shared texture carries
    // changes on top of changes.
    ASSERT_TRUE(apply(modOf(game, "a.GTA3_Mod", {{"generic.txd", "road"}, {"hud.txd", "crosshair"}}, 1)));
    ASSERT_TRUE(apply(modOf(game, "b.GTA3_Mod", {{"generic.txd", "road"}, {"generic.txd", "sky"}}, 2)));
    ASSERT_TRUE(apply(modOf(game, "c.GTA3_Mod", {{"hud.txd", "crosshair"}, {"vehicles.txd", "car_body"}}, 3)));
    RecordedLog log;
    EXPECT_TRUE(undoAllMods(game, log).allUndone()) << log.lines.back();
    EXPECT_TRUE(gameFiles(game) == original);
    EXPECT_FALSE(anyJournal(game));
    EXPECT_TRUE(appliedMods(game).mods.empty());

    // An import over a mod's texture keeps that mod on; the others go.
    ASSERT_TRUE(apply(modOf(game, "a.GTA3_Mod", {{"generic.txd", "road"}}, 1)));
    ASSERT_TRUE(apply(modOf(game, "b.GTA3_Mod", {{"hud.txd", "crosshair"}}, 2)));
    importInto(game, "road");
    RecordedLog refused;
    const UndoOutcome outcome = undoAllMods(game, refused);
    // The targets are the two mods; the import is not counted. The crosshair mod goes, while the
    // road mod stays under the import.
    EXPECT_EQ(outcome.undone, 1);
    EXPECT_EQ(outcome.targets, 2);
    Lines left;
    for (const AppliedMod& m : appliedMods(game).mods)
        left.push_back(shownLabel(m.label));
    EXPECT_EQ(left, (Lines{"import: " + ImportLabel, "a.GTA3_Mod"}));
}

// A mod cut short (a download that stopped) writes nothing, however far it
// reaches, and says why.
TEST(AppliedMods, AModCutShortWritesNothing)
{
    const fs::path game = freshGame("game");
    std::vector<ModItem> items;
    // Takes every recognised texture, numbered without gaps because the number follows the list
    // and not the spot.
    for (const TextureSpot& spot : texturesOfGame(game))
        if (spot.texture.recognised())
            items.push_back(itemFor(int32_t(items.size()) + 1, spot));
    const fs::path whole = game / "whole.GTA3_Mod";
    writeMod(whole, items, [](const ModItem& item) { return changedBytes(item, 5); });
    const std::vector<uint8_t> bytes = readWholeFile(whole);
    // Removed before the snapshot, so the snapshot holds no trace of the whole mod.
    fs::remove(whole);
    const Files original = snapshot(game);
    // The last cut lacks a single byte, so even that must be noticed before the first write. The
    // whole mod must be longer than 4000 bytes for the first cut to lie inside it.
    for (const size_t kept : {size_t(4000), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(kept);
        const fs::path cut = caseFolder("mods") / "cut.GTA3_Mod";
        writeWholeFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(kept)));
        Patcher patcher;
        RecordedLog log;
        const PatchOutcome outcome = patcher.applyMod(cut, game, log);
        EXPECT_FALSE(outcome.modRead);
        const auto said = std::find(log.lines.begin(), log.lines.end(), "Error opening mod-file");
        ASSERT_NE(said, log.lines.end());
        ASSERT_NE(said + 1, log.lines.end()) << "the reason follows";
        // No item may be reported as written, not even those that lie complete before the cut.
        EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(),
                                 [](const std::string& line) { return line.ends_with(" - OK!"); }));
        EXPECT_TRUE(snapshot(game) == original) << "a cut mod wrote";
    }
}

} // namespace
} // namespace tr
