// Edits that change the data file's length and write a companion range (a
// directory row): every other byte kept, undo exact to the byte and the
// length, and a kill at any moment leaves files that undo takes back, with
// no directory row ever pointing at bytes not yet written.
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "journal/journal_records.h"

#include "case_folder.h"
#include "children_side_by_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <cstring>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path freshFolder() { return test::caseFolder("tr-journal-tests"); }

Bytes noise(size_t count, uint32_t seed) { return test::noiseBytes(count, seed); }

constexpr size_t DataSize = 10000;
constexpr size_t DirSize = 256;

struct Write {
    int64_t offset;
    size_t count;
    uint32_t seed;
};

// One growing edit: data ranges, perhaps a length, perhaps a directory row.
struct Shape {
    const char* what;
    std::vector<Write> writes;
    std::optional<int64_t> length;
    std::optional<Write> row;
};

const Shape Shapes[] = {
    {"append_with_a_directory_row", {{int64_t(DataSize), 3000, 1}}, std::nullopt, Write{32, 32, 2}},
    {"a_region_rewritten_longer", {{4000, 7000, 3}}, 11000, Write{64, 32, 4}},
    {"a_shorter_length", {{2000, 500, 5}, {5000, 700, 6}}, 6000, Write{96, 8, 7}},
    {"a_length_only_longer", {}, 12345, std::nullopt},
    {"a_length_only_shorter", {}, 7777, std::nullopt},
};

struct Files {
    fs::path data, dir;
    Bytes dataBefore = noise(DataSize, 90), dirBefore = noise(DirSize, 91);
    Bytes dataAfter, dirAfter;

    Files(const fs::path& folder, const Shape& shape) : data(folder / "gta3.img"), dir(folder / "gta3.dir")
    {
        dataAfter = dataBefore;
        for (const Write& w : shape.writes) {
            const Bytes bytes = noise(w.count, w.seed);
            if (dataAfter.size() < w.offset + w.count)
                dataAfter.resize(w.offset + w.count);
            std::copy(bytes.begin(), bytes.end(), dataAfter.begin() + w.offset);
        }
        if (shape.length)
            dataAfter.resize(size_t(*shape.length));
        dirAfter = dirBefore;
        if (shape.row) {
            const Bytes bytes = noise(shape.row->count, shape.row->seed);
            std::copy(bytes.begin(), bytes.end(), dirAfter.begin() + shape.row->offset);
        }
        reset();
    }
    void reset() const
    {
        writeWholeFile(data, dataBefore);
        writeWholeFile(dir, dirBefore);
        fs::remove(journalPathFor(data));
    }
    CommitResult commit(const Shape& shape) const
    {
        JournaledWrite w(data, shape.what);
        for (const Write& write : shape.writes)
            w.add(write.offset, noise(write.count, write.seed), "entry");
        if (shape.length)
            w.setLength(*shape.length);
        if (shape.row)
            w.addCompanion(dir, shape.row->offset, noise(shape.row->count, shape.row->seed), "row");
        return w.commit();
    }
    bool pristine() const { return readWholeFile(data) == dataBefore && readWholeFile(dir) == dirBefore; }
};

class GrowingEdit : public ::testing::TestWithParam<Shape> {};

TEST_P(GrowingEdit, IsJournaledAndUndoneToTheByteAndTheLength)
{
    const Shape& shape = GetParam();
    const Files f(freshFolder(), shape);
    const CommitResult result = f.commit(shape);
    EXPECT_TRUE(result.failure.empty()) << result.failure;
    EXPECT_EQ(readWholeFile(f.data), f.dataAfter);
    EXPECT_EQ(readWholeFile(f.dir), f.dirAfter);

    const JournalContents history = readJournal(f.data);
    ASSERT_TRUE(history.problem.empty()) << history.problem;
    ASSERT_EQ(history.edits.size(), 1u);
    const JournalEdit& edit = history.edits[0];
    EXPECT_TRUE(edit.complete);
    EXPECT_EQ(edit.oldLength, int64_t(DataSize));
    EXPECT_EQ(edit.newLength, int64_t(f.dataAfter.size()));
    EXPECT_EQ(edit.ranges.size(), shape.writes.size());
    ASSERT_EQ(edit.companions.size(), shape.row ? 1u : 0u);
    if (shape.row) {
        EXPECT_EQ(edit.companions[0].file, fs::absolute(f.dir));
        EXPECT_EQ(edit.companions[0].range.offset, shape.row->offset);
    }

    // The same edit once more changes nothing and is no step of the history.
    EXPECT_TRUE(f.commit(shape).alreadyInPlace);
    EXPECT_EQ(readJournal(f.data).edits.size(), 1u);

    undoNewestEdit(f.data);
    EXPECT_TRUE(f.pristine());
    EXPECT_FALSE(fs::exists(journalPathFor(f.data)));
}

// A directory row changed since, or a data file of another length, refuses
// the undo before anything is written.
TEST_P(GrowingEdit, AFileChangedSinceRefusesTheUndo)
{
    const Shape& shape = GetParam();
    const Files f(freshFolder(), shape);
    f.commit(shape);
    Bytes longer = f.dataAfter;
    longer.push_back(7);
    writeWholeFile(f.data, longer);
    EXPECT_THROW(undoNewestEdit(f.data), Error);
    EXPECT_EQ(readWholeFile(f.data), longer);
    EXPECT_EQ(readWholeFile(f.dir), f.dirAfter);
    writeWholeFile(f.data, f.dataAfter);
    if (shape.row) {
        Bytes changed = f.dirAfter;
        changed[size_t(shape.row->offset)] ^= 1;
        writeWholeFile(f.dir, changed);
        EXPECT_THROW(undoNewestEdit(f.data), Error);
        EXPECT_EQ(readWholeFile(f.data), f.dataAfter);
        writeWholeFile(f.dir, f.dirAfter);
    }
    undoNewestEdit(f.data);
    EXPECT_TRUE(f.pristine());
}

// The edit stopped at each of its steps in turn, as a crash would stop it:
// a directory row is never written before the data is synced, and undo
// gives both files back.
TEST_P(GrowingEdit, AStopAtEachStepIsUndone)
{
    const Shape& shape = GetParam();
    const Files f(freshFolder(), shape);
    std::vector<JournalStep> steps;
    {
        const JournalStepHook count([&](JournalStep step, size_t) { steps.push_back(step); });
        f.commit(shape);
    }
    undoNewestEdit(f.data);
    ASSERT_TRUE(f.pristine());
    const auto dataSynced = std::find(steps.begin(), steps.end(), JournalStep::DataSynced);
    ASSERT_NE(dataSynced, steps.end());
    for (auto at = steps.begin(); at != dataSynced; ++at)
        EXPECT_NE(*at, JournalStep::CompanionWritten) << "a row written before the data is synced";
    for (size_t stop = 0; stop < steps.size(); ++stop) {
        size_t seen = 0;
        {
            const JournalStepHook crash([&](JournalStep, size_t) {
                if (seen++ == stop)
                    throw std::runtime_error("power lost");
            });
            EXPECT_THROW(f.commit(shape), std::runtime_error);
        }
        if (shape.row && readWholeFile(f.dir) != f.dirBefore) {
            EXPECT_EQ(readWholeFile(f.data), f.dataAfter) << "stop " << stop;
        }
        undoNewestEdit(f.data);
        EXPECT_TRUE(f.pristine()) << "stop " << stop;
        f.reset();
    }
}

// The edit run in a child killed with SIGKILL at a random moment. After
// each kill the files are pristine, or the edit is recorded and undo gives
// every byte and the old length back; a directory row holding its new bytes
// means every new byte of the data file is there.
//
// The kills run Copies at a time, each child on files of its own folder,
// all started together, as are the uninterrupted runs that time them: each
// child is timed beside as many others, started in the same order, as it
// is killed beside, so a slice of its timed run is a slice of the run it is
// killed in, on two processors as on many. The moments are drawn in the
// order of the kills from one generator, as one series would draw them, and
// a round's kills fall in neighbouring slices: each child has the others
// beside it up to its kill as in its timed run. No outcome depends on the
// timing; each round's files are checked once all its children have ended.
TEST_P(GrowingEdit, AKillAtAnyMomentIsUndoneAndNeverLeavesARowAhead)
{
    const Shape& shape = GetParam();
    constexpr size_t Copies = 3;
    const fs::path folder = freshFolder();
    std::vector<Files> copies;
    for (size_t c = 0; c < Copies; ++c) {
        fs::create_directories(folder / std::to_string(c));
        copies.emplace_back(folder / std::to_string(c), shape);
    }
    const auto startAll = [&] {
        std::vector<test::StartedChild> children;
        for (const Files& f : copies)
            children.push_back(test::startChild([&] {
                const pid_t child = fork();
                if (child == 0) {
                    try {
                        f.commit(shape);
                    } catch (...) {
                        _exit(2);
                    }
                    _exit(0);
                }
                return child;
            }));
        return children;
    };
    // How long an edit takes here, so that the kills fall across all of it.
    const std::vector<test::EndedChild> measured = test::awaitEach(startAll());
    std::vector<int64_t> spans; // microseconds
    for (size_t c = 0; c < Copies; ++c) {
        ASSERT_EQ(measured[c].status, 0) << "copy " << c;
        undoNewestEdit(copies[c].data);
        ASSERT_TRUE(copies[c].pristine()) << "copy " << c;
        spans.push_back(measured[c].took.count() * 5 / 4 + 1);
    }

    // One kill at a random moment of each of Kills equal slices of the edit
    // and a quarter beyond: no two kills are more than two slices apart
    // (1/12 of the span), closer than 40 kills at moments drawn from the
    // whole span at random fall on average.
    constexpr int Kills = 24; // per shape: 120 over the table
    static_assert(Kills % Copies == 0, "every round kills each copy once");
    std::mt19937 random(1234);
    int recorded = 0, interrupted = 0; // how the kills fell, for the record

    for (int round = 0; round < Kills / int(Copies); ++round) {
        std::vector<std::chrono::microseconds> delays;
        for (size_t c = 0; c < Copies; ++c) {
            const int k = round * int(Copies) + int(c);
            delays.emplace_back((k * spans[c] + int64_t(random() % uint32_t(spans[c]))) / Kills);
        }
        test::killEachAfter(startAll(), delays);
        for (size_t c = 0; c < Copies; ++c) {
            const Files& f = copies[c];
            const int k = round * int(Copies) + int(c);
            SCOPED_TRACE("copy " + std::to_string(c));
            const Bytes dir = readWholeFile(f.dir);
            if (shape.row && dir != f.dirBefore) {
                ASSERT_EQ(readWholeFile(f.data), f.dataAfter) << "kill " << k << ": the row is ahead of the data";
            }
            const JournalContents history = readJournal(f.data);
            if (history.edits.empty()) {
                ASSERT_TRUE(f.pristine()) << "kill " << k << ": changed with no edit recorded";
            } else {
                ++recorded;
                interrupted += history.edits.back().complete ? 0 : 1;
                undoNewestEdit(f.data);
                ASSERT_TRUE(f.pristine()) << "kill " << k << ": undo left other bytes";
            }
            // Both files are as they were, just checked: only a journal
            // the kill left before its first edit record stays to go.
            fs::remove(journalPathFor(f.data));
        }
    }
    RecordProperty("recorded", recorded);
    RecordProperty("interrupted", interrupted);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GrowingEdit, ::testing::ValuesIn(Shapes),
                         [](const auto& info) { return std::string(info.param.what); });

// The directory beside the archive is found beside it still when the game
// folder has moved since the edit.
TEST(GrowingEdit, AMovedGameFolderStillUndoes)
{
    const fs::path folder = freshFolder();
    const Shape& shape = Shapes[0];
    fs::create_directories(folder / "game");
    const Files f(folder / "game", shape);
    f.commit(shape);
    fs::rename(folder / "game", folder / "moved");
    const fs::path data = folder / "moved" / f.data.filename();
    ASSERT_EQ(readJournal(data).edits.at(0).companions.at(0).file, folder / "moved" / f.dir.filename());
    undoNewestEdit(data);
    EXPECT_EQ(readWholeFile(data), f.dataBefore);
    EXPECT_EQ(readWholeFile(folder / "moved" / f.dir.filename()), f.dirBefore);
}

// A journal written before edits could change a file's length (an edit
// record without lengths) still reads and undoes.
TEST(GrowingEdit, AnEditRecordWithoutLengthsStillUndoes)
{
    const fs::path folder = freshFolder();
    const fs::path data = folder / "mytex.txd";
    const Bytes before = noise(2000, 1), bytes = noise(700, 2);
    Bytes after = before;
    std::copy(bytes.begin(), bytes.end(), after.begin() + 900);
    writeWholeFile(data, after);
    {
        File journal(journalPathFor(data), File::Mode::CreateNew);
        journal.write(journal::Signature.data(), journal::Signature.size());
        const std::string label = "Import road into mytex.txd", name = "road";
        std::vector<uint8_t> payload;
        appendU64(payload, 1);
        appendU64(payload, 1700000000);
        appendU32(payload, uint32_t(label.size()));
        payload.insert(payload.end(), label.begin(), label.end());
        appendU32(payload, 1);
        appendU64(payload, 900);
        appendU32(payload, uint32_t(bytes.size()));
        appendU32(payload, uint32_t(name.size()));
        payload.insert(payload.end(), name.begin(), name.end());
        for (const uint64_t h : journal::segmentHashes(900, bytes.data(), bytes.size()))
            appendU64(payload, h);
        payload.insert(payload.end(), before.begin() + 900, before.begin() + 1600);
        journal::RecordWriter record(journal, journal::KindEdit, payload.size());
        record.write(payload.data(), payload.size());
        record.finish();
        journal::writeCompletionMark(journal, 1);
    }
    const JournalContents history = readJournal(data);
    ASSERT_TRUE(history.problem.empty()) << history.problem;
    ASSERT_EQ(history.edits.size(), 1u);
    EXPECT_TRUE(history.edits[0].complete);
    EXPECT_FALSE(history.edits[0].lengthChanged());
    EXPECT_EQ(history.edits[0].bytes(), 700);
    const UndoResult undone = undoNewestEdit(data);
    EXPECT_EQ(undone.restored, std::vector<std::string>({"road"}));
    EXPECT_EQ(readWholeFile(data), before);
}

// A write that a file-size limit stops part-way, inside a sector: the range
// holds the new bytes up to the limit and the old ones behind it. The
// failure names the file and the way back, and undo takes the cut write
// back whole.
TEST(GrowingEdit, AWriteCutByAFileSizeLimitIsUndone)
{
    const fs::path folder = freshFolder();
    const fs::path data = folder / "gta3.img";
    const Bytes before = noise(10000, 1);
    writeWholeFile(data, before);
    constexpr rlim_t Limit = 5123;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 3;
        try {
            JournaledWrite w(data, "big import");
            w.add(4000, noise(2000, 2), "road");
            w.add(100, noise(50, 3), "wall");
            const CommitResult result = w.commit();
            code = !result[0] && result[1] ? 0 : 1;
            [[maybe_unused]] const ssize_t n = write(pipeEnds[1], result.failure.data(), result.failure.size());
        } catch (const std::exception& e) {
            [[maybe_unused]] const ssize_t n = write(pipeEnds[1], e.what(), strlen(e.what()));
        }
        _exit(code);
    }
    close(pipeEnds[1]);
    std::string failure;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        failure.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << failure;
    EXPECT_NE(failure.find(data.string()), std::string::npos) << failure;
    EXPECT_NE(failure.find("may be partly written"), std::string::npos) << failure;
    EXPECT_NE(failure.find("texrigger --undo"), std::string::npos) << failure;
    EXPECT_NE(failure.find("modsplicer --undo"), std::string::npos) << failure;

    Bytes cut = before;
    const Bytes road = noise(2000, 2), wall = noise(50, 3);
    std::copy(road.begin(), road.begin() + long(Limit - 4000), cut.begin() + 4000);
    std::copy(wall.begin(), wall.end(), cut.begin() + 100);
    ASSERT_EQ(readWholeFile(data), cut) << "the write stopped at the limit, the other range went through";
    const JournalContents history = readJournal(data);
    ASSERT_EQ(history.edits.size(), 1u);
    EXPECT_FALSE(history.edits[0].complete);
    // Behind a cut write the range holds its old bytes: a change there is
    // no cut of ours, and refuses the undo.
    Bytes spoiled = cut;
    spoiled[5900] ^= 1;
    writeWholeFile(data, spoiled);
    EXPECT_THROW(undoNewestEdit(data), Error);
    EXPECT_EQ(readWholeFile(data), spoiled);
    writeWholeFile(data, cut);
    undoNewestEdit(data);
    EXPECT_EQ(readWholeFile(data), before);
}

// A range of the data file written after the data (a version-2 archive's
// row): written last, undone exactly; over the edit's own bytes or past the
// shorter of the two lengths it is refused before anything is written.
TEST(GrowingEdit, ARangeAfterTheDataIsWrittenLastAndRefusedOverTheEdit)
{
    const fs::path data = freshFolder() / "gta3.img";
    const Bytes before = noise(DataSize, 11);
    writeWholeFile(data, before);
    const struct {
        const char* what;
        int64_t rowAt;
        std::optional<int64_t> length;
        bool refused;
    } cases[] = {
        {"clear_of_the_data", 8, std::nullopt, false},
        {"over_the_appended_bytes", int64_t(DataSize) + 10, std::nullopt, true},
        {"over_a_range", 4000, std::nullopt, true},
        {"past_a_shorter_length", 9000, 8000, true},
    };
    for (const auto& c : cases) {
        JournaledWrite w(data, c.what);
        w.add(4000, noise(100, 12), "bytes");
        w.add(int64_t(DataSize), noise(3000, 13), "appended");
        if (c.length)
            w.setLength(*c.length);
        w.addAfterData(c.rowAt, noise(6, 14), "row");
        std::vector<JournalStep> steps;
        const JournalStepHook hook([&](JournalStep step, size_t) { steps.push_back(step); });
        if (c.refused) {
            EXPECT_THROW(w.commit(), Error) << c.what;
            EXPECT_EQ(readWholeFile(data), before) << c.what;
            continue;
        }
        w.commit();
        ASSERT_FALSE(steps.empty());
        const auto at = [&](JournalStep step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
        EXPECT_LT(at(JournalStep::DataSynced), at(JournalStep::CompanionWritten)) << c.what;
        EXPECT_LT(at(JournalStep::CompanionWritten), long(steps.size())) << c.what;
        const Bytes after = readWholeFile(data);
        EXPECT_EQ(Bytes(after.begin() + c.rowAt, after.begin() + c.rowAt + 6), noise(6, 14)) << c.what;
        undoNewestEdit(data);
        EXPECT_EQ(readWholeFile(data), before) << c.what;
    }
}

} // namespace
} // namespace tr
