// One writer per game file, across programs: every command that changes a
// data file (texrigger --import, --import-folder, --undo; modsplicer
// --apply, --undo), run as its own process while another holds the data
// file's lock (the test itself, with the EditLock every writer takes),
// waits, then stops with the message naming the file, exit != 0, having
// written nothing, and the journal still undoes what it held. A holder
// that lets go within the wait lets the same command through. Readers (a
// listing, a saved picture, an export, a mod) wait for a writer alike and
// leave nothing behind when they stop.
#include "cached_fixture.h"
#include "editor/editor_fixture.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/edit_journal.h"
#include "program_run.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace tr {
namespace {

using test::fileBytes;
using test::freshFolder;
using testing_support::ProgramRun;
using testing_support::runProgram;
namespace fs = std::filesystem;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

void writeGame(const fs::path& folder)
{
    fs::create_directories(folder);
    sample::writeArchive(
        folder / "gta3.dir",
        {{"gen.txd", sample::dictionary({sample::colour32Record("tile", "", 16, 16,
                                                                  sample::picture32(16, 16, "t", true, 1)),
                                         sample::colour32Record("glass", "", 16, 16,
                                                                  sample::picture32(16, 16, "g", true, 2))})}});
}

void writePicture(const fs::path& file, int seed)
{
    fs::create_directories(file.parent_path());
    const sample::Bytes bgra = sample::picture32(16, 16, file.stem().string(), true, seed);
    ASSERT_TRUE(QImage(bgra.data(), 16, 16, 64, QImage::Format_ARGB32).copy().save(q(file)));
}

// A game whose newest edit is a mod's: every writer of the table has
// something to do on it (an undo undoes the mod, an apply applies it again).
struct Scene {
    fs::path folder, game, data, mod, pictures;
    std::vector<uint8_t> pristine;
};

Scene sceneIn(const fs::path& folder)
{
    return {folder, folder / "game", folder / "game" / "gta3.img", folder / "pack.GTA3_Mod", folder / "pictures", {}};
}

// The game before the mod is kept beside it, as pristine.img.
void makeSceneIn(const fs::path& folder)
{
    const Scene s = sceneIn(folder);
    writeGame(s.game);
    writeGame(folder / "source");
    fs::copy_file(s.data, folder / "pristine.img");
    writePicture(s.pictures / "tile.png", 5);
    writePicture(s.pictures / "glass.png", 6);
    EXPECT_EQ(runProgram("texrigger", {"--import", q(folder / "source" / "gta3.dir"), "gen.txd", "tile",
                                       q(s.pictures / "glass.png")})
                  .exitCode,
              0);
    EXPECT_EQ(runProgram("texrigger", {"--make-mod-from-edits", q(folder / "source" / "gta3.dir"), q(s.mod)}).exitCode,
              0);
    const ProgramRun applied = runProgram("modsplicer", {"--apply", q(s.mod), "--game-dir", q(s.game)});
    EXPECT_EQ(applied.exitCode, 0) << applied.out << applied.err;
}

// Made once per build by the programs themselves (cached_fixture.h): the
// cases here are about what a second program does beside the first.
Scene makeScene(const fs::path& folder)
{
    const fs::path bin = std::getenv("TR_BIN_DIR");
    test::copyCachedFixture(folder, "two-writers-scene", makeSceneIn, {bin / "texrigger", bin / "modsplicer"});
    Scene s = sceneIn(folder);
    s.pristine = fileBytes(folder / "pristine.img");
    EXPECT_NE(fileBytes(s.data), s.pristine);
    return s;
}

struct Writer {
    const char* name;
    const char* program;
    std::function<QStringList(const Scene&)> arguments;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"import", "texrigger",
         [](const Scene& s) {
             return QStringList{"--import", q(s.game / "gta3.dir"), "gen.txd", "glass", q(s.pictures / "tile.png")};
         }},
        {"import_folder", "texrigger",
         [](const Scene& s) { return QStringList{"--import-folder", q(s.game / "gta3.dir"), "gen.txd", q(s.pictures)}; }},
        {"editor_undo", "texrigger", [](const Scene& s) { return QStringList{"--undo", q(s.game / "gta3.dir")}; }},
        {"apply", "modsplicer",
         [](const Scene& s) { return QStringList{"--apply", q(s.mod), "--game-dir", q(s.game)}; }},
        {"patcher_undo", "modsplicer",
         [](const Scene& s) { return QStringList{"--undo", q(s.mod), "--game-dir", q(s.game)}; }},
    };
    return all;
}

// Runs a program while the test holds the data file's lock for longer than
// any command waits; it must have waited before giving up. A refused
// command is given a short wait of its own (TR_LOCK_WAIT_MS in its
// environment): longer than a command takes to start and run, so one that
// did not wait would come back sooner (30-90 ms under the sanitizers), and
// short beside the suite.
constexpr std::chrono::milliseconds ShortWait{150};

ProgramRun runWhileLocked(const fs::path& data, const char* program, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TR_LOCK_WAIT_MS", QString::number(ShortWait.count()));
    const EditLock first(data);
    const auto start = std::chrono::steady_clock::now();
    ProgramRun run = runProgram(program, arguments, 60000, environment);
    // The program's wait starts after this clock's start, on the same clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, ShortWait) << "it gave up without waiting";
    return run;
}

// Runs a program while another holder keeps the lock for a while, but lets
// go well within the wait the program takes (the suite's, or the real one).
constexpr std::chrono::milliseconds BriefHold{150};

ProgramRun runBesideABriefHolder(const fs::path& data, const char* program, const QStringList& arguments)
{
    EXPECT_GT(editLockWait(), 2 * BriefHold);
    std::promise<void> held;
    std::thread first([&] {
        const EditLock lock(data);
        held.set_value();
        std::this_thread::sleep_for(BriefHold);
    });
    held.get_future().wait();
    ProgramRun run = runProgram(program, arguments);
    first.join();
    return run;
}

class TwoWriters : public ::testing::TestWithParam<Writer> {};

TEST_P(TwoWriters, TheSecondWaitsThenStopsWithoutWritingOrGoesOnOnceTheFirstIsDone)
{
    const Writer& w = GetParam();
    const Scene s = makeScene(freshFolder(std::string("two-writers-") + w.name));
    const std::vector<uint8_t> data = fileBytes(s.data);
    const std::vector<uint8_t> journal = fileBytes(journalPathFor(s.data));

    const ProgramRun refused = runWhileLocked(s.data, w.program, w.arguments(s));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.exitCode == -1, false) << "no crash";
    const std::string said = refused.out + refused.err;
    EXPECT_NE(said.find("Another program is changing " + s.data.string()), std::string::npos) << said;
    EXPECT_EQ(fileBytes(s.data), data) << "nothing written";
    EXPECT_EQ(fileBytes(journalPathFor(s.data)), journal) << "the journal as it was";

    // A first writer that finishes within the wait.
    const ProgramRun after = runBesideABriefHolder(s.data, w.program, w.arguments(s));
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;

    // However it went, the journal takes the game back to where it began
    // (its own undo, which --undo runs, here in the test's process).
    while (!readJournal(s.data).edits.empty())
        ASSERT_NO_THROW(undoNewestEdit(s.data));
    EXPECT_EQ(fileBytes(s.data), s.pristine);
}

INSTANTIATE_TEST_SUITE_P(Writers, TwoWriters, ::testing::ValuesIn(writers()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the variable a writer waits the real wait (five seconds, which
// FileLock.TheWaitIsFiveSecondsUnlessTheEnvironmentNamesAnother in io_tests
// holds the unset variable to): it is still waiting, and then goes on,
// when a holder lets go 300 ms after the suite's own wait would have given
// up (more than a command takes to start, so the command's own wait, begun
// once it has started, would have run out well before). Waiting out all five seconds proves no more of the
// program and would cost the suite five seconds.
TEST(TwoWriters, WithoutTheSuitesShortWaitAWriterWaitsBeyondIt)
{
    const Scene s = makeScene(freshFolder("two-writers-real-wait"));
    const std::chrono::milliseconds hold = editLockWait() + std::chrono::milliseconds(300);
    ASSERT_LT(hold, EditLockWait - std::chrono::milliseconds(1000)) << "the suite's wait leaves no room to tell them apart";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TR_LOCK_WAIT_MS");
    std::promise<void> held;
    std::thread holder([&] {
        const EditLock lock(s.data);
        held.set_value();
        std::this_thread::sleep_for(hold);
    });
    held.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun applied = runProgram("modsplicer", writers()[3].arguments(s), 60000, environment);
    const auto took = std::chrono::steady_clock::now() - start;
    holder.join();
    EXPECT_EQ(applied.exitCode, 0) << "it gave up within " << hold.count() << " ms: " << applied.out << applied.err;
    EXPECT_GE(took, hold - std::chrono::milliseconds(100)) << "it did not wait for the holder";
}

// An export list of one line for the texture glass, with the place and
// length its own listing gives.
fs::path glassExportList(const Scene& s)
{
    const ProgramRun listed = runProgram("texrigger", {"--list", q(s.game / "gta3.dir"), "gen.txd"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    std::string fpos, size;
    for (const std::string& line : testing_support::outputLines(listed.out)) {
        QStringList cells = QString::fromStdString(line).split('\t');
        if (cells.size() > 7 && cells[1] == "glass") { // Pos Name Desc Type Dimensions Size SizeBytes FPos
            size = cells[6].toStdString();
            fpos = cells[7].toStdString();
        }
    }
    EXPECT_FALSE(fpos.empty());
    const fs::path list = s.folder / "glass.txt";
    std::ofstream(list, std::ios::binary) << s.data.string() << "|gta3.img|gen.txd|glass|32|" << fpos << "|" << size
                                          << "\r\n";
    return list;
}

// Commands that read texture bytes to list, save, export or pack them.
struct Reader {
    const char* name;
    std::function<QStringList(const Scene&, const fs::path& out)> arguments;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> all = {
        {"list", [](const Scene& s, const fs::path&) { return QStringList{"--list", q(s.game / "gta3.dir"), "gen.txd"}; }},
        {"save_tga",
         [](const Scene& s, const fs::path& out) {
             return QStringList{"--save-tga", q(s.game / "gta3.dir"), "gen.txd", "glass", q(out)};
         }},
        {"export_all",
         [](const Scene& s, const fs::path& out) { return QStringList{"--export-all", q(s.game / "gta3.dir"), "-", q(out)}; }},
        {"make_mod", [](const Scene& s, const fs::path& out) { return QStringList{"--make-mod", q(glassExportList(s)), q(out)}; }},
        {"make_mod_from_edits",
         [](const Scene& s, const fs::path& out) {
             return QStringList{"--make-mod-from-edits", q(s.game / "gta3.dir"), q(out)};
         }},
    };
    return all;
}

class ReaderBesideWriter : public ::testing::TestWithParam<Reader> {};

TEST_P(ReaderBesideWriter, WaitsForTheWriterThenStopsLeavingNothingOrGoesOnOnceItIsDone)
{
    const Reader& r = GetParam();
    const Scene s = makeScene(freshFolder(std::string("reader-beside-writer-") + r.name));
    const fs::path out = s.folder / "out";
    const QStringList arguments = r.arguments(s, out);

    const ProgramRun refused = runWhileLocked(s.data, "texrigger", arguments);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.exitCode, -1) << "no crash";
    const std::string said = refused.out + refused.err;
    EXPECT_NE(said.find("Another program is changing " + s.data.string()), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(out)) << "nothing saved, exported or packed";

    const ProgramRun after = runBesideABriefHolder(s.data, "texrigger", arguments);
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderBesideWriter, ::testing::ValuesIn(readers()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tr
