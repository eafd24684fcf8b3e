// Mods of textures that changed size or kind: a texture grown or shrunk in
// one game by the shared growing edit, packed by Create Mod from the
// journal's edits, is skipped by a run without --allow-resize (nothing
// written) and, with it, leaves a pristine copy of the game byte for byte
// as the edited one (the dictionary rebuilt the same way, in its sectors or
// moved to the archive's end, rows and lengths alike); the undo of the mod
// gives back the pristine files and their lengths. One table over loose
// dictionaries, entries first, in the middle and last of a first-version
// archive (fitting their sectors or moving), and San Andreas' archive; a
// run that mixes such textures with same-size ones makes one edit per
// data file.
#include "patcher_fixture.h"
#include "case_names.h"

#include "edits/dictionary_rewrite.h"
#include "editor/core/edited_textures.h"
#include "editor/core/mod_creation.h"
#include "formats/archive_directory.h"
#include "formats/dictionary_rebuild.h"
#include "formats/texture_record.h"
#include "formats/texture_record_writer.h"
#include "io/file.h"
#include "io/text.h"
#include "journal/edit_journal.h"
#include "patcher/check_run.h"
#include "patcher/patch_run.h"
#include "patcher/target_index.h"
#include "patcher/undo_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;
using Lines = std::vector<std::string>;

struct Change {
    std::string dictionary;
    std::string texture;
    TextureKind kind;
    int width, height, levels;
};

// The growing edit of the editor on the game: the texture's record replaced,
// its dictionary written anew through the shared edit. Returns the new
// record and where the dictionary went.
struct Edited {
    RecordBytes record;
    DictionaryPlaced placed;
};
Edited growTexture(const fs::path& chosen, const Change& change)
{
    DictionaryRewrite rewrite(chosen);
    const int index = rewrite.indexOf(change.dictionary);
    const Bytes& entry = rewrite.entryBytes(index);
    const DictionaryParts parts = splitDictionary(entry);
    const auto at = std::find_if(parts.records.begin(), parts.records.end(),
                                 [&](const DictionaryRecordSpan& r) { return r.name == change.texture; });
    EXPECT_NE(at, parts.records.end()) << change.texture;
    const std::span<const uint8_t> old(entry.data() + at->begin, size_t(at->end - at->begin));
    Edited edited;
    edited.record = recordLike(old, change.kind, change.width, change.height, change.levels, 77);
    rewrite.replace(index, replaceDictionaryTexture(entry, int(at - parts.records.begin()), edited.record));
    const std::vector<DictionaryPlaced> placed = rewrite.commit("Import " + change.texture);
    EXPECT_EQ(placed.size(), 1u);
    if (!placed.empty())
        edited.placed = placed.front();
    return edited;
}

// Where a texture's record stands in the game now and how long it is, as
// the patcher's index finds it through the directory.
struct Listed {
    int64_t fpos = 0;
    int64_t sizeBytes = 0;
};
Listed listed(const fs::path& chosen, const std::string& dictionary, const std::string& texture)
{
    TargetIndex index;
    RecordedLog progress;
    index.IndexDirectory(chosen);
    index.IndexTextures(progress);
    const std::optional<int> row = index.findKombi(dictionary, texture);
    if (!row) {
        ADD_FAILURE() << "no texture " << dictionary << "/" << texture;
        return {};
    }
    return {index.TextureIndex().largeInteger(*row, TextureField::FPos),
            index.TextureIndex().largeInteger(*row, TextureField::SizeBytes)};
}

struct Applied {
    PatchOutcome outcome;
    Lines lines;
};
Applied apply(const fs::path& mod, bool allowResize)
{
    Patcher patcher;
    patcher.setAllowResize(allowResize);
    RecordedLog log;
    Applied run;
    run.outcome = patcher.applyMod(mod, searchFolderOf(mod), log);
    run.lines = log.lines;
    return run;
}

bool holds(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

Bytes pixels32(int w, int h, uint8_t seed)
{
    Bytes px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(seed + i * 5);
    return px;
}

// An archive whose dictionaries stand first, in the middle and last, each
// of three sectors with room to spare behind its two textures.
void smallArchive(const fs::path& game)
{
    const auto dictionaryOf = [](const std::string& name, uint8_t seed) {
        return sample::dictionary({sample::colour32Record(name, "", 32, 32, pixels32(32, 32, seed)),
                                   sample::colour32Record("other", "", 8, 8, pixels32(8, 8, uint8_t(seed + 1)))});
    };
    sample::writeArchive(game / "models" / "gta3.dir", {{"first.txd", dictionaryOf("one", 1)},
                                                        {"model.dff", Bytes(5000, 0x3C)},
                                                        {"middle.txd", dictionaryOf("two", 3)},
                                                        {"last.txd", dictionaryOf("three", 5)}});
}

struct ResizeCase {
    const char* what;
    std::string chosen; // the target as the editor opens it, from the game folder
    Change change;
    std::optional<Placement> placement; // an archive entry's
    std::string resized;                // the log line
    bool small = false;                 // the archive of smallArchive
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.what; }

class ResizedMods : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedMods, AreSkippedUnlessAllowedThenApplyAsEditedAndUndoExactly)
{
    const ResizeCase& c = GetParam();
    const fs::path source = freshGame("source");
    const fs::path target = freshGame("target");
    if (c.small) {
        smallArchive(source);
        smallArchive(target);
    }
    const Files pristine = gameFiles(target);

    // The editor's side: the growing edit, and Create Mod of the journal's
    // edits, which finds the texture in its new place at its new length.
    const Edited edited = growTexture(source / c.chosen, c.change);
    if (c.placement) {
        EXPECT_EQ(edited.placed.placement, *c.placement);
    }
    const Listed now = listed(source / c.chosen, c.change.dictionary, c.change.texture);
    const std::vector<ExportItem> items = editedTextureItems(source / c.chosen);
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const ExportItem& i) { return i.imageName == c.change.texture; });
    ASSERT_NE(item, items.end()) << "the edited texture is not among the journal's edits";
    const TextureRecord record = describeTextureRecord(std::span<const uint8_t>(edited.record), 0,
                                                       int64_t(edited.record.size()));
    EXPECT_EQ(item->fpos, now.fpos);
    EXPECT_EQ(now.sizeBytes, record.sizeBytes()) << "the listing's SizeBytes is not the new record's";
    EXPECT_EQ(item->size, record.sizeBytes()) << "SizeBytes is not the new record's";
    const fs::path mod = target / fs::path(c.chosen).parent_path() / "resized.GTA3_Mod";
    ArchiveComponent compress;
    createMod(compress, items, mod);

    const Applied skipped = apply(mod, false);
    EXPECT_FALSE(skipped.outcome.allWritten());
    EXPECT_FALSE(holds(skipped.lines, c.resized));
    EXPECT_TRUE(std::any_of(skipped.lines.begin(), skipped.lines.end(),
                            [](const std::string& l) { return l.starts_with("--> Skipping: "); }))
        << "no line says why";
    EXPECT_TRUE(gameFiles(target) == pristine) << "a run without --allow-resize wrote";
    EXPECT_FALSE(anyJournal(target));

    // A check says what each run would do and writes nothing.
    for (const bool allowResize : {false, true}) {
        RecordedLog log;
        std::string row;
        checkMod(
            mod, searchFolderOf(mod),
            [&](const std::string& line) {
                if (line.find('\t' + c.change.texture + '\t') != std::string::npos)
                    row = line;
            },
            log, {}, allowResize);
        const std::string outcome = row.substr(row.rfind('\t') + 1);
        if (allowResize)
            EXPECT_EQ(outcome, "would change") << row;
        else
            EXPECT_TRUE(outcome.starts_with("skipped: ")) << row;
        EXPECT_TRUE(gameFiles(target) == pristine) << "a check wrote";
        EXPECT_FALSE(anyJournal(target));
    }

    const Applied applied = apply(mod, true);
    EXPECT_TRUE(applied.outcome.allWritten());
    EXPECT_TRUE(holds(applied.lines, c.resized)) << testing::PrintToString(applied.lines);
    EXPECT_TRUE(holds(applied.lines, "Check OK, Injecting " + toLowerAscii(c.change.dictionary) + "/" +
                                         toLowerAscii(c.change.texture) + "  - OK!"));
    // The same rebuild and the same placement as the editor's edit: every
    // file as the edited game has it, the directory's rows and the data
    // file's length included.
    EXPECT_TRUE(gameFiles(target) == gameFiles(source)) << "the patched game differs from the edited one";
    const Listed patched = listed(target / c.chosen, c.change.dictionary, c.change.texture);
    File data(dataFileFor(target / c.chosen), File::Mode::Read);
    Bytes stored(edited.record.size());
    data.readAt(patched.fpos, stored.data(), stored.size());
    EXPECT_EQ(stored, edited.record) << "the record in the patched dictionary";
    EXPECT_EQ(readJournal(dataFileFor(target / c.chosen)).edits.size(), 1u);

    RecordedLog undoLog;
    EXPECT_TRUE(undoMod(mod, searchFolderOf(mod), undoLog).allUndone()) << testing::PrintToString(undoLog.lines);
    const Files undone = gameFiles(target);
    EXPECT_TRUE(undone == pristine) << "the undo left other bytes or lengths than the game had";
    for (const auto& [name, bytes] : pristine)
        EXPECT_EQ(undone.at(name).size(), bytes.size()) << name;
}

const ResizeCase resizeCases[] = {
    {"loose dictionary grows",
     "txd/hud.txd",
     {"hud.txd", "radar_centre", TextureKind::Dxt1, 64, 64, 7},
     std::nullopt,
     "Resized radar_centre of hud.txd: 32x32 32bit -> 64x64 DXT1, 7 levels"},
    {"loose dictionary shrinks",
     "txd/LOADSC0.TXD",
     {"LOADSC0.TXD", "loadsc0", TextureKind::Dxt1, 64, 32, 1},
     std::nullopt,
     "Resized loadsc0 of LOADSC0.TXD: 256x128 32bit -> 64x32 DXT1"},
    {"first entry moves",
     "models/gta3.dir",
     {"first.txd", "one", TextureKind::Dxt5, 128, 128, 8},
     Placement::AtEnd,
     "Resized one of first.txd: 32x32 32bit -> 128x128 DXT5, 8 levels",
     true},
    {"first entry fits",
     "models/gta3.dir",
     {"first.txd", "one", TextureKind::Bgra8888, 36, 36, 1},
     Placement::InPlace,
     "Resized one of first.txd: 32x32 32bit -> 36x36 32bit",
     true},
    {"middle entry fits",
     "models/gta3.dir",
     {"middle.txd", "two", TextureKind::Dxt1, 32, 32, 6},
     Placement::InPlace,
     "Resized two of middle.txd: 32x32 32bit -> 32x32 DXT1, 6 levels",
     true},
    {"middle entry moves",
     "models/gta3.dir",
     {"middle.txd", "two", TextureKind::Bgra8888, 64, 64, 7},
     Placement::AtEnd,
     "Resized two of middle.txd: 32x32 32bit -> 64x64 32bit, 7 levels",
     true},
    {"last entry fits",
     "models/gta3.dir",
     {"last.txd", "three", TextureKind::Dxt5, 16, 16, 1},
     Placement::InPlace,
     "Resized three of last.txd: 32x32 32bit -> 16x16 DXT5",
     true},
    {"last entry moves",
     "models/gta3.dir",
     {"last.txd", "three", TextureKind::Dxt1, 256, 256, 9},
     Placement::AtEnd,
     "Resized three of last.txd: 32x32 32bit -> 256x256 DXT1, 9 levels",
     true},
    {"archive entry of the same length in another kind",
     "models/gta3.dir",
     {"generic.txd", "road", TextureKind::Dxt5, 128, 128, 1},
     Placement::InPlace,
     "Resized road of generic.txd: 64x64 32bit -> 128x128 DXT5"},
    {"San Andreas archive entry moves",
     "sa/models/gta3.img",
     {"generic.txd", "road", TextureKind::Dxt1, 256, 256, 9},
     Placement::AtEnd,
     "Resized road of generic.txd: 64x64 32bit -> 256x256 DXT1, 9 levels"},
};

INSTANTIATE_TEST_SUITE_P(Targets, ResizedMods, ::testing::ValuesIn(resizeCases), testing_support::NameFromWhat());

// What a texture is may not change, whatever its size: a record of another
// name or platform, or one that is damaged, is skipped with the reason, and
// nothing is written.
struct RefusalCase {
    const char* what;
    std::function<Bytes(const ModItem& road)> bytes;
    std::string line; // the last line of the log begins so
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class RefusedResizes : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedResizes, AreSkippedWithTheirReasonAndWriteNothing)
{
    const fs::path game = freshGame("game");
    const Files pristine = gameFiles(game);
    const fs::path mod = game / "refused.GTA3_Mod";
    writeMod(mod, {itemFor(1, spotOf(game, "generic.txd", "road"))}, GetParam().bytes);
    const Applied run = apply(mod, true);
    EXPECT_FALSE(run.outcome.allWritten());
    ASSERT_EQ(run.lines.size(), 4u) << testing::PrintToString(run.lines);
    EXPECT_EQ(Lines(run.lines.begin(), run.lines.begin() + 3),
              (Lines{"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures"}));
    EXPECT_TRUE(run.lines.back().starts_with(GetParam().line)) << run.lines.back();
    EXPECT_TRUE(gameFiles(game) == pristine);
    EXPECT_FALSE(anyJournal(game));
}

// A record made for another texture, to the end of its last level.
Bytes kindRecordBytes(const std::string& name, const sample::RecordShape& shape)
{
    Bytes record = sample::kindRecord(name, 128, 128, shape, 5);
    record.resize(size_t(describeTextureRecord(std::span<const uint8_t>(record), 0, int64_t(record.size())).sizeBytes()));
    return record;
}

const RefusalCase refusalCases[] = {
    {"another platform",
     [](const ModItem&) { return kindRecordBytes("road", {RasterLayout::Dxt1, 8, 9}); },
     "--> Skipping: road: its record is of platform 9, the target of platform 8"},
    {"another name",
     [](const ModItem&) { return kindRecordBytes("avenue", {RasterLayout::Dxt1, 8}); },
     "--> Skipping: road: its record is named avenue, the target's road"},
    {"a damaged record",
     [](const ModItem& road) {
         Bytes bytes = modBytesLike(road, TextureKind::Dxt1, 128, 128, 8);
         bytes.resize(bytes.size() - 100);
         return bytes;
     },
     "--> Skipping: road: its record is damaged ("},
};

INSTANTIATE_TEST_SUITE_P(Records, RefusedResizes, ::testing::ValuesIn(refusalCases),
                         testing_support::NameFromWhat());

// One texture given twice with other bytes: only the first stands, resized
// or not, and the same bytes again are welcome.
TEST(ResizedMods, ATextureResizedTwiceOtherwiseKeepsTheFirst)
{
    const fs::path game = freshGame("game");
    const ModItem road = itemFor(1, spotOf(game, "generic.txd", "road"));
    const Bytes first = modBytesLike(road, TextureKind::Dxt1, 128, 128, 8);
    const Bytes second = modBytesLike(road, TextureKind::Dxt5, 64, 64, 1);
    std::vector<ModItem> items = {road, road, road};
    for (size_t k = 0; k < items.size(); ++k)
        items[k].Pos = int32_t(k) + 1;
    const fs::path mod = game / "twice.GTA3_Mod";
    writeMod(mod, items, [&](const ModItem& item) { return item.Pos == 2 ? second : first; });

    const Applied run = apply(mod, true);
    EXPECT_EQ(run.lines,
              (Lines{"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
                     "Check OK, Injecting generic.txd/road  - OK!",
                     "Resized road of generic.txd: 64x64 32bit -> 128x128 DXT1, 8 levels",
                     "--> Skipping: generic.txd/road: the mod names this texture twice, with other bytes the second time",
                     "Check OK, Injecting generic.txd/road  - OK!"}));
    const Listed now = listed(game / "models" / "gta3.dir", "generic.txd", "road");
    EXPECT_EQ(now.sizeBytes, int64_t(first.size()));
    File data(game / "models" / "gta3.img", File::Mode::Read);
    Bytes stored(first.size());
    data.readAt(now.fpos, stored.data(), stored.size());
    EXPECT_EQ(stored, first);
}

// A run of textures of both sorts: two resized ones of a dictionary (which
// is written anew once, in its sectors), same-size ones of it before,
// between and after them, one of another dictionary of the same archive,
// one of a loose dictionary. One edit per data file, which the mod's undo takes back whole.
TEST(ResizedMods, MixedWithSameSizeTexturesMakeOneEditPerDataFile)
{
    const fs::path source = freshGame("source");
    const fs::path target = freshGame("target");
    const Files pristine = gameFiles(target);
    const std::vector<std::pair<std::string, std::string>> repainted = {
        {"generic.txd", "wall_brick"}, {"generic.txd", "sky"}, {"vehicles.txd", "car_body"}, {"hud.txd", "crosshair"}};
    uint8_t salt = 1;
    for (const auto& [dictionary, texture] : repainted)
        repaint(spotOf(source, dictionary, texture), salt++);
    growTexture(source / "models" / "gta3.dir", {"generic.txd", "road", TextureKind::Dxt1, 128, 128, 8});
    growTexture(source / "models" / "gta3.dir", {"generic.txd", "glass", TextureKind::Dxt1, 64, 64, 1});

    std::vector<ModItem> items;
    for (const auto& [dictionary, texture] :
         std::vector<std::pair<std::string, std::string>>{{"generic.txd", "wall_brick"},
                                                          {"generic.txd", "road"},
                                                          {"generic.txd", "sky"},
                                                          {"generic.txd", "glass"},
                                                          {"vehicles.txd", "car_body"},
                                                          {"hud.txd", "crosshair"}})
        items.push_back(itemFor(int32_t(items.size()) + 1, spotOf(source, dictionary, texture)));
    const fs::path mod = target / "mixed.GTA3_Mod";
    writeMod(mod, items, readItemBytes); // the edited game's own bytes

    const Applied run = apply(mod, true);
    EXPECT_EQ(run.lines, (Lines{"Let's start modding :)",
                                "Indexing models/gta3.dir",
                                "Parsed 10 textures",
                                "Check OK, Injecting generic.txd/wall_brick  - OK!",
                                "Check OK, Injecting generic.txd/road  - OK!",
                                "Resized road of generic.txd: 64x64 32bit -> 128x128 DXT1, 8 levels",
                                "Check OK, Injecting generic.txd/sky  - OK!",
                                "Check OK, Injecting generic.txd/glass  - OK!",
                                "Resized glass of generic.txd: 128x128 32bit -> 64x64 DXT1",
                                "Check OK, Injecting vehicles.txd/car_body  - OK!",
                                "Indexing txd/hud.txd",
                                "Parsed 2 textures",
                                "Check OK, Injecting hud.txd/crosshair  - OK!"}));
    EXPECT_TRUE(run.outcome.allWritten());
    EXPECT_TRUE(gameFiles(target) == gameFiles(source)) << "the patched game differs from the edited one";
    EXPECT_EQ(readJournal(target / "models" / "gta3.img").edits.size(), 1u);
    EXPECT_EQ(readJournal(target / "txd" / "hud.txd").edits.size(), 1u);

    // Applied again, every texture is in place: nothing is written.
    const Files applied = gameFiles(target);
    EXPECT_TRUE(apply(mod, true).outcome.allWritten());
    EXPECT_TRUE(gameFiles(target) == applied);
    EXPECT_EQ(readJournal(target / "models" / "gta3.img").edits.size(), 1u);

    RecordedLog undoLog;
    const UndoOutcome undone = undoMod(mod, searchFolderOf(mod), undoLog);
    EXPECT_TRUE(undone.allUndone()) << testing::PrintToString(undoLog.lines);
    EXPECT_EQ(undone.targets, 2);
    EXPECT_TRUE(gameFiles(target) == pristine) << "the undo left other bytes or lengths than the game had";
}

} // namespace
} // namespace tr
