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
#include <functional>
#include <optional>
#include <thread>
#include <utility>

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

// Whether the process has file open. A command waiting for the data file's
// lock keeps the descriptor it locks through open for all of its wait.
bool hasOpen(qint64 pid, const fs::path& file)
{
    std::error_code error;
    fs::directory_iterator descriptor("/proc/" + std::to_string(pid) + "/fd", error);
    for (; !error && descriptor != fs::directory_iterator(); descriptor.increment(error)) {
        std::error_code gone; // the process may end while it is looked at
        if (fs::equivalent(descriptor->path(), file, gone))
            return true;
    }
    return false;
}

struct BesideRun {
    ProgramRun run;
    // From the last look that did not yet find the data file open in the
    // program to its end: it opened the file, and so began its wait, within
    // this time, however slowly it started.
    std::chrono::steady_clock::duration sinceReached{};
};

// Runs a program while the test holds the data file's lock: until the
// program ends, or for hold after the program has reached the file. So the
// program meets the held lock however slowly it starts, and the hold is
// counted from about where its own wait begins, not from before the
// program existed.
constexpr int LookEveryMs = 5;

BesideRun runBesideAHolder(const fs::path& data, const char* program, const QStringList& arguments,
                           std::optional<std::chrono::milliseconds> hold,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    std::optional<EditLock> lock(std::in_place, data);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(testing_support::programPath(program));
    process.setArguments(arguments);
    process.start();
    auto notYet = std::chrono::steady_clock::now();
    bool reached = false;
    if (process.waitForStarted(60000))
        for (;;) {
            const auto look = std::chrono::steady_clock::now();
            if ((reached = hasOpen(process.processId(), data)))
                break;
            notYet = look;
            if (process.waitForFinished(LookEveryMs))
                break;
        }
    EXPECT_TRUE(reached) << program << " ended without opening " << data.string();
    if (hold) {
        if (reached)
            std::this_thread::sleep_for(*hold);
        lock.reset();
    }
    process.waitForFinished(60000);
    const auto ended = std::chrono::steady_clock::now();
    const bool exited = process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
    return {{exited ? process.exitCode() : -1, process.readAllStandardOutput().toStdString(),
             process.readAllStandardError().toStdString()},
            ended - notYet};
}

// Runs a program while the test holds the data file's lock for longer than
// any command waits; it must have waited before giving up. A refused
// command is given a short wait of its own (TR_LOCK_WAIT_MS in its
// environment): longer than a command takes from opening the file to its
// end, so one that did not wait would come back sooner (up to 110 ms under
// the sanitizers with a family's programs all running at once on two
// cores, most of it the sanitizers' checks at exit), and short beside the
// suite.
constexpr std::chrono::milliseconds ShortWait{200};

ProgramRun runWhileLocked(const fs::path& data, const char* program, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TR_LOCK_WAIT_MS", QString::number(ShortWait.count()));
    const BesideRun refused = runBesideAHolder(data, program, arguments, std::nullopt, environment);
    EXPECT_GE(refused.sinceReached, ShortWait) << "it gave up without waiting";
    return refused.run;
}

// A holder that lets go well within the wait the program takes (the
// suite's, or the real one).
constexpr std::chrono::milliseconds BriefHold{150};

ProgramRun runBesideABriefHolder(const fs::path& data, const char* program, const QStringList& arguments)
{
    EXPECT_GT(editLockWait(), 2 * BriefHold);
    return runBesideAHolder(data, program, arguments, BriefHold).run;
}

// Runs every scene on a thread of its own, all at once, so that their waits
// overlap. Each scene has a folder, a data file and a lock of its own, and
// no check of a scene hangs on how quickly its programs start and run
// beside the others': a refused program gives up only after its wait,
// which begins once it has opened the file, so it ends no sooner than the
// wait after the last look that did not find the file open, however slowly
// it started; a holder that lets go starts counting only once the program
// has reached the file, and lets go long before the wait the program began
// there can run out (unless this thread is kept from running for a quarter
// of a second). Under the contention the family's programs make on two
// cores a program opens the file up to 170 ms after it was started (30-60
// alone), which these times never count.
void runAtOnce(const std::vector<std::pair<std::string, std::function<void()>>>& scenes)
{
    std::vector<std::thread> threads;
    for (const auto& named : scenes)
        threads.emplace_back([&named] {
            SCOPED_TRACE(named.first);
            try {
                named.second();
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

void writerScene(const Writer& w, const Scene& s)
{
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

// Without the variable a writer waits the real wait (five seconds, which
// FileLock.TheWaitIsFiveSecondsUnlessTheEnvironmentNamesAnother in io_tests
// holds the unset variable to): it is still waiting, and then goes on,
// when a holder lets go 300 ms after the suite's own wait would have given
// up, counted from when the program reached the file (before its own
// wait begins, so that wait would have run out well before). Waiting out
// all five seconds proves no more of the program and would cost the suite
// five seconds.
void realWaitScene(const Scene& s)
{
    const std::chrono::milliseconds hold = editLockWait() + std::chrono::milliseconds(300);
    ASSERT_LT(hold, EditLockWait - std::chrono::milliseconds(1000)) << "the suite's wait leaves no room to tell them apart";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TR_LOCK_WAIT_MS");
    const BesideRun beside = runBesideAHolder(s.data, "modsplicer", writers()[3].arguments(s), hold, environment);
    const ProgramRun& applied = beside.run;
    const auto took = beside.sinceReached;
    EXPECT_EQ(applied.exitCode, 0) << "it gave up within " << hold.count() << " ms: " << applied.out << applied.err;
    EXPECT_GE(took, hold - std::chrono::milliseconds(100)) << "it did not wait for the holder";
}

// Every writer of the table in a scene of its own, and beside them one
// writer without the suite's short wait (its long hold is the longest
// scene: with the others at once, theirs fit within it).
TEST(TwoWriters, TheSecondWaitsThenStopsWithoutWritingOrGoesOnOnceTheFirstIsDone)
{
    std::vector<Scene> scenes;
    for (const Writer& w : writers())
        scenes.push_back(makeScene(freshFolder(std::string("two-writers-") + w.name)));
    const Scene realWait = makeScene(freshFolder("two-writers-real-wait"));
    std::vector<std::pair<std::string, std::function<void()>>> work;
    for (size_t k = 0; k < writers().size(); ++k)
        work.emplace_back(writers()[k].name, [&, k] { writerScene(writers()[k], scenes[k]); });
    work.emplace_back("without the suite's short wait", [&] { realWaitScene(realWait); });
    runAtOnce(work);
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

void readerScene(const Reader& r, const Scene& s)
{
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

// Every reader of the table in a scene of its own, all at once.
TEST(ReaderBesideWriter, WaitsForTheWriterThenStopsLeavingNothingOrGoesOnOnceItIsDone)
{
    std::vector<Scene> scenes;
    for (const Reader& r : readers())
        scenes.push_back(makeScene(freshFolder(std::string("reader-beside-writer-") + r.name)));
    std::vector<std::pair<std::string, std::function<void()>>> work;
    for (size_t k = 0; k < readers().size(); ++k)
        work.emplace_back(readers()[k].name, [&, k] { readerScene(readers()[k], scenes[k]); });
    runAtOnce(work);
}

} // namespace
} // namespace tr
