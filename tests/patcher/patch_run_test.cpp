// The patch run end to end on generated games: a mod made by the package
// writer of "Create Mod" restores the files it was made from byte for byte
// and applies a second time without a change, saying so per texture; every line of the log comes
// out word for word; the edge cases of target location, indexing and the
// checks are one table; the progress bar moves as the window's does.
#include "patcher_fixture.h"
#include "case_names.h"

#include "container/container_errors.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/edit_journal.h"
#include "patcher/patch_list.h"
#include "patcher/patch_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <unistd.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Lines = std::vector<std::string>;

// What one run leaves to look at: the outcome, the log lines and the progress bar's calls. The
// last two are kept apart, so a test can compare one without the other.
struct Applied {
    PatchOutcome outcome;
    Lines lines;
    std::vector<std::string> progress;
};

// Runs the mod with a new Patcher and a new log, so nothing carries over when a test applies the
// same mod twice. The search folder is where the run looks for the files the mod names.
Applied apply(const fs::path& mod, const fs::path& searchFolder)
{
    Patcher patcher;
    RecordedLog log;
    Applied a;
    a.outcome = patcher.applyMod(mod, searchFolder, log);
    a.lines = log.lines;
    a.progress = log.progress;
    // Checked here, after the run, so every test that goes through this helper also proves that no
    // target file stays open, including the runs that end in an error or skip all their items.
    EXPECT_FALSE(patcher.targetOpen());
    return a;
}

// Takes the search folder from the mod's own place, which is why the tests put their mods inside
// the game folder they want patched.
Applied apply(const fs::path& mod) { return apply(mod, searchFolderOf(mod)); }

// The game's own files: without the mods, and without the undo journals a
// run leaves beside the files it writes (each run adds its edit there).
std::map<std::string, std::vector<uint8_t>> gameFiles(const fs::path& game)
{
    auto files = snapshot(game);
    // A journal records the edits made to one game, so it would differ between two games whose own
    // files are equal. The suffixes are matched with their exact letter case.
    std::erase_if(files, [](const auto& f) { return f.first.ends_with(".GTA3_Mod") || f.first.ends_with(".undo"); });
    return files;
}

// ---------------------------------------------------------------------------
// The whole road: textures changed in one game, packed, applied to another.

TEST(PatchRun, RestoresTheFilesTheModWasMadeFromAndAppliesTwiceAlike)
{
    const fs::path source = freshGame("source");
    const fs::path target = freshGame("target");
    std::vector<ModItem> items;
    // A new salt for each texture gives each repaint its own value. A mod entry written to the
    // wrong texture then shows up in the comparison of the files.
    uint8_t salt = 1;
    // Textures that are not recognised are neither repainted nor packed. They stay equal in both
    // games and do not disturb the comparison at the end. The position is taken before the push,
    // so items count from 1 without gaps.
    for (const TextureSpot& spot : texturesOfGame(source)) {
        if (!spot.texture.recognised())
            continue;
        repaint(spot, salt++);
        items.push_back(itemFor(int32_t(items.size()) + 1, spot));
    }
    // Without this check the later comparison would pass even if no repaint had changed anything
    // and the run had written nothing.
    ASSERT_NE(gameFiles(source), gameFiles(target));
    // The mod lies in the target game but its bytes are read from the source game. That read
    // happens in writeMod, so every repaint has to be done by then.
    const fs::path mod = target / "hd.GTA3_Mod";
    writeMod(mod, items, readItemBytes);

    // For gta3.dir 13 textures are parsed but only 12 are injected: the count covers the whole of
    // each dictionary the mod names, one of whose textures is not in the mod.
    const Lines expected = {
        "Let's start modding :)",
        "Indexing txd/fonts.txd",
        "Parsed 1 texture",
        "Check OK, Injecting fonts.txd/font1  - OK!",
        "Indexing models/gta3.dir",
        "Parsed 13 textures",
        "Check OK, Injecting generic.txd/wall_brick  - OK!",
        "Check OK, Injecting generic.txd/road  - OK!",
        "Check OK, Injecting generic.txd/sky  - OK!",
        "Check OK, Injecting generic.txd/texture_name_with_32_characters1  - OK!",
        "Check OK, Injecting generic.txd/glass  - OK!",
        "Check OK, Injecting vehicles.txd/car_body  - OK!",
        "Check OK, Injecting vehicles.txd/car_window  - OK!",
        "Check OK, Injecting vehicles.txd/plate  - OK!",
        "Check OK, Injecting vehicles.txd/wheel  - OK!",
        "Check OK, Injecting long_dictionary_name.txd/sign  - OK!",
        "Check OK, Injecting long_dictionary_name.txd/poster  - OK!",
        "Check OK, Injecting radar00.txd/radar00  - OK!",
        "Indexing txd/hud.txd",
        "Parsed 2 textures",
        "Check OK, Injecting hud.txd/radar_centre  - OK!",
        "Check OK, Injecting hud.txd/crosshair  - OK!",
        "Indexing txd/loadsc0.txd",
        "Parsed 1 texture",
        "Check OK, Injecting loadsc0.txd/loadsc0  - OK!",
    };
    const Applied first = apply(mod);
    EXPECT_EQ(first.lines, expected);
    EXPECT_TRUE(first.outcome.allWritten());
    EXPECT_EQ(first.outcome.items, int(items.size()));
    EXPECT_TRUE(gameFiles(target) == gameFiles(source)) << "the game files differ from the mod's source";

    // Taken after the first run, so that the second is measured against what the first left rather
    // than against the source game.
    const auto afterFirst = gameFiles(target);
    const Applied second = apply(mod);
    // The same lines, but every texture says it holds the mod's bytes
    // already instead of announcing a write; the run still counts them.
    Lines inPlace = expected;
    // Turns each write line into its in-place form. For "Check OK, Injecting generic.txd/road  -
    // OK!" the prefix is 20 characters and the ending "  - OK!" is 7, so of 43 characters the
    // middle 16, "generic.txd/road", are kept. Lines without the prefix stay as they are.
    for (std::string& line : inPlace)
        if (const std::string injecting = "Check OK, Injecting "; line.starts_with(injecting))
            line = "Check OK, " + line.substr(injecting.size(), line.size() - injecting.size() - 7) +
                   " already in place";
    EXPECT_EQ(second.lines, inPlace);
    EXPECT_TRUE(second.outcome.allWritten());
    // A texture found in place moves the bar just as a written one does, so the two runs cannot be
    // told apart by their progress.
    EXPECT_EQ(second.progress, first.progress);
    EXPECT_TRUE(gameFiles(target) == afterFirst) << "the second application changed a file";
    // The second run, which found every texture in place, wrote nothing and
    // is no step of the archive's undo history.
    const JournalContents history = readJournal(target / "models" / "gta3.img");
    // Stops the test here if the count is wrong, as the next line reads the first edit. One run
    // makes one edit per archive, however many textures it writes there: the 12 injected into
    // gta3.dir are 12 ranges of that edit.
    ASSERT_EQ(history.edits.size(), 1u);
    EXPECT_EQ(history.edits[0].ranges.size(), 12u);
}

// ---------------------------------------------------------------------------
// Every line of the log, one case per line or group of lines.

// A game and the mod a case applies; make() may change either before the run.
struct Scene {
    fs::path game;
    // May name a file that does not exist, which is how the case of a missing mod is made.
    fs::path mod;
};

// Looks the texture up in the game as it is at the time of the call. A case that removes or
// renames game files has to build its items before it does so.
ModItem itemOf(const fs::path& game, int32_t pos, const std::string& dictionary, const std::string& texture)
{
    return itemFor(pos, spotOf(game, dictionary, texture));
}

// A mod whose file list Create Mod would never write (miscounted, cut
// short), put together entry by entry.
void writeRawMod(const fs::path& mod, const std::vector<uint8_t>& fileList,
                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    // Entries are appended to whatever the file already holds, so a mod left under this name would
    // keep its old file list in front of the new one.
    fs::remove(mod);
    ArchiveComponent compress;
    MemoryStream list(fileList);
    compress.AppendStreamEntry(mod, list, FileListEntry, methodLH5);
    // The entries need not agree with the list: a case may leave one out, or put other bytes
    // behind a name, to see how the run takes it.
    for (const auto& [name, bytes] : entries) {
        MemoryStream s(bytes);
        compress.AppendStreamEntry(mod, s, name, methodLH5);
    }
}

// Finds where an entry lies in the mod, so that a case can change bytes of its header or its data.
// The file is opened for reading and closed again on return, before the caller opens it for
// writing.
ArchiveComponent::ListedEntry listedEntry(const fs::path& mod, const std::string& name)
{
    File file(mod, File::Mode::Read);
    FileStream in(file);
    ArchiveComponent compress;
    for (const ArchiveComponent::ListedEntry& e : compress.listEntries(in))
        if (e.name == name)
            return e;
    // Marks the test as failed but goes on, as the function has to return a value. The caller then
    // works with an empty entry.
    ADD_FAILURE() << "no entry " << name;
    return {};
}

std::vector<uint8_t> recordBytes(const fs::path& game, const std::string& dictionary, const std::string& texture)
{
    // Position 0 is only a filler: the item is used to read the record out of the game and is not
    // packed into a mod.
    return readItemBytes(itemOf(game, 0, dictionary, texture));
}

// One row of the table below. The text in what gives the test its name, make prepares the game and
// the mod, and expected is the whole log, where "{mod}" stands for the mod's path.
struct MessageCase {
    const char* what;
    std::function<Scene(const fs::path& game)> make;
    Lines expected;
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, ComeOutWordForWord)
{
    const fs::path game = freshGame("game");
    const Scene scene = GetParam().make(game);
    // A copy, since the mod's path is known only after make has run and the table's rows are
    // constant. At most one "{mod}" is replaced in each line; 5 is the length of that mark.
    Lines expected = GetParam().expected;
    for (std::string& line : expected)
        if (const size_t at = line.find("{mod}"); at != std::string::npos)
            line.replace(at, 5, scene.mod.string());
    EXPECT_EQ(apply(scene.mod).lines, expected);
}

// Packs the items with the bytes writeMod gives when it gets no function of its own. They differ
// from the game's, so a run over them logs "Injecting" and not "already in place".
Scene modOf(const fs::path& game, const std::vector<ModItem>& items)
{
    const Scene scene{game, game / "test.GTA3_Mod"};
    writeMod(scene.mod, items);
    return scene;
}

// A mod of one record whose file list announces count records.
Scene miscounted(const fs::path& game, int32_t count)
{
    const ModItem road = itemOf(game, 1, "generic.txd", "road");
    std::vector<uint8_t> list = encodeFileList({modRecordFor(road)});
    // Overwrites the count in the list's first four bytes and leaves the one record of 168 bytes
    // alone. The cast keeps the bits, so -1 is stored as 0xffffffff and comes back as -1 in the
    // message.
    putU32(list.data(), uint32_t(count));
    writeRawMod(game / "miscounted.GTA3_Mod", list, {{"pos1", readItemBytes(road)}});
    return Scene{game, game / "miscounted.GTA3_Mod"};
}

// The cases go from a mod that cannot be opened, through file lists that contradict themselves, to
// targets and items that fail one by one. Errors of the first two kinds come before "Let's start
// modding :)", so their logs hold nothing about any target.
const MessageCase messageCases[] = {
    {"mod file missing",
     [](const fs::path& game) { return Scene{game, game / "none.GTA3_Mod"}; },
     {"Error opening mod-file", "Cannot open file {mod}"}},
    {"not a container",
     [](const fs::path& game) {
         writeWholeFile(game / "bad.GTA3_Mod", std::vector<uint8_t>(64, 'x'));
         return Scene{game, game / "bad.GTA3_Mod"};
     },
     {"Error opening mod-file", "Can't recognize compressed file header"}},
    {"no file list",
     [](const fs::path& game) {
         ArchiveComponent compress;
         MemoryStream bytes(std::vector<uint8_t>(10, 1));
         compress.AppendStreamEntry(game / "nolist.GTA3_Mod", bytes, "pos1", methodLH5);
         return Scene{game, game / "nolist.GTA3_Mod"};
     },
     {"Error opening mod-file", "The mod holds no file list"}},
    {"file list cut before its count",
     [](const fs::path& game) {
         // Two bytes, where the count alone takes four.
         writeRawMod(game / "cut.GTA3_Mod", {3, 0}, {});
         return Scene{game, game / "cut.GTA3_Mod"};
     },
     {"Error opening mod-file", "The file list ends before its record count"}},
    {"empty file list",
     [](const fs::path& game) { return modOf(game, {}); },
     {"Let's start modding :)"}},
    {"file list shorter than its count",
     [](const fs::path& game) {
         const ModItem road = itemOf(game, 1, "generic.txd", "road");
         const ModItem sky = itemOf(game, 2, "generic.txd", "sky");
         std::vector<uint8_t> list = encodeFileList({modRecordFor(road), modRecordFor(sky), modRecordFor(sky)});
         // Three records take 4 + 3 * 168 = 508 bytes. Cutting 100 leaves 408, of which 404 lie
         // behind the count, the number the message gives.
         list.resize(list.size() - 100); // the third record is cut
         // The first two records are whole and have their entries, yet nothing is patched: a list
         // that does not add up is refused as a whole.
         writeRawMod(game / "short.GTA3_Mod", list, {{"pos1", readItemBytes(road)}, {"pos2", readItemBytes(sky)}});
         return Scene{game, game / "short.GTA3_Mod"};
     },
     {"Error opening mod-file",
      "The file list announces 3 records but holds 404 bytes of records behind its count (168 bytes each)"}},
    // A count that is not the records behind it: nothing is patched.
    {"file list count 0 with a record behind it",
     [](const fs::path& game) { return miscounted(game, 0); },
     {"Error opening mod-file",
      "The file list announces 0 records but holds 168 bytes of records behind its count (168 bytes each)"}},
    {"file list count -1",
     [](const fs::path& game) { return miscounted(game, -1); },
     {"Error opening mod-file",
      "The file list announces -1 records but holds 168 bytes of records behind its count (168 bytes each)"}},
    {"file list count -2^31",
     [](const fs::path& game) { return miscounted(game, INT32_MIN); },
     {"Error opening mod-file", "The file list announces -2147483648 records but holds 168 bytes of records "
                                "behind its count (168 bytes each)"}},
    {"file list count below its records",
     [](const fs::path& game) {
         const ModItem road = itemOf(game, 1, "generic.txd", "road");
         // Two records behind a count of 1: 2 * 168 = 336 bytes where 168 would fit.
         std::vector<uint8_t> list = encodeFileList({modRecordFor(road), modRecordFor(road)});
         putU32(list.data(), 1);
         writeRawMod(game / "more.GTA3_Mod", list, {{"pos1", readItemBytes(road)}});
         return Scene{game, game / "more.GTA3_Mod"};
     },
     {"Error opening mod-file",
      "The file list announces 1 records but holds 336 bytes of records behind its count (168 bytes each)"}},
    {"target missing, later items of it skipped",
     [](const fs::path& game) {
         // No GTA4.dir exists in the game. The first item is used up by the "Cannot find" line and
         // only the second gets a "Skipping" line, with its names in lower case. The one-byte
         // entries do not matter, as the run never gets as far as comparing sizes.
         const ModFileRecord a{"GTA4.dir", "generic.txd", "road", "pos1", 32};
         const ModFileRecord b{"GTA4.dir", "Vehicles.TXD", "Wheel", "pos2", 8};
         writeRawMod(game / "gta4.GTA3_Mod", encodeFileList({a, b}), {{"pos1", {1}}, {"pos2", {2}}});
         return Scene{game, game / "gta4.GTA3_Mod"};
     },
     {"Let's start modding :)", "Cannot find gta4.dir", "--> Skipping vehicles.txd/wheel"}},
    {"data file missing beside the directory",
     [](const fs::path& game) {
         // Built first, because packing the items reads the texture bytes from gta3.img, which the
         // next step removes.
         const Scene scene = modOf(game, {itemOf(game, 1, "generic.txd", "road"), itemOf(game, 2, "generic.txd", "sky")});
         fs::remove(game / "models" / "gta3.img");
         // The renames show that the target is found whatever the letter case on disk. The
         // "Indexing" line gives the path in lower case, the error line gives it as it is on disk.
         fs::rename(game / "models", game / "Models");
         fs::rename(game / "Models" / "gta3.dir", game / "Models" / "GTA3.DIR");
         return scene;
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Error parsing Models/GTA3.DIR",
      "--> Skipping generic.txd/sky"}},
    {"texture not in the target",
     [](const fs::path& game) {
         // The name is changed only after the lookup, so the entry still holds road's real bytes
         // and nothing but the name in the file list fails to match.
         ModItem a = itemOf(game, 1, "generic.txd", "road");
         a.ImageName = "NoSuch";
         return modOf(game, {a});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "--> Skipping:  not found : generic.txd/NoSuch"}},
    {"control bytes of a name are logged escaped",
     [](const fs::path& game) {
         ModItem a = itemOf(game, 1, "generic.txd", "road");
         a.ImageName = "No\tSuch\x01";
         return modOf(game, {a});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "--> Skipping:  not found : generic.txd/No\\tSuch\\x01"}},
    {"a dictionary without textures",
     [](const fs::path& game) {
         // The target is a loose dictionary here, not an archive, so the record names the same
         // file as target and as dictionary. Parsing it succeeds with 0 textures, and the item
         // then fails as not found instead of as a parse error.
         writeWholeFile(game / "txd" / "Empty.txd", sample::dictionary({}));
         const ModFileRecord a{"Empty.txd", "Empty.txd", "crosshair", "pos1", 8};
         writeRawMod(game / "empty.GTA3_Mod", encodeFileList({a}), {{"pos1", recordBytes(game, "hud.txd", "crosshair")}});
         return Scene{game, game / "empty.GTA3_Mod"};
     },
     {"Let's start modding :)", "Indexing txd/empty.txd", "Parsed 0 textures",
      "--> Skipping:  not found : Empty.txd/crosshair"}},
    {"name in the target changed by an earlier item",
     [](const fs::path& game) {
         const ModItem road = itemOf(game, 1, "generic.txd", "road");
         ModItem again = road;
         again.Pos = 2;
         std::vector<uint8_t> renamed = readItemBytes(road);
         // Writes five letters over "road" and the byte behind it, so the record now reads ROADX
         // while the file list still says road.
         std::memcpy(&renamed[TextureHeader::NameOffset], "ROADX", 5);
         const Scene scene{game, game / "rename.GTA3_Mod"};
         // The first item carries the renamed record, the second a changed record under the right
         // name. Refusing the first must not keep the second from being written.
         writeMod(scene.mod, {road, again}, [&](const ModItem& item) {
             return item.Pos == 1 ? renamed : changedItemBytes(road);
         });
         return scene;
     },
     // A mod's record that renames its texture is refused; the other goes on.
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "--> Skipping: road: its record is named ROADX, the target's road", "Check OK, Injecting generic.txd/road  - OK!"}},
    {"damaged mod entry",
     [](const fs::path& game) {
         ModItem a = itemOf(game, 1, "generic.txd", "road");
         // Spelled unlike the game's "road" to show that the message about the damage quotes the
         // name as the mod has it.
         a.ImageName = "Road";
         Scene scene = modOf(game, {a});
         const ArchiveComponent::ListedEntry e = listedEntry(scene.mod, "pos1");
         File f(scene.mod, File::Mode::ReadWrite);
         // The byte lies in the entry's packed data. XOR with 0x55 is sure to change it, whatever
         // it was. The expected text names the decode table, so another offset could bring out
         // another message. The second seek is needed because reading moved the position on.
         f.seek(e.dataStart + 40);
         const uint8_t b = f.readU8();
         f.seek(e.dataStart + 40);
         const uint8_t flipped = uint8_t(b ^ 0x55);
         f.write(&flipped, 1);
         return scene;
     },
     // Checked whole before the first item: nothing is written.
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures", "Error opening mod-file",
      "Entry pos1 of the mod (generic.txd/Road) is damaged (Bad decode table in archive!). Nothing was written."}},
    {"file list that expands far past its claim",
     [](const fs::path& game) {
         const fs::path mod = game / "bomb.GTA3_Mod";
         ArchiveComponent compress;
         // Four MiB of zeros, which run-length coding packs into very little. The claims changed
         // below make it look like a list with one record: 4 + 168 = 172 bytes.
         MemoryStream list(std::vector<uint8_t>(4 << 20, 0)); // runs: a few bytes packed
         compress.AppendStreamEntry(mod, list, FileListEntry, methodRLE);
         const ArchiveComponent::ListedEntry e = listedEntry(mod, FileListEntry);
         File f(mod, File::Mode::ReadWrite);
         f.seek(8); // TotalUncompressedSize
         f.writeU32(172);
         // Walks back from the data over the entry's name and its header to the header's start;
         // the size field lies 8 bytes into it. Only numbers of fixed width are changed, so the
         // position found before stays right.
         f.seek(e.dataStart - int64_t(e.name.size()) - EntryHeader::Size + 8); // its UncompressedSize
         f.writeU32(172);
         return Scene{game, mod};
     },
     {"Error opening mod-file", "The file list is damaged: Bad checksum during expansion -- data may be invalid"}},
    {"mod bytes of another length, and an entry that is missing",
     [](const fs::path& game) {
         const ModItem road = itemOf(game, 1, "generic.txd", "road"); // 32 bits, 64 x 64
         ModItem sky = itemOf(game, 2, "generic.txd", "sky");         // 16 bits, 64 x 32
         ModItem missing = itemOf(game, 3, "generic.txd", "glass");
         std::vector<uint8_t> list = encodeFileList({modRecordFor(road), modRecordFor(missing)});
         // pos1 is listed as road but holds sky's bytes, and pos3, the entry for glass, is not
         // there at all. Road needs 64 * 64 * 4 = 16384 bytes of pixels and 116 more, 16500; sky
         // has 64 * 32 * 2 = 4096 and 116, 4212. An absent entry counts as 0 bytes.
         writeRawMod(game / "sizes.GTA3_Mod", list, {{"pos1", readItemBytes(sky)}});
         return Scene{game, game / "sizes.GTA3_Mod"};
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "--> Skipping: Sizes do not match: 16500/4212", "--> Skipping: Sizes do not match: 65652/0"}},
};

// The test names come from each row's what, and googletest needs them to be unique within the
// suite, so no two rows may share that text.
INSTANTIATE_TEST_SUITE_P(Lines, Messages, ::testing::ValuesIn(messageCases),
                         testing_support::NameFromWhat());

// ---------------------------------------------------------------------------
// Edge cases of finding, indexing and checking, with what they leave in the
// files.

using Bytes = std::vector<uint8_t>;

// A record's bytes as a mod carries them: without the closing chunk header.
Bytes modBytesOf(const Bytes& record) { return Bytes(record.begin(), record.end() - ChunkHeaderSize); }

// Pixels that follow from the seed alone. Two seeds differ by the same amount at every byte, so
// pictures of one size made with different seeds 1 to 6 have no byte in common at the same place.
Bytes pixels32(int w, int h, uint8_t seed)
{
    Bytes px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(seed + i * 3);
    return px;
}

// Replaces the game's archive by one of the given entries.
void replaceArchive(const fs::path& game, const std::vector<sample::ArchiveEntry>& entries)
{
    sample::writeArchive(game / "models" / "gta3.dir", entries);
}

// A file list of records for the archive, and the entries holding bytes.
Scene rawMod(const fs::path& game, const std::vector<std::pair<ModFileRecord, Bytes>>& items)
{
    // Unlike modOf it takes the records and bytes as given and reads nothing from the game. A case
    // can so name things the game does not have, or spell them in another letter case. Each entry
    // is stored under its record's ArcName, which keeps list and entries matched.
    std::vector<ModFileRecord> records;
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const auto& [record, bytes] : items) {
        records.push_back(record);
        entries.push_back({record.ArcName, bytes});
    }
    const Scene scene{game, game / "edge.GTA3_Mod"};
    writeRawMod(scene.mod, encodeFileList(records), entries);
    return scene;
}

ModFileRecord record(const std::string& imgName, const std::string& txd, const std::string& image, int pos)
{
    return {imgName, txd, image, modArcName(pos), 32};
}

// The bytes of a record in the data file, found by name in a dictionary.
Bytes bytesInGame(const fs::path& game, const std::string& dictionary, const std::string& texture)
{
    return recordBytes(game, dictionary, texture);
}

// Like MessageCase, but a case can also look at the files after the run. There is no "{mod}" mark
// here: the expected lines are compared as they stand.
struct EdgeCase {
    const char* what;
    std::function<Scene(const fs::path& game)> make;
    Lines expected;
    // Called after the run with the game as the run left it. Left empty, the case is judged by its
    // log alone.
    std::function<void(const fs::path& game, const Scene& scene)> check = {};
    // Set for a case that counts on the system refusing a write because of the file's mode.
    bool needsPermissions = false;
};

class EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCases, LogAndFiles)
{
    const EdgeCase& c = GetParam();
    // The superuser may write a file whatever its mode, so the expected "read-only" line would not
    // come.
    if (c.needsPermissions && geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    const fs::path game = freshGame("game");
    const Scene scene = c.make(game);
    EXPECT_EQ(apply(scene.mod).lines, c.expected);
    if (c.check)
        c.check(game, scene);
}

// The three differ in their pixels only. Name, size and length are the same, so the bytes found in
// a dictionary tell which of them was put there, and none is refused for its shape.
const Bytes sameA = sample::colour32Record("same", "", 8, 8, pixels32(8, 8, 1));
const Bytes sameB = sample::colour32Record("same", "", 8, 8, pixels32(8, 8, 2));
const Bytes sameC = sample::colour32Record("same", "", 8, 8, pixels32(8, 8, 3));
const Bytes goodOld = sample::colour32Record("good", "", 8, 8, pixels32(8, 8, 4));
// The dot is part of the texture's name, which makes dictionary and texture joined by a dot
// ambiguous.
const Bytes dotted = sample::colour32Record("b.c", "", 8, 8, pixels32(8, 8, 6));
const Bytes goodNew = sample::colour32Record("good", "", 8, 8, pixels32(8, 8, 5));

// An unrecognised record (two mipmap levels) whose word behind the header
// says `claimed` bytes and which really holds `held` bytes behind it.
Bytes twoLevelRecord(const std::string& name, uint32_t claimed, size_t held, uint8_t fill)
{
    // Four bytes for the size word, then the held bytes, all set to fill before the word is
    // written over the first four. With claimed and held unequal the record contradicts itself.
    Bytes body(4 + held, fill);
    putU32(body.data(), claimed);
    return sample::textureRecord(name, "", 8, 8, 0x00040220, body);
}

const EdgeCase edgeCases[] = {
    {"two items for one texture are both written",
     [](const fs::path& game) {
         ModItem a = itemOf(game, 1, "generic.txd", "road");
         ModItem b = a;
         // The position gives the entry its name, so the two items get entries of their own, with
         // the same bytes. Were the bytes different, the second would be refused, as a later case
         // shows. It is still logged as a write, not as in place.
         b.Pos = 2;
         return modOf(game, {a, b});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "Check OK, Injecting generic.txd/road  - OK!", "Check OK, Injecting generic.txd/road  - OK!"}},
    {"each change of letter case in IMGName indexes the target again",
     [](const fs::path& game) {
         // The third item goes back to the first one's spelling and is indexed again all the same:
         // the name is compared with that of the item before it, not with all names seen so far.
         return rawMod(game, {{record("gta3.dir", "generic.txd", "road", 1), bytesInGame(game, "generic.txd", "road")},
                              {record("GTA3.dir", "generic.txd", "sky", 2), bytesInGame(game, "generic.txd", "sky")},
                              {record("gta3.dir", "generic.txd", "glass", 3), bytesInGame(game, "generic.txd", "glass")}});
     },
     // The bytes are the game's own: each is found in place.
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "Check OK, generic.txd/road already in place", "Indexing models/gta3.dir", "Parsed 6 textures",
      "Check OK, generic.txd/sky already in place", "Indexing models/gta3.dir", "Parsed 6 textures",
      "Check OK, generic.txd/glass already in place"}},
    {"a texture name in two dictionaries: only the named one is written",
     [](const fs::path& game) {
         // The mod writes "B.TXD" and "SAME", while the log gives both names as the game spells
         // them. The same texture name in a.txd makes a lookup by texture name alone show up in
         // the check.
         replaceArchive(game, {{"a.txd", sample::dictionary({sameA})}, {"b.txd", sample::dictionary({sameB})}});
         return rawMod(game, {{record("gta3.dir", "B.TXD", "SAME", 1), modBytesOf(sameC)}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 1 texture",
      "Check OK, Injecting b.txd/same  - OK!"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(bytesInGame(game, "a.txd", "same"), modBytesOf(sameA));
         EXPECT_EQ(bytesInGame(game, "b.txd", "same"), modBytesOf(sameC));
     }},
    {"a key that reaches across the dot finds the texture it always found",
     [](const fs::path& game) {
         // "a.txd.b" + "." + "c" is also "a.txd" + "." + "b.c": only the
         // dictionaries of the mod are indexed, but a.txd is one of them.
         replaceArchive(game, {{"a.txd", sample::dictionary({dotted})}, {"z.txd", sample::dictionary({sameA})}});
         // The lookup finds b.c in a.txd, and the comparison of names that follows turns it down.
         // One texture is parsed and not two, as z.txd is not among the dictionaries the mod
         // names.
         return rawMod(game, {{record("gta3.dir", "a.txd.b", "c", 1), modBytesOf(dotted)}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 1 texture",
      "--> Skipping : Names do not match: b.c/c"}},
    {"an entry named texbak.txd.old is read as a dictionary",
     [](const fs::path& game) {
         replaceArchive(game, {{"texbak.txd.old", sample::dictionary({goodOld})}});
         return rawMod(game, {{record("gta3.dir", "texbak.txd.old", "good", 1), modBytesOf(goodNew)}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 1 texture",
      "Check OK, Injecting texbak.txd.old/good  - OK!"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(bytesInGame(game, "texbak.txd.old", "good"), modBytesOf(goodNew));
     }},
    {"a damaged dictionary: nothing of its target is written",
     [](const fs::path& game) {
         // b.txd announces 40 textures and holds one. The item for a.txd comes first and is sound
         // in itself, but the whole target is indexed before any write, so it is not written
         // either.
         replaceArchive(game, {{"a.txd", sample::dictionary({goodOld})},
                               {"b.txd", sample::dictionaryWithCount({sameA}, 40)}});
         const Scene scene = rawMod(game, {{record("gta3.dir", "a.txd", "good", 1), modBytesOf(goodNew)},
                                           {record("gta3.dir", "b.txd", "same", 2), modBytesOf(sameC)}});
         // Kept beside the archive before the run, so that the check can compare every byte of it.
         writeWholeFile(game / "before.img", readWholeFile(game / "models" / "gta3.img"));
         return scene;
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Error parsing models/gta3.dir",
      "--> Skipping b.txd/same"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), readWholeFile(game / "before.img"));
     }},
    {"a target record whose sizes do not add up is not written",
     [](const fs::path& game) {
         // Target and mod hold records of the same length, 20 bytes claimed and 20 held, so
         // comparing the lengths cannot stop the write. It is the target's own record that is
         // turned down, after the indexing has counted it.
         replaceArchive(game, {{"mip.txd", sample::dictionary({twoLevelRecord("mip", 20, 20, 1)})}});
         return rawMod(game, {{record("gta3.dir", "mip.txd", "mip", 1), modBytesOf(twoLevelRecord("mip", 20, 20, 7))}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 1 texture", "Error parsing models/gta3.dir"}},
    {"an unrecognised record whose size word reaches past its entry is not written",
     [](const fs::path& game) {
         // The target claims 100000 bytes but holds 20. The 200000 bytes of after.dff behind it
         // give the claim room inside the data file, so a write of that length would run into the
         // next entry and not past the file's end. The mod's record really has the claimed length
         // and matches it.
         replaceArchive(game, {{"mip.txd", sample::dictionary({twoLevelRecord("mip", 100000, 20, 1)})},
                               {"after.dff", Bytes(200000, 9)}});
         writeWholeFile(game / "before.img", readWholeFile(game / "models" / "gta3.img"));
         return rawMod(game, {{record("gta3.dir", "mip.txd", "mip", 1),
                               modBytesOf(twoLevelRecord("mip", 100000, 100000, 7))}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 1 texture", "Error parsing models/gta3.dir"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), readWholeFile(game / "before.img"));
     }},
    {"a mod entry claiming more than its record is refused unexpanded",
     [](const fs::path& game) {
         const Scene scene = modOf(game, {itemOf(game, 1, "generic.txd", "road")});
         const ArchiveComponent::ListedEntry pos1 = listedEntry(scene.mod, "pos1");
         // Still fits a signed 32-bit number, so it reads back as a large size and not as a
         // negative one.
         const int32_t claimed = 2000000000;
         File f(scene.mod, File::Mode::ReadWrite);
         f.seek(8); // TotalUncompressedSize
         const uint32_t total = f.readU32();
         f.seek(8);
         // The archive's total is moved by the same amount as the entry's claim, so the two still
         // agree and the container can be listed. The item is then refused by the claimed number,
         // which the message quotes.
         f.writeU32(total - uint32_t(pos1.header.UncompressedSize) + uint32_t(claimed));
         f.seek(pos1.dataStart - int64_t(pos1.name.size()) - EntryHeader::Size + 8); // its UncompressedSize
         f.writeU32(uint32_t(claimed));
         return scene;
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 6 textures",
      "--> Skipping: Sizes do not match: 16500/2000000000"}},
    {"a target in the mod's own folder comes before models/",
     [](const fs::path& game) {
         // The mod is written to the game folder itself, so these copies lie beside it. Their
         // names are in upper case although the mod asks for gta3.dir, and they are still the ones
         // found.
         fs::copy_file(game / "models" / "gta3.dir", game / "GTA3.DIR");
         fs::copy_file(game / "models" / "gta3.img", game / "GTA3.IMG");
         // Both copies of the data file equal this one before the run, so it serves to show that
         // one stayed as it was and that the other was written.
         writeWholeFile(game / "before.img", readWholeFile(game / "models" / "gta3.img"));
         return rawMod(game, {{record("gta3.dir", "generic.txd", "road", 1),
                               modBytesOf(sample::colour32Record("road", "roadm", 64, 64, pixels32(64, 64, 9)))}});
     },
     {"Let's start modding :)", "Indexing gta3.dir", "Parsed 6 textures", "Check OK, Injecting generic.txd/road  - OK!"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), readWholeFile(game / "before.img"));
         EXPECT_NE(readWholeFile(game / "GTA3.IMG"), readWholeFile(game / "before.img"));
     }},
    // A mod's record is checked as a whole chunk: one the walk of the
    // dictionary would step over differently is refused, the file unchanged.
    {"a mod record of another chunk type is refused",
     [](const fs::path& game) {
         // A second texture stands behind the one the mod names, so the walk through the
         // dictionary has something to lose if the first chunk were stepped over wrongly.
         replaceArchive(game, {{"a.txd", sample::dictionary({goodOld, sameA})}});
         writeWholeFile(game / "before.img", readWholeFile(game / "models" / "gta3.img"));
         // Name, length and pixels stay those of a record that would be accepted; only the chunk
         // type is changed, so nothing else can be the reason for the refusal.
         Bytes bytes = modBytesOf(goodNew);
         putU32(&bytes[TextureHeader::ChunkTypeOffset], 0x16);
         return rawMod(game, {{record("gta3.dir", "a.txd", "good", 1), bytes}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 2 textures",
      "--> Skipping: good: its chunk is of type 0x16, not a texture's (0x15)"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(readWholeFile(game / "models" / "gta3.img"), readWholeFile(game / "before.img"));
     }},
    {"a classic mod record whose chunk size is one too large is refused",
     [](const fs::path& game) {
         replaceArchive(game, {{"a.txd", sample::dictionary({goodOld, sameA})}});
         Bytes bytes = modBytesOf(goodNew);
         // Raises the number in the header from 372 (8 * 8 * 4 = 256 bytes of pixels and 116 more)
         // to 373 without adding a byte. The entry's length still matches the target, so only a
         // look at the chunk size itself finds the difference.
         putU32(&bytes[TextureHeader::ChunkSizeOffset], getU32(&bytes[TextureHeader::ChunkSizeOffset]) + 1);
         return rawMod(game, {{record("gta3.dir", "a.txd", "good", 1), bytes}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 2 textures",
      "--> Skipping: good: its chunk size is 373 bytes, the target's 372"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(bytesInGame(game, "a.txd", "good"), modBytesOf(goodOld));
         // The neighbour behind the refused record is compared as well, as it is what a wrong
         // chunk size would shift.
         EXPECT_EQ(bytesInGame(game, "a.txd", "same"), modBytesOf(sameA));
     }},
    {"a texture named twice with other bytes keeps the first",
     [](const fs::path& game) {
         // "a.txd/good" and "A.txd/GOOD" count as one texture. The second item carries the bytes
         // the game had at first, so if it were written after all, the file would look untouched
         // and the check would notice.
         replaceArchive(game, {{"a.txd", sample::dictionary({goodOld})}});
         return rawMod(game, {{record("gta3.dir", "a.txd", "good", 1), modBytesOf(goodNew)},
                              {record("gta3.dir", "A.txd", "GOOD", 2), modBytesOf(goodOld)}});
     },
     {"Let's start modding :)", "Indexing models/gta3.dir", "Parsed 1 texture",
      "Check OK, Injecting a.txd/good  - OK!",
      "--> Skipping: a.txd/good: the mod names this texture twice, with other bytes the second time"},
     [](const fs::path& game, const Scene&) {
         EXPECT_EQ(bytesInGame(game, "a.txd", "good"), modBytesOf(goodNew));
     }},
    {"a data file that may not be written is said to be read-only",
     [](const fs::path& game) {
         // The mod is packed before the mode is changed. No "Indexing" line is expected: the run
         // finds out that it may not write before it reads the archive, and the first item goes
         // with that message while the second is skipped.
         const Scene scene = modOf(game, {itemOf(game, 1, "generic.txd", "road"), itemOf(game, 2, "generic.txd", "sky")});
         fs::permissions(game / "models" / "gta3.img", fs::perms::owner_read | fs::perms::group_read);
         return scene;
     },
     {"Let's start modding :)", "Cannot write models/gta3.img: it is read-only", "--> Skipping generic.txd/sky"},
     {},
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EdgeCases, ::testing::ValuesIn(edgeCases),
                         testing_support::NameFromWhat());

// ---------------------------------------------------------------------------
// The progress bar: the run's range, the index's range while a target is
// indexed (a dictionary without textures still moves it), the item's row
// after a write or a texture not found, 0 at the end.

TEST(PatchRun, MovesTheProgressBarAsTheWindowShowsIt)
{
    const fs::path game = freshGame("game");
    ModItem road = itemOf(game, 1, "generic.txd", "road");
    ModItem missing = itemOf(game, 2, "generic.txd", "road");
    missing.ImageName = "nosuch";
    ModItem hud = itemOf(game, 3, "hud.txd", "crosshair");
    // Handed over in another order than the run works in, so the positions below also show that
    // the items are sorted by target.
    const Scene scene = modOf(game, {hud, missing, road});
    const Applied a = apply(scene.mod);
    // Sorted: gta3.dir (nosuch, road), hud.txd. Of the archive's nine rows
    // only row 2, generic.txd, is a dictionary the mod names.
    EXPECT_EQ(a.progress, (std::vector<std::string>{"range 3",
                                                    "range 9", "at 2", "at 0",
                                                    "range 3", "at 1", "at 2",
                                                    "range 1", "at 1", "at 0",
                                                    "range 3", "at 3", "at 0"}));
}

} // namespace
} // namespace tr

namespace tr {
namespace {

// A log whose reader stops reading (a full pipe) must not keep the game's
// file locked: every line comes out with the data file free to another
// writer.
class LockProbingLog : public test::RecordedLog {
public:
    explicit LockProbingLog(fs::path dataFile) : dataFile_(std::move(dataFile)) {}
    void logLine(const std::string& line) override
    {
        // The line is recorded first, so the list of lines is complete whatever the probe finds.
        RecordedLog::logLine(line);
        // The probe takes the lock on a thread of its own, as another writer would. It must not
        // wait: the run stands still inside this call and could not release the lock meanwhile.
        // get() returns only after the probe has ended and given its lock back, so the run finds
        // the file free again. An error other than a busy file is passed on from here.
        const bool free = std::async(std::launch::async, [&] {
                              try {
                                  EditLock other(dataFile_, std::chrono::milliseconds(0));
                                  return true;
                              } catch (const FileBusyError&) {
                                  return false;
                              }
                          }).get();
        if (!free)
            underLock.push_back(line);
    }
    // The lines that came out while the data file was locked; the test expects none.
    std::vector<std::string> underLock;

private:
    fs::path dataFile_;
};

TEST(PatchRun, LogsNoLineWhileItHoldsTheGameFile)
{
    const fs::path game = test::freshGame("game");
    const fs::path mod = game / "two.GTA3_Mod";
    test::writeMod(mod, {itemOf(game, 1, "generic.txd", "road"), itemOf(game, 2, "generic.txd", "sky")});
    // Calls the patcher directly, as apply() brings its own plain log and could not use the
    // probing one.
    Patcher patcher;
    LockProbingLog log(game / "models" / "gta3.img");
    EXPECT_TRUE(patcher.applyMod(mod, searchFolderOf(mod), log).allWritten());
    // The opening line, two for the indexing and one for each texture. This makes sure the probe
    // was asked at the lines around the writes, as an empty list below would also come from a run
    // that logged nothing.
    EXPECT_EQ(log.lines.size(), 5u);
    // Compared with an empty list instead of asking whether it is empty, so that a failure prints
    // the lines concerned.
    EXPECT_EQ(log.underLock, std::vector<std::string>{});
}

} // namespace
} // namespace tr
