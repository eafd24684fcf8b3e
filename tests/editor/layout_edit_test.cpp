// Edits that change a dictionary's layout, through the headless commands:
// imports with a new size, kind or level count, textures added, removed and
// renamed, archives compacted. Loose dictionaries and both archive versions,
// entries that move (the first, one in the middle, the last); every other
// record and entry kept byte for byte; refusals that write nothing; undo
// exact for both files; and a growing import killed at random moments.
#include "editor/editor_fixture.h"
#include "editor/core/reshaped_import.h"
#include "editor/core/texture_import.h"
#include "formats/archive_directory.h"
#include "formats/dictionary_rebuild.h"
#include "formats/texture_lookup.h"
#include "journal/edit_journal.h"
#include "pixels/import/level_encoders.h"
#include "pixels/preview/texture_decoder.h"
#include "pixels/preview/tga_file.h"
#include "children_side_by_side.h"
#include "headless_here.h"
#include "program_run.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using L = RasterLayout;
using testing_support::ProgramRun;

// The commands run here, in the test's process (headless_here.h); the
// kill test below runs the built program.
ProgramRun texrigger(const QStringList& arguments) { return testing_support::runTexriggerHere(arguments); }
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

enum class Layout { Loose, FirstVersion, SecondVersion };
const char* layoutName(Layout l) { return l == Layout::Loose ? "loose" : l == Layout::FirstVersion ? "v1" : "v2"; }

// The dictionaries of the game: first.txd (road 8888, sky DXT1 with 6
// levels), a model, middle.txd (wall PAL8), last.txd (glass DXT5, 5 levels)
// and empty.txd, each of the layout's platform.
Bytes dictionaryFor(Layout layout, const std::string& which)
{
    const uint32_t p = layout == Layout::SecondVersion ? 9 : 8;
    std::vector<Bytes> records;
    if (which == "first.txd")
        records = {sample::kindRecord("road", 64, 64, {L::Bgra8888, 1, p}, 1),
                   sample::kindRecord("sky", 32, 32, {L::Dxt1, 6, p}, 2)};
    else if (which == "middle.txd")
        records = {sample::kindRecord("wall", 32, 32, {L::Palette8, 1, p}, 3)};
    else if (which == "last.txd")
        records = {sample::kindRecord("glass", 16, 16, {L::Dxt5, 5, p}, 4)};
    return p == 9 ? sample::dictionarySA(records) : sample::dictionary(records);
}

struct Game {
    fs::path folder;
    fs::path chosen;
    std::vector<fs::path> files; // every file an edit may change
    fs::path picture;            // 96x80 with alpha
    fs::path opaque;             // 40x24 opaque
};

void savePicture(const fs::path& path, int width, int height, bool alpha, int seed)
{
    const Bytes bgra = sample::picture32(width, height, "pic", alpha, seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bgra.data() + size_t(y) * size_t(width) * 4, size_t(width) * 4);
    ASSERT_TRUE(image.save(q(path), "PNG"));
}

// scene names the folder when one case makes several games side by side.
Game makeGame(Layout layout, const std::string& scene = {})
{
    Game g;
    g.folder = test::freshFolder(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                 (scene.empty() ? "" : "-" + scene));
    g.picture = g.folder / "picture.png";
    g.opaque = g.folder / "opaque.png";
    savePicture(g.picture, 96, 80, true, 5);
    savePicture(g.opaque, 40, 24, false, 6);
    if (layout == Layout::Loose) {
        g.chosen = g.folder / "first.txd";
        writeWholeFile(g.chosen, dictionaryFor(layout, "first.txd"));
        g.files = {g.chosen};
        return g;
    }
    const std::vector<sample::ArchiveEntry> entries = {{"first.txd", dictionaryFor(layout, "first.txd")},
                                                       {"model.dff", Bytes(3000, 0x5a)},
                                                       {"middle.txd", dictionaryFor(layout, "middle.txd")},
                                                       {"last.txd", dictionaryFor(layout, "last.txd")},
                                                       {"empty.txd", dictionaryFor(layout, "empty.txd")}};
    if (layout == Layout::FirstVersion) {
        g.chosen = g.folder / "gta3.dir";
        sample::writeArchive(g.chosen, entries);
        g.files = {g.chosen, g.folder / "gta3.img"};
    } else {
        g.chosen = g.folder / "gta3.img";
        writeWholeFile(g.chosen, sample::versionTwoArchive(entries));
        g.files = {g.chosen};
    }
    return g;
}

std::vector<Bytes> snapshot(const Game& g)
{
    std::vector<Bytes> all;
    for (const fs::path& f : g.files)
        all.push_back(readWholeFile(f));
    return all;
}

// Every entry's bytes by name (the loose file as its one entry).
std::map<std::string, Bytes> entriesOf(const Game& g)
{
    std::map<std::string, Bytes> out;
    const Bytes data = readWholeFile(dataFileFor(g.chosen));
    if (resourceKindOf(g.chosen) == ResourceKind::LooseDictionary) {
        out["first.txd"] = data;
        return out;
    }
    for (const ResourceEntry& e : readDirectoryEntries(g.chosen))
        out[e.name] = Bytes(data.begin() + e.fpos, data.begin() + e.fpos + e.size);
    return out;
}

// The records of a dictionary's bytes by texture name.
std::map<std::string, Bytes> recordsOf(const Bytes& dictionary)
{
    std::map<std::string, Bytes> out;
    for (const DictionaryRecordSpan& r : splitDictionary(dictionary).records)
        out[r.name] = Bytes(dictionary.begin() + r.begin, dictionary.begin() + r.end);
    return out;
}

std::string entryArg(Layout layout, const std::string& entry) { return layout == Layout::Loose ? "first.txd" : entry; }

// --- imports with a shape

struct ImportCase {
    const char* label;
    Layout layout;
    const char* entry;
    const char* texture;
    QStringList options;
    int width, height;
    const char* format; // the --list Format column
    int levels;
};

const ImportCase Imports[] = {
    {"v1_first_to_the_picture_size", Layout::FirstVersion, "first.txd", "road", {"--size", "picture"}, 96, 80, "8888", 1},
    {"v1_middle_to_dxt1_full_levels", Layout::FirstVersion, "middle.txd", "wall", {"--kind", "dxt1", "--levels", "full"}, 32, 32, "DXT1", 6},
    {"v1_last_grows_keeping_its_levels", Layout::FirstVersion, "last.txd", "glass", {"--size", "256x256"}, 256, 256, "DXT5", 5},
    {"v1_smaller_keeps_what_levels_fit", Layout::FirstVersion, "first.txd", "sky", {"--size", "8x8"}, 8, 8, "DXT1", 4},
    {"v2_first_grows_to_dxt5", Layout::SecondVersion, "first.txd", "road", {"--size", "128x128", "--kind", "dxt5"}, 128, 128, "DXT5", 1},
    {"v2_middle_to_565_three_levels", Layout::SecondVersion, "middle.txd", "wall", {"--size", "picture", "--kind", "565", "--levels", "3"}, 96, 80, "565", 3},
    {"v2_last_one_level", Layout::SecondVersion, "last.txd", "glass", {"--levels", "1"}, 16, 16, "DXT5", 1},
    {"loose_grows_to_pal8", Layout::Loose, "first.txd", "road", {"--size", "128x128", "--kind", "pal8"}, 128, 128, "PAL8", 1},
    {"loose_to_8888_two_levels", Layout::Loose, "first.txd", "sky", {"--kind", "8888", "--levels", "2"}, 32, 32, "8888", 2},
};

class ShapedImport : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ShapedImport, MakesTheRecordAsAskedKeepsEverythingElseAndUndoes)
{
    const ImportCase& c = GetParam();
    const Game g = makeGame(c.layout);
    const std::vector<Bytes> before = snapshot(g);
    const std::map<std::string, Bytes> entriesBefore = entriesOf(g);
    const std::string entry = entryArg(c.layout, c.entry);

    const ProgramRun run = texrigger(QStringList{"--import", q(g.chosen), QString::fromStdString(entry), c.texture,
                                                 q(g.picture)} + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string shape = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::string kind = c.format;
    // The new texture's quality line, then the edit's label.
    const std::string levels = std::to_string(c.levels) + (c.levels == 1 ? " level" : " levels");
    const std::string quality = std::string(c.texture) + ": " + shape + " " + kind + ", " + levels + ", PSNR ";
    EXPECT_EQ(run.out.substr(0, quality.size()), quality) << run.out;
    EXPECT_TRUE(run.out.ends_with("\nImport " + std::string(c.texture) + " into " + entry + " at " + shape + " " +
                                  kind + ", " + levels + "\n"))
        << run.out;

    const TextureLocation where = locateTexture(g.chosen, entry, c.texture);
    EXPECT_EQ(where.texture.width, c.width);
    EXPECT_EQ(where.texture.height, c.height);
    const ProgramRun list = texrigger({"--list", q(g.chosen), QString::fromStdString(entry)});
    EXPECT_NE(list.out.find(std::string(c.texture) + "\t"), std::string::npos);
    EXPECT_NE(list.out.find("\t" + shape + "\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\t" + std::to_string(c.levels) + "\t" + c.format + "\t"), std::string::npos) << list.out;

    // Level 0 shows the picture at the new size.
    const DecodedImage decoded = decodeTextureLevel(where.dataFile, where.texture, 0);
    RgbaImage shown(decoded.width, decoded.height);
    for (size_t i = 0; i < shown.pixelCount(); ++i) {
        shown.rgba[4 * i] = decoded.bgra[4 * i + 2];
        shown.rgba[4 * i + 1] = decoded.bgra[4 * i + 1];
        shown.rgba[4 * i + 2] = decoded.bgra[4 * i];
        shown.rgba[4 * i + 3] = decoded.bgra[4 * i + 3];
    }
    const RgbaImage expected = makeLevelPictures(loadRgbaPicture(g.picture), c.width, c.height, 1).front();
    EXPECT_GT(psnr(shown, expected, false), 24.0);

    // Every other record of the dictionary and every other entry as it was.
    const std::map<std::string, Bytes> entriesAfter = entriesOf(g);
    ASSERT_EQ(entriesAfter.size(), entriesBefore.size());
    for (const auto& [name, bytes] : entriesBefore) {
        if (name != entry) {
            EXPECT_EQ(entriesAfter.at(name), bytes) << name;
            continue;
        }
        std::map<std::string, Bytes> was = recordsOf(bytes), now = recordsOf(entriesAfter.at(name));
        ASSERT_EQ(was.size(), now.size());
        for (const auto& [texture, record] : was) {
            if (texture != c.texture) {
                EXPECT_EQ(now.at(texture), record) << texture;
            }
        }
    }

    ASSERT_EQ(texrigger({"--undo", q(g.chosen)}).exitCode, 0);
    EXPECT_EQ(snapshot(g), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapedImport, ::testing::ValuesIn(Imports),
                         [](const auto& info) { return std::string(info.param.label); });

// An alpha picture given with a reshaping import supplies the alpha by its
// grey levels, at the new size.
TEST(ShapedImportAlpha, TheAlphaPictureGivesTheAlpha)
{
    const Game g = makeGame(Layout::FirstVersion);
    const ProgramRun run = texrigger(
        {"--import", q(g.chosen), "last.txd", "glass", q(g.picture), q(g.opaque), "--size", "32x32", "--levels", "full"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TextureLocation where = locateTexture(g.chosen, "last.txd", "glass");
    const DecodedImage decoded = decodeTextureLevel(where.dataFile, where.texture, 0);
    const RgbaImage alpha = makeLevelPictures(loadRgbaPicture(g.opaque), 32, 32, 1).front();
    ASSERT_EQ(decoded.bgra.size(), alpha.rgba.size());
    double difference = 0;
    for (size_t i = 0; i < alpha.pixelCount(); ++i)
        difference += std::abs(int(decoded.bgra[4 * i + 3]) -
                               int(greyLevel(alpha.rgba[4 * i], alpha.rgba[4 * i + 1], alpha.rgba[4 * i + 2])));
    EXPECT_LT(difference / double(alpha.pixelCount()), 6.0);
}

// --- add, remove, rename

struct EditCase {
    const char* label;
    Layout layout;
    QStringList arguments; // PATH and ENTRY are put in after the command
    std::string printed;
    std::vector<std::string> names; // the dictionary's textures afterwards, in order
    std::string entry;
};

const EditCase Edits[] = {
    {"v1_add_with_alpha_is_dxt5", Layout::FirstVersion, {"--add-texture", "@", "newtex", "PICTURE"},
     "Add texture newtex to middle.txd", {"wall", "newtex"}, "middle.txd"},
    {"v2_add_opaque_is_dxt1", Layout::SecondVersion, {"--add-texture", "@", "opaque", "OPAQUE", "--levels", "1"},
     "Add texture opaque to last.txd", {"glass", "opaque"}, "last.txd"},
    {"v1_add_to_an_empty_dictionary", Layout::FirstVersion, {"--add-texture", "@", "first", "OPAQUE", "--kind", "4444", "--mask", "mm"},
     "Add texture first to empty.txd", {"first"}, "empty.txd"},
    {"loose_add", Layout::Loose, {"--add-texture", "@", "k", "PICTURE", "--kind", "pal4"},
     "Add texture k to first.txd", {"road", "sky", "k"}, "first.txd"},
    {"v1_remove_the_first", Layout::FirstVersion, {"--remove-texture", "@", "ROAD"},
     "Remove texture road from first.txd", {"sky"}, "first.txd"},
    {"v2_remove_the_only_one", Layout::SecondVersion, {"--remove-texture", "@", "wall"},
     "Remove texture wall from middle.txd", {}, "middle.txd"},
    {"loose_remove", Layout::Loose, {"--remove-texture", "@", "sky"},
     "Remove texture sky from first.txd", {"road"}, "first.txd"},
    {"v1_rename_with_mask", Layout::FirstVersion, {"--rename-texture", "@", "glass", "Glass2", "--mask", "m"},
     "Rename texture glass to Glass2 in last.txd", {"Glass2"}, "last.txd"},
    {"v2_rename", Layout::SecondVersion, {"--rename-texture", "@", "sky", "SKY_NEW"},
     "Rename texture sky to SKY_NEW in first.txd", {"road", "SKY_NEW"}, "first.txd"},
};

class DictionaryEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(DictionaryEdit, DoesWhatItSaysAsOneEditThatUndoes)
{
    const EditCase& c = GetParam();
    const Game g = makeGame(c.layout);
    const std::vector<Bytes> before = snapshot(g);
    const std::map<std::string, Bytes> entriesBefore = entriesOf(g);
    QStringList args;
    for (const QString& a : c.arguments)
        args << (a == "@" ? q(g.chosen) + "\n" + QString::fromStdString(c.entry)
                 : a == "PICTURE" ? q(g.picture)
                 : a == "OPAQUE"  ? q(g.opaque)
                                  : a);
    args = args.join("\n").split("\n");
    const ProgramRun run = texrigger(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.printed + "\n");

    std::vector<std::string> names;
    for (const TextureEntry& t : texturesOf(dataFileFor(g.chosen), entryNamed(g.chosen, c.entry)))
        names.push_back(t.name);
    EXPECT_EQ(names, c.names);
    const std::map<std::string, Bytes> entriesAfter = entriesOf(g);
    for (const auto& [name, bytes] : entriesBefore) {
        if (name != c.entry) {
            EXPECT_EQ(entriesAfter.at(name), bytes) << name;
        }
    }
    if (c.arguments[0] == "--add-texture") {
        const TextureLocation added = locateTexture(g.chosen, c.entry, c.names.back());
        const Bytes data = readWholeFile(added.dataFile);
        // Platform 9 in a San Andreas archive, 8 elsewhere (the empty one too).
        EXPECT_EQ(getU32(data.data() + added.texture.fpos + TextureHeader::PlatformOffset),
                  c.layout == Layout::SecondVersion ? 9u : 8u);
    }

    const JournalContents history = readJournal(dataFileFor(g.chosen));
    ASSERT_EQ(history.edits.size(), 1u);
    EXPECT_EQ(history.edits[0].label, c.printed);
    ASSERT_EQ(texrigger({"--undo", q(g.chosen)}).exitCode, 0);
    EXPECT_EQ(snapshot(g), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DictionaryEdit, ::testing::ValuesIn(Edits),
                         [](const auto& info) { return std::string(info.param.label); });

// The kinds an added texture takes by default, and the levels.
TEST(DictionaryEdit, AnAddedTextureIsDxt5WithAlphaDxt1WithoutAndHasEveryLevel)
{
    const Game g = makeGame(Layout::FirstVersion);
    ASSERT_EQ(texrigger({"--add-texture", q(g.chosen), "last.txd", "a", q(g.picture)}).exitCode, 0);
    ASSERT_EQ(texrigger({"--add-texture", q(g.chosen), "last.txd", "b", q(g.opaque)}).exitCode, 0);
    const ProgramRun list = texrigger({"--list", q(g.chosen), "last.txd"});
    EXPECT_NE(list.out.find("\ta\t\tDXT5, 7 levels\t96x80\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\tb\t\tDXT1, 6 levels\t40x24\t"), std::string::npos) << list.out;
}

// --- refusals

struct RefusalCase {
    const char* label;
    QStringList arguments; // PATH is put in after the command
    int exitCode;
    std::string message;
};

const RefusalCase Refusals[] = {
    {"dxt_side_not_a_multiple_of_4", {"--import", "@", "first.txd", "sky", "PICTURE", "--size", "30x30"}, 1,
     "Texture \"sky\" cannot be dxt1 at 30x30 pixels: DXT sides are multiples of 4; the next size up is 32x32"},
    {"dxt_picture_size", {"--import", "@", "first.txd", "sky", "OPAQUE", "--size", "picture", "--kind", "dxt3"}, 0, ""},
    {"a_side_too_long", {"--import", "@", "first.txd", "road", "PICTURE", "--size", "5000x10"}, 1,
     "Texture \"road\" cannot be 5000x10 pixels: each side is 1 to 4096"},
    {"more_levels_than_the_size_has", {"--import", "@", "last.txd", "glass", "PICTURE", "--levels", "9"}, 1,
     "Texture \"glass\" cannot have 9 mip levels at 16x16 pixels: 1 to 5"},
    {"a_name_too_long", {"--add-texture", "@", "middle.txd", "abcdefghijklmnopqrstuvwxyz012345", "PICTURE"}, 1,
     "Texture \"abcdefghijklmnopqrstuvwxyz012345\": its name \"abcdefghijklmnopqrstuvwxyz012345\" is 32 characters "
     "long, at most 31 fit"},
    {"an_added_name_taken", {"--add-texture", "@", "first.txd", "ROAD", "PICTURE"}, 1,
     "already holds a texture named \"road\" (at index 0); texture \"ROAD\" cannot take that name"},
    {"a_new_name_taken", {"--rename-texture", "@", "first.txd", "sky", "Road"}, 1,
     "already holds a texture named \"road\""},
    {"no_such_texture", {"--remove-texture", "@", "first.txd", "nothere"}, 1, "No texture named nothere in first.txd"},
    {"an_unknown_kind", {"--import", "@", "first.txd", "road", "PICTURE", "--kind", "dxt9"}, 2, "dxt1"},
    {"a_bad_size", {"--import", "@", "first.txd", "road", "PICTURE", "--size", "big"}, 2, "Bad size big"},
};

class LayoutRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LayoutRefusal, NamesTheTextureAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    const Game g = makeGame(Layout::FirstVersion);
    const std::vector<Bytes> before = snapshot(g);
    QStringList args;
    for (const QString& a : c.arguments)
        args << (a == "@" ? q(g.chosen) : a == "PICTURE" ? q(g.picture) : a == "OPAQUE" ? q(g.opaque) : a);
    const ProgramRun run = texrigger(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) { // 40x24 is whole DXT blocks: the picture's size goes through
        ASSERT_EQ(texrigger({"--undo", q(g.chosen)}).exitCode, 0);
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(journalPathFor(dataFileFor(g.chosen))));
    }
    EXPECT_EQ(snapshot(g), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.label); });

// --- compaction

class Compaction : public ::testing::TestWithParam<Layout> {};

TEST_P(Compaction, PacksTheEntriesInDirectoryOrderAndUndoes)
{
    const Game g = makeGame(GetParam());
    // The first and a middle entry move to the end: twice their sides are
    // four times their pixels' bytes, more than the sectors they have. (No
    // larger: the 8-bit palette's colour search is most of the case's time.)
    for (const auto& [entry, texture, size] :
         {std::tuple{"first.txd", "road", "128x128"}, std::tuple{"middle.txd", "wall", "64x64"}})
        ASSERT_EQ(texrigger({"--import", q(g.chosen), entry, texture, q(g.picture), "--size", size}).exitCode, 0);
    const auto placeOf = [&](const std::string& name) {
        for (const ResourceEntry& e : readDirectoryEntries(g.chosen))
            if (e.name == name)
                return e.fpos;
        ADD_FAILURE() << "no entry " << name;
        return int64_t(0);
    };
    EXPECT_GT(placeOf("middle.txd"), placeOf("last.txd")) << "the middle entry outgrew its sectors";
    EXPECT_GT(placeOf("first.txd"), placeOf("last.txd")) << "the first entry outgrew its sectors";
    const std::vector<Bytes> holed = snapshot(g);
    const std::map<std::string, Bytes> entries = entriesOf(g);
    const int64_t holedLength = int64_t(fs::file_size(dataFileFor(g.chosen)));

    const ProgramRun run = texrigger({"--compact", q(g.chosen)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int64_t packedLength = int64_t(fs::file_size(dataFileFor(g.chosen)));
    EXPECT_LT(packedLength, holedLength);
    EXPECT_EQ(run.out, "Compacted gta3.img: " + std::to_string(holedLength - packedLength) + " bytes reclaimed\n");
    EXPECT_EQ(entriesOf(g), entries);
    const std::vector<ResourceEntry> rows = readDirectoryEntries(g.chosen);
    int64_t next = GetParam() == Layout::SecondVersion ? SectorSize : 0; // the rows' own sector
    for (const ResourceEntry& e : rows) {
        EXPECT_EQ(e.fpos, next) << e.name;
        next += e.size;
    }
    EXPECT_EQ(next, packedLength);

    // Packed already: nothing to do, no edit.
    const ProgramRun again = texrigger({"--compact", q(g.chosen)});
    EXPECT_EQ(again.out, "Compacted gta3.img: 0 bytes reclaimed\n");
    EXPECT_EQ(readJournal(dataFileFor(g.chosen)).edits.size(), 3u);

    ASSERT_EQ(texrigger({"--undo", q(g.chosen)}).exitCode, 0);
    EXPECT_EQ(snapshot(g), holed);
}

INSTANTIATE_TEST_SUITE_P(Archives, Compaction, ::testing::Values(Layout::FirstVersion, Layout::SecondVersion),
                         [](const auto& info) { return std::string(layoutName(info.param)); });

// --- a folder of pictures given one shape

class ShapedFolderImport : public ::testing::TestWithParam<Layout> {};

TEST_P(ShapedFolderImport, ReshapesEveryMatchedTextureAsOneEdit)
{
    const Game g = makeGame(GetParam());
    const std::vector<Bytes> before = snapshot(g);
    const fs::path pack = g.folder / "pack";
    for (const char* picture : {"first/road.png", "first/SKY.png", "middle/wall.png", "last/glass.png"}) {
        fs::create_directories((pack / picture).parent_path());
        fs::copy_file(g.picture, pack / picture);
    }
    // A size none of them has and larger than each, so every dictionary
    // grows; no larger, as the 8-bit palette's colour search is most of the
    // case's time.
    const ProgramRun run = texrigger({"--import-folder", q(g.chosen), "-", q(pack), "--size", "128x64"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testing_support::outputLines(run.out).size(), 4u) << run.out;
    for (const auto& [entry, texture] : {std::pair{"first.txd", "road"}, {"first.txd", "sky"},
                                         {"middle.txd", "wall"}, {"last.txd", "glass"}}) {
        const TextureLocation where = locateTexture(g.chosen, entry, texture);
        EXPECT_EQ(where.texture.dimensions, "128x64") << texture;
    }
    const JournalContents history = readJournal(dataFileFor(g.chosen));
    ASSERT_EQ(history.edits.size(), 1u);
    EXPECT_EQ(history.edits[0].label, "Import 4 pictures from pack");
    ASSERT_EQ(texrigger({"--undo", q(g.chosen)}).exitCode, 0);
    EXPECT_EQ(snapshot(g), before);

    // A shape no texture takes: each refused, nothing written.
    const ProgramRun refused =
        texrigger({"--import-folder", q(g.chosen), "-", q(pack), "--size", "30x30", "--kind", "dxt1"});
    EXPECT_EQ(refused.exitCode, 1);
    for (const std::string& line : testing_support::outputLines(refused.out))
        EXPECT_NE(line.find("\trefused\tTexture \""), std::string::npos) << line;
    EXPECT_EQ(snapshot(g), before);
    EXPECT_TRUE(readJournal(dataFileFor(g.chosen)).edits.empty());
}

INSTANTIATE_TEST_SUITE_P(Archives, ShapedFolderImport,
                         ::testing::Values(Layout::FirstVersion, Layout::SecondVersion),
                         [](const auto& info) { return std::string(layoutName(info.param)); });

// --- kills

// The built program started with posix_spawn, which shares this process's
// memory until the exec: a fork would first copy the page tables of this
// large sanitized process, for every start of the series.
pid_t startProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    return posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

// One layout's series: its game, the command killed, and what the
// uninterrupted run left.
struct KillSeries {
    Layout layout = Layout::Loose;
    Game g;
    std::vector<std::string> args;
    std::vector<Bytes> pristine, done;
    fs::path journal;
    std::mt19937 random{7};
    int64_t span = 0; // the uninterrupted run, microseconds
    int untouched = 0, undone = 0;
};

// A growing import killed at random moments (16 times for each of a loose
// dictionary and both archive versions): each time the files are as
// they were, or hold the edit (whole or cut short), which the journal's
// undo takes back exactly. The kill moments spread over one uninterrupted
// run's length, one at a random moment of each sixteenth of it: no two
// are more than an eighth apart, as close as 32 moments drawn from the
// whole length at random fall on average.
//
// The three layouts' series run side by side, each on its own game in its
// own folder: their uninterrupted runs start together, and so do their
// kills, one of each series in each round. Every program thus shares the
// processors with the same two others while it is timed as while it is
// killed, so the sixteenths are those of the run it is killed in, however
// few processors there are; and as each series draws its moments as the
// others do (from its own generator of the same seed), the three are cut
// at much the same part of their runs, and the load each one sees up to
// its kill is the load of its timed run. No outcome depends on the timing:
// each round's files are checked after all three have ended.
TEST(GrowingImportKill, EveryKillEndsPristineOrUndoable)
{
    constexpr int Kills = 16;
    const std::string program = std::string(std::getenv("TR_BIN_DIR")) + "/texrigger";
    std::vector<KillSeries> series;
    for (Layout layout : {Layout::Loose, Layout::FirstVersion, Layout::SecondVersion}) {
        KillSeries s;
        s.layout = layout;
        s.g = makeGame(layout, layoutName(layout));
        s.args = {program, "--import", s.g.chosen.string(), "first.txd", "road", s.g.picture.string(), "--size", "picture"};
        s.pristine = snapshot(s.g);
        s.journal = journalPathFor(dataFileFor(s.g.chosen));
        series.push_back(std::move(s));
    }

    const auto startAll = [&] {
        std::vector<test::StartedChild> children;
        for (const KillSeries& s : series)
            children.push_back(test::startChild([&] { return startProgram(s.args); }));
        return children;
    };
    const std::vector<test::EndedChild> measured = test::awaitEach(startAll());
    for (size_t i = 0; i < series.size(); ++i) {
        KillSeries& s = series[i];
        SCOPED_TRACE(layoutName(s.layout));
        ASSERT_TRUE(WIFEXITED(measured[i].status) && WEXITSTATUS(measured[i].status) == 0);
        s.span = measured[i].took.count();
        s.done = snapshot(s.g);
        ASSERT_NO_THROW(undoNewestEdit(dataFileFor(s.g.chosen))); // as after each kill below
        ASSERT_EQ(snapshot(s.g), s.pristine);
        fs::remove(s.journal);
    }

    for (int k = 0; k < Kills; ++k) {
        const std::vector<test::StartedChild> children = startAll();
        std::vector<std::chrono::microseconds> delays;
        for (KillSeries& s : series)
            delays.emplace_back((k * (s.span + 1) + int64_t(s.random() % uint64_t(s.span + 1))) / Kills);
        test::killEachAfter(children, delays);
        ASSERT_TRUE(std::none_of(children.begin(), children.end(), [](const auto& c) { return c.pid < 0; }))
            << "kill " << k << ": a program did not start";
        for (KillSeries& s : series) {
            SCOPED_TRACE(layoutName(s.layout));
            const std::vector<Bytes> now = snapshot(s.g);
            const bool edited = fs::exists(s.journal) && !readJournal(dataFileFor(s.g.chosen)).edits.empty();
            if (now == s.pristine && !edited) {
                ++s.untouched;
            } else {
                ASSERT_TRUE(now == s.pristine || now == s.done || edited) << "kill " << k << ": torn without a record";
                // The journal's own undo, which --undo runs: no program to start.
                ASSERT_NO_THROW(undoNewestEdit(dataFileFor(s.g.chosen))) << "kill " << k;
                ASSERT_EQ(snapshot(s.g), s.pristine) << "kill " << k;
                ++s.undone;
            }
            fs::remove(s.journal);
        }
    }
    for (const KillSeries& s : series) {
        EXPECT_EQ(s.untouched + s.undone, Kills) << layoutName(s.layout);
        std::cout << layoutName(s.layout) << ": " << s.untouched << " kills left the files untouched, " << s.undone
                  << " were undone\n";
    }
}

} // namespace
} // namespace tr
