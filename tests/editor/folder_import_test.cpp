// Texture packs: a folder of pictures imported as one edit, the whole
// archive's export read back by the folder import, and a mod made from the
// journal's edits that gives a pristine copy the edited bytes.
#include "cached_fixture.h"
#include "editor/core/edited_textures.h"
#include "formats/archive_directory.h"
#include "editor/editor_fixture.h"
#include "editor/core/folder_import.h"
#include "formats/texture_lookup.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "headless_here.h"
#include "program_run.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>

namespace tr {
namespace {

using test::fileBytes;
using test::freshFolder;
using L = RasterLayout;
namespace fs = std::filesystem;

testing_support::ProgramRun texrigger(const QStringList& arguments)
{
    return testing_support::runProgram("texrigger", arguments);
}

// The same command in this process (headless_here.h), for the steps that set
// up a state or repeat a form the built program has run once.
testing_support::ProgramRun texriggerHere(const QStringList& arguments)
{
    return testing_support::runTexriggerHere(arguments);
}

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

void writePicture(const fs::path& file, int w, int h, int seed)
{
    fs::create_directories(file.parent_path());
    const sample::Bytes bgra = sample::picture32(w, h, file.stem().string(), true, seed);
    ASSERT_TRUE(QImage(bgra.data(), w, h, w * 4, QImage::Format_ARGB32).copy().save(q(file)));
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// Whether text is a quality figure as the import prints it: "PSNR inf dB"
// or "PSNR " digits, a point, one digit, " dB".
bool isFigure(const std::string& text)
{
    const std::string head = "PSNR ", tail = " dB";
    if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0
        || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string value = text.substr(head.size(), text.size() - head.size() - tail.size());
    if (value == "inf")
        return true;
    const size_t point = value.find('.');
    if (point == std::string::npos || point == 0 || point + 2 != value.size())
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// The lines with the quality column of each imported texture checked for
// its form and taken off, so the rest compares exactly.
std::vector<std::string> withoutFigures(const std::vector<std::string>& in)
{
    std::vector<std::string> out;
    for (const std::string& line : in) {
        const size_t tab = line.rfind('\t');
        if (line.find("\timported\t") == std::string::npos || tab == std::string::npos) {
            out.push_back(line);
            continue;
        }
        EXPECT_TRUE(isFigure(line.substr(tab + 1))) << line;
        out.push_back(line.substr(0, tab));
    }
    return out;
}

// gta3.dir of two dictionaries of mixed kinds (one classic 16-bit texture,
// which takes no picture) and an entry that is no dictionary.
fs::path writeGame(const fs::path& folder, bool with16Bit = true)
{
    std::vector<sample::Bytes> gen = {sample::kindRecord("wall", 32, 32, {L::Dxt1, 6}, 1),
                                      sample::kindRecord("tile", 16, 16, {L::Dxt1, 1}, 6),
                                      sample::colour32Record("glass", "", 16, 16, sample::picture32(16, 16, "g", true, 2))};
    if (with16Bit)
        gen.push_back(sample::colour16Record("old16", "", 8, 8, sample::picture16(8, 8, "o", 3)));
    const fs::path dir = folder / "gta3.dir";
    fs::create_directories(folder);
    sample::writeArchive(dir, {{"gen.txd", sample::dictionary(gen)},
                               {"car.dff", sample::Bytes(3000, 7)},
                               {"road.txd", sample::dictionary({sample::kindRecord("asphalt", 64, 32, {L::Dxt5, 7}, 4),
                                                                sample::kindRecord("line", 16, 16, {L::Palette4, 1}, 5)})}});
    return dir;
}

// pack/gen: three pictures named after textures (one in other letter case,
// one of another size) and one naming none; pack/road.txd: two pictures.
fs::path writePack(const fs::path& folder)
{
    const fs::path pack = folder / "pack";
    writePicture(pack / "gen" / "wall.png", 32, 32, 1);
    writePicture(pack / "gen" / "GLASS.png", 40, 20, 2);
    writePicture(pack / "gen" / "old16.png", 8, 8, 3);
    writePicture(pack / "gen" / "nothing.png", 8, 8, 4);
    writePicture(pack / "road.txd" / "asphalt.png", 64, 32, 5);
    writePicture(pack / "road.txd" / "Line.png", 16, 16, 6);
    return pack;
}

TEST(FolderImport, OneEditForTheWholeRunAndOneUndoBack)
{
    const fs::path folder = freshFolder("folder-core");
    const fs::path dir = writeGame(folder);
    const fs::path img = folder / "gta3.img";
    const std::vector<uint8_t> original = fileBytes(img);
    const FolderImportPlan plan = planArchiveFolderImport(dir, writePack(folder));

    std::vector<std::string> matched;
    for (const FolderMatch& m : plan.matched)
        matched.push_back(m.dictionary.name + "/" + m.texture.name + (m.resampled ? " resampled" : ""));
    EXPECT_EQ(matched, (std::vector<std::string>{"gen.txd/wall", "gen.txd/glass resampled", "gen.txd/old16",
                                                 "road.txd/asphalt", "road.txd/line"}));
    ASSERT_EQ(plan.unmatched.size(), 1u);
    EXPECT_EQ(plan.unmatched[0].filename(), "nothing.png");

    size_t steps = 0;
    const FolderImportOutcome outcome = runFolderImport(plan, [&](size_t done, size_t total) {
        EXPECT_EQ(done, ++steps);
        EXPECT_EQ(total, 5u);
        return true;
    });
    EXPECT_EQ(outcome.imported, 4u);
    EXPECT_EQ(outcome.label, "Import 4 pictures from pack");
    ASSERT_EQ(outcome.items.size(), 5u);
    EXPECT_EQ(outcome.items[2].refusal, "Sorry, can't replace 16bit images :(");

    const JournalContents journal = readJournal(img);
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_EQ(journal.edits[0].label, "Import 4 pictures from pack");
    EXPECT_EQ(journal.edits[0].ranges.size(), 4u);
    EXPECT_NE(fileBytes(img), original);
    undoNewestEdit(img);
    EXPECT_EQ(fileBytes(img), original);
}

// Stopped part way: what was done is written, as one edit.
TEST(FolderImport, AStoppedRunWritesWhatWasDoneAsOneEdit)
{
    const fs::path folder = freshFolder("folder-stop");
    const fs::path dir = writeGame(folder);
    const fs::path img = folder / "gta3.img";
    const std::vector<uint8_t> original = fileBytes(img);
    const FolderImportPlan plan = planArchiveFolderImport(dir, writePack(folder));
    const FolderImportOutcome outcome = runFolderImport(plan, [](size_t done, size_t) { return done < 2; });
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.imported, 2u);
    const JournalContents journal = readJournal(img);
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_EQ(journal.edits[0].label, "Import 2 pictures from pack");
    undoNewestEdit(img);
    EXPECT_EQ(fileBytes(img), original);
}

TEST(FolderImportCommand, ExitCodesAndALinePerTexture)
{
    const fs::path folder = freshFolder("folder-command");
    const fs::path dir = writeGame(folder);
    const fs::path pack = writePack(folder);

    const testing_support::ProgramRun road = texrigger({"--import-folder", q(dir), "ROAD.TXD", q(pack / "road.txd")});
    EXPECT_EQ(road.exitCode, 0) << road.err;
    EXPECT_EQ(withoutFigures(lines(road.out)), (std::vector<std::string>{"road.txd\tasphalt\timported\tasphalt.png",
                                                         "road.txd\tline\timported\tLine.png"}));

    const testing_support::ProgramRun gen = texriggerHere({"--import-folder", q(dir), "gen.txd", q(pack / "gen")});
    EXPECT_EQ(gen.exitCode, 1);
    EXPECT_EQ(withoutFigures(lines(gen.out)), (std::vector<std::string>{"gen.txd\twall\timported\twall.png",
                                                        "gen.txd\tglass\timported\tGLASS.png",
                                                        "gen.txd\told16\trefused\tSorry, can't replace 16bit images :("}));
    EXPECT_NE(gen.err.find("nothing.png names no texture"), std::string::npos) << gen.err;
    EXPECT_EQ(readJournal(folder / "gta3.img").edits.size(), 2u);

    EXPECT_EQ(texriggerHere({"--import-folder", q(dir), "gen.txd"}).exitCode, 2);
    const testing_support::ProgramRun noThreads =
        texriggerHere({"--import-folder", q(dir), "gen.txd", q(pack / "gen"), "--jobs", "0"});
    EXPECT_EQ(noThreads.exitCode, 2);
    EXPECT_NE(noThreads.err.find("--jobs takes a number of threads from 1 to 9999, not 0"), std::string::npos)
        << noThreads.err;
    EXPECT_EQ(texriggerHere({"--import-folder", q(dir), "gen.txd", q(folder / "missing")}).exitCode, 1);
}

// The whole archive exported by --export-all PATH - DIR is what
// --import-folder PATH - DIR reads back: every texture finds its picture.
TEST(FolderImportCommand, ReadsBackTheWholeArchiveExport)
{
    const fs::path folder = freshFolder("folder-roundtrip");
    const fs::path dir = writeGame(folder, false);
    const fs::path out = folder / "out";
    const testing_support::ProgramRun exported = texrigger({"--export-all", q(dir), "-", q(out), "--format", "png"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    for (const char* file : {"gen/wall.png", "gen/tile.png", "gen/glass.png", "road/asphalt.png", "road/line.png"})
        EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
    const testing_support::ProgramRun imported = texriggerHere({"--import-folder", q(dir), "-", q(out)});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(lines(imported.out).size(), 5u) << imported.out;
}

// ------------------------------------------------ on several threads

// A dictionary of textures of mixed kinds and sizes, so that workers finish
// them out of order: two named alike (the export names the second
// "wall#2"), and a classic 16-bit one, which refuses its picture.
sample::Bytes mixedDictionary(int seed)
{
    std::vector<sample::Bytes> records;
    const sample::RecordShape shapes[] = {{L::Dxt1, 7}, {L::Dxt5, 1}, {L::Palette8, 1}, {L::Dxt3, 4}, {L::Bgra8888, 2}};
    for (int i = 0; i < 15; ++i) {
        const int side = i % 3 == 0 ? 64 : i % 3 == 1 ? 16 : 32;
        sample::RecordShape shape = shapes[i % 5];
        shape.levels = std::min(shape.levels, side == 16 ? 5 : side == 32 ? 6 : 7); // down to 1x1 at most
        records.push_back(sample::kindRecord("tex" + std::to_string(i), side, side, shape, seed + i));
    }
    records.push_back(sample::kindRecord("Wall", 32, 32, {L::Dxt1, 6}, seed + 20));
    records.push_back(sample::kindRecord("wall", 16, 16, {L::Dxt1, 5}, seed + 21));
    records.push_back(sample::colour16Record("old16", "", 8, 8, sample::picture16(8, 8, "o", seed)));
    return sample::dictionary(records);
}

// The game file of the case: a loose dictionary, or an archive of two
// dictionaries whose folders the export names "mixed" and "mixed#2".
fs::path writeMixedGame(const fs::path& folder, bool archive)
{
    fs::create_directories(folder);
    if (!archive) {
        writeWholeFile(folder / "mixed.txd", mixedDictionary(1));
        return folder / "mixed.txd";
    }
    sample::writeArchive(folder / "gta3.dir", {{"mixed.txd", mixedDictionary(1)},
                                               {"car.dff", sample::Bytes(3000, 7)},
                                               {"MIXED.TXD", mixedDictionary(40)}});
    return folder / "gta3.dir";
}

// The game's export with every picture drawn anew (some at other sizes, so
// they are resampled), one of them no picture at all, and one stray.
fs::path writeMixedPack(const fs::path& chosen, const fs::path& pack)
{
    const testing_support::ProgramRun exported =
        texrigger({"--export-all", q(chosen), "-", q(pack), "--format", "png", "--jobs", "1"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    int seed = 0;
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(pack))
        if (entry.is_regular_file())
            pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    for (const fs::path& picture : pictures) {
        const int side = ++seed % 4 == 0 ? 48 : 32;
        writePicture(picture, side, side, seed);
    }
    writeWholeFile(pictures.at(3), sample::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    writePicture(pictures.front().parent_path() / "stray.png", 8, 8, 99);
    return pack;
}

// A mixed game (in game/) and its pack (in pack/), made once per build
// (cached_fixture.h): the export and the pictures drawn anew take far
// longer than copying them, and every case of the threads starts from the
// same two. Returns the game file of the copy in folder.
fs::path mixedGameAndPack(const fs::path& folder, bool archive)
{
    const fs::path bin = std::getenv("TR_BIN_DIR");
    test::copyCachedFixture(
        folder, archive ? "mixed-archive-and-pack" : "mixed-loose-and-pack",
        [archive](const fs::path& into) { writeMixedPack(writeMixedGame(into / "game", archive), into / "pack"); },
        {bin / "texrigger"});
    return folder / "game" / (archive ? "gta3.dir" : "mixed.txd");
}

// A copy of the game of mixedGameAndPack in folder: its game file there.
fs::path copyOfGame(const fs::path& chosen, const fs::path& folder)
{
    fs::create_directories(folder);
    fs::copy(chosen.parent_path(), folder, fs::copy_options::recursive);
    return folder / chosen.filename();
}

// The journal's bytes but for its one edit's time stamp and the checksum
// over it: the signature (8 bytes), the record's kind (4) and payload
// length (8), the edit's number (8), then its time (8); the checksum (8)
// follows the payload.
std::vector<uint8_t> journalWithoutTime(const fs::path& dataFile)
{
    std::vector<uint8_t> bytes = fileBytes(journalPathFor(dataFile));
    if (bytes.size() < 36)
        return bytes;
    uint64_t length = 0;
    for (int k = 7; k >= 0; --k)
        length = length << 8 | bytes[12 + size_t(k)];
    std::fill(bytes.begin() + 28, bytes.begin() + 36, 0);
    if (20 + length + 8 <= bytes.size())
        std::fill(bytes.begin() + long(20 + length), bytes.begin() + long(28 + length), 0);
    return bytes;
}

struct ThreadsCase {
    const char* name;
    bool archive;
    const char* size; // --size, for textures made anew in that shape; null: in place
};

class FolderImportOnThreads : public testing::TestWithParam<ThreadsCase> {};

// One thread and four give the same data file, journal and lines, the
// refusals and the duplicate names among them, also when every texture is
// made anew in another size; one undo gives back every byte.
TEST_P(FolderImportOnThreads, OneThreadAndFourWriteTheSameEditAndLines)
{
    const fs::path folder = freshFolder(std::string("threads-") + GetParam().name);
    const fs::path made = mixedGameAndPack(folder / "made", GetParam().archive);
    const fs::path one = copyOfGame(made, folder / "one");
    const fs::path four = copyOfGame(made, folder / "four");
    const fs::path dataFile = dataFileFor(four);
    const std::vector<uint8_t> original = fileBytes(dataFile);
    const fs::path pack = folder / "made" / "pack";

    // The two runs write games of their own and only read the pack, so they
    // run at once; what they are compared by (their lines, bytes and
    // journals) is made in the same order whatever the threads meet.
    const QStringList shape = GetParam().size ? QStringList{"--size", GetParam().size} : QStringList{};
    auto runByOne = std::async(std::launch::async, [&] {
        return texrigger(QStringList{"--import-folder", q(one), "-", q(pack), "--jobs", "1"} + shape);
    });
    const testing_support::ProgramRun byFour =
        texrigger(QStringList{"--import-folder", "--jobs", "4", q(four), "-", q(pack)} + shape);
    const testing_support::ProgramRun byOne = runByOne.get();
    EXPECT_EQ(byOne.exitCode, 1) << byOne.err;
    EXPECT_EQ(byFour.exitCode, byOne.exitCode);
    EXPECT_EQ(byFour.out, byOne.out);
    EXPECT_EQ(byFour.err, byOne.err);
    EXPECT_EQ(fileBytes(dataFile), fileBytes(dataFileFor(one)));
    EXPECT_EQ(journalWithoutTime(dataFile), journalWithoutTime(dataFileFor(one)));

    ASSERT_EQ(texrigger({"--undo", q(four)}).exitCode, 0);
    EXPECT_EQ(fileBytes(dataFile), original);
    if (GetParam().size)
        return; // every texture made anew, the 16-bit one too
    const std::vector<std::string> said = lines(byFour.out);
    EXPECT_EQ(said.size(), GetParam().archive ? 36u : 18u) << byFour.out;
    const auto saidOf = [&](const std::string& start) {
        return size_t(std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.starts_with(start); }));
    };
    EXPECT_EQ(saidOf("mixed.txd\twall\timported\twall#2.png\t"), 1u) << byFour.out;
    EXPECT_EQ(saidOf("mixed.txd\told16\trefused\tSorry, can't replace 16bit images :("), 1u) << byFour.out;
    // old16 of each dictionary, and the picture that is none.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& l) { return l.find("\trefused\t") != std::string::npos; }),
              GetParam().archive ? 3 : 2)
        << byFour.out;
    EXPECT_EQ(saidOf("MIXED.TXD\twall\timported\twall#2.png\t"), GetParam().archive ? 1u : 0u) << byFour.out;
    EXPECT_NE(byFour.err.find("stray.png names no texture"), std::string::npos) << byFour.err;
}

INSTANTIATE_TEST_SUITE_P(Games, FolderImportOnThreads,
                         testing::Values(ThreadsCase{"loose", false, nullptr}, ThreadsCase{"archive", true, nullptr},
                                         ThreadsCase{"archive_reshaped", true, "48x48"}),
                         [](const testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

// Stopped after k pictures, four threads write what one thread wrote when
// it stopped there: the same items, bytes and journal, one edit.
// Both thread counts of a k run at once, each on a copy of its own of the
// game: what is compared is the outcome of each, not how long it took.
TEST(FolderImportOnThreads, AStopAfterKWritesWhatOneThreadWroteStoppedThere)
{
    const fs::path folder = freshFolder("threads-stop");
    const fs::path made = mixedGameAndPack(folder / "made", true);
    const fs::path pack = folder / "made" / "pack";
    struct Stopped {
        FolderImportPlan plan; // the outcome's items point into it
        FolderImportOutcome outcome;
        fs::path dataFile;
    };
    for (const size_t k : {size_t(1), size_t(9)}) {
        SCOPED_TRACE("stopped after " + std::to_string(k));
        const auto stopAfterK = [&](unsigned threads) {
            SCOPED_TRACE("stopped after " + std::to_string(k) + " on " + std::to_string(threads) + " threads");
            auto run = std::make_unique<Stopped>();
            const fs::path game = copyOfGame(made, folder / ("k" + std::to_string(k) + "-" + std::to_string(threads)));
            run->plan = planArchiveFolderImport(game, pack, threads);
            size_t told = 0;
            run->outcome = runFolderImport(
                run->plan,
                [&](size_t done, size_t) {
                    EXPECT_EQ(done, ++told);
                    return done < k;
                },
                threads);
            run->dataFile = dataFileFor(game);
            EXPECT_EQ(told, k);
            return run;
        };
        auto byOneRun = std::async(std::launch::async, stopAfterK, 1u);
        const std::unique_ptr<Stopped> four = stopAfterK(4u);
        const std::unique_ptr<Stopped> one = byOneRun.get();
        const FolderImportOutcome& byOne = one->outcome;
        const FolderImportOutcome& byFour = four->outcome;
        EXPECT_TRUE(byFour.stopped);
        ASSERT_EQ(byFour.items.size(), k);
        ASSERT_EQ(byOne.items.size(), k);
        for (size_t i = 0; i < k; ++i) {
            EXPECT_EQ(byFour.items[i].match->texture.name, byOne.items[i].match->texture.name);
            EXPECT_EQ(byFour.items[i].refusal, byOne.items[i].refusal);
            EXPECT_EQ(byFour.items[i].psnr, byOne.items[i].psnr);
        }
        EXPECT_EQ(byFour.label, byOne.label);
        EXPECT_EQ(fileBytes(four->dataFile), fileBytes(one->dataFile));
        EXPECT_EQ(journalWithoutTime(four->dataFile), journalWithoutTime(one->dataFile));
        ASSERT_EQ(readJournal(four->dataFile).edits.size(), 1u);
        undoNewestEdit(four->dataFile);
        EXPECT_EQ(fileBytes(four->dataFile), fileBytes(dataFileFor(made)));
    }
}

// A mod made from the journal's edits turns a pristine copy of the game
// into the edited one, byte for byte. (The patcher checks a record's length
// by its header and first level, so the edits are of single-level kinds.)
TEST(ModFromEdits, AppliedToAPristineCopyGivesTheEditedBytes)
{
    const fs::path folder = freshFolder("mod-from-edits");
    const fs::path edited = writeGame(folder / "edited");
    writeGame(folder / "pristine");
    writePicture(folder / "pack" / "tile.png", 16, 16, 1);
    writePicture(folder / "pack" / "glass.png", 16, 16, 2);
    ASSERT_EQ(texriggerHere({"--import-folder", q(edited), "gen.txd", q(folder / "pack")}).exitCode, 0);
    ASSERT_EQ(texriggerHere({"--import", q(edited), "gen.txd", "tile", q(folder / "pack" / "glass.png")}).exitCode, 0);

    const std::vector<ExportItem> items = editedTextureItems(edited);
    std::vector<std::string> names;
    for (const ExportItem& item : items)
        names.push_back(item.txdName + "/" + item.imageName + " " + std::to_string(item.pos));
    EXPECT_EQ(names, (std::vector<std::string>{"gen.txd/tile 1", "gen.txd/glass 2"}));

    const fs::path mod = folder / "pack.GTA3_Mod";
    const testing_support::ProgramRun made = texrigger({"--make-mod-from-edits", q(edited), q(mod)});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const testing_support::ProgramRun applied = testing_support::runProgram(
        "modsplicer", {"--apply", q(mod), "--game-dir", q(folder / "pristine")});
    ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
    EXPECT_EQ(fileBytes(folder / "pristine" / "gta3.img"), fileBytes(folder / "edited" / "gta3.img"));

    // Nothing edited: no mod.
    const fs::path untouched = writeGame(folder / "untouched");
    EXPECT_EQ(texriggerHere({"--make-mod-from-edits", q(untouched), q(folder / "none.GTA3_Mod")}).exitCode, 1);
    EXPECT_FALSE(fs::exists(folder / "none.GTA3_Mod"));
}

} // namespace
} // namespace tr
