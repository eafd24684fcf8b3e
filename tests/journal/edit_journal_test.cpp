// The undo journal: edits undone newest first end byte for byte at the
// original file, whatever point a crash stopped an edit at; a file changed
// since, or a journal cut short or damaged, never leads to a write.
#include "io/error.h"
#include "io/file.h"
#include "io/file_lock.h"
#include "journal/edit_journal.h"
#include "journal/journal_records.h"

#include "case_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <random>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path freshFolder() { return test::caseFolder("tr-journal-tests"); }

Bytes noise(size_t count, uint32_t seed) { return test::noiseBytes(count, seed); }

// A data file and two edits of it: the second overlaps the first and also
// writes one range twice, as a mod holding the same texture twice does.
struct Scene {
    fs::path data;
    Bytes original, afterFirst, afterSecond;

    static void apply(Bytes& file, int64_t at, const Bytes& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), file.begin() + at);
    }

    void firstEdit(JournaledWrite& w)
    {
        w.add(100, noise(300, 1), "road");
        w.add(5000, noise(64, 2), "wall");
    }
    void secondEdit(JournaledWrite& w)
    {
        w.add(250, noise(400, 3), "road again");
        w.add(7000, noise(128, 4), "sky");
        w.add(7000, noise(128, 5), "sky twice");
    }

    explicit Scene(const fs::path& folder) : data(folder / "gta3.img"), original(noise(10000, 9))
    {
        writeWholeFile(data, original);
        afterFirst = original;
        apply(afterFirst, 100, noise(300, 1));
        apply(afterFirst, 5000, noise(64, 2));
        afterSecond = afterFirst;
        apply(afterSecond, 250, noise(400, 3));
        apply(afterSecond, 7000, noise(128, 5));
    }
};

TEST(EditJournal, EditsUndoneNewestFirstEndAtTheOriginalFile)
{
    Scene s(freshFolder());
    JournaledWrite first(s.data, "Import road into generic.txd");
    s.firstEdit(first);
    EXPECT_EQ(first.commit(), std::vector<bool>({true, true}));
    JournaledWrite second(s.data, "hd_roads.GTA3_Mod");
    s.secondEdit(second);
    EXPECT_EQ(second.commit(), std::vector<bool>({true, true, true})) << "one answer per add";
    EXPECT_EQ(readWholeFile(s.data), s.afterSecond);

    const JournalContents history = readJournal(s.data);
    ASSERT_TRUE(history.problem.empty()) << history.problem;
    ASSERT_EQ(history.edits.size(), 2u);
    EXPECT_EQ(history.edits[1].label, "hd_roads.GTA3_Mod");
    EXPECT_TRUE(history.edits[1].complete);
    ASSERT_EQ(history.edits[1].ranges.size(), 2u) << "the two writes of one texture are one range";
    EXPECT_EQ(history.edits[1].ranges[1].name, "sky, sky twice");
    EXPECT_EQ(history.edits[1].bytes(), 400 + 128);

    const UndoResult undone = undoNewestEdit(s.data);
    EXPECT_EQ(undone.edit.label, "hd_roads.GTA3_Mod");
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
    undoNewestEdit(s.data, std::string("Import road into generic.txd"));
    EXPECT_EQ(readWholeFile(s.data), s.original);
    EXPECT_FALSE(fs::exists(journalPathFor(s.data))) << "an empty history leaves no journal";
    EXPECT_THROW(undoNewestEdit(s.data), Error);
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

// A mod applied twice: the second run finds every range already holding its
// bytes. The file is left alone (not even its time changes) and no record is
// written: the run is no step of the undo history. Where the caller says it
// saw the bytes in place (a patch run, which read each texture), such a range
// of an edit that does write is left out of its record; a range seen in place
// but changed since is journaled and written like any other.
class RangesInPlace : public ::testing::TestWithParam<bool> {};

TEST_P(RangesInPlace, AreNeverWrittenAndJournaledOnlyWhenUntold)
{
    const bool seen = GetParam();
    Scene s(freshFolder());
    JournaledWrite first(s.data, "first");
    s.firstEdit(first);
    EXPECT_FALSE(first.commit().alreadyInPlace);
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(s.data, longAgo);
    const Bytes journal = readWholeFile(journalPathFor(s.data));

    JournaledWrite again(s.data, "first again");
    again.add(100, noise(300, 1), "road", seen);
    again.add(5000, noise(64, 2), "wall", seen);
    const CommitResult twice = again.commit();
    EXPECT_EQ(twice, std::vector<bool>({true, true})) << "a range already in place counts as written";
    EXPECT_TRUE(twice.alreadyInPlace);
    EXPECT_EQ(fs::last_write_time(s.data), longAgo);
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
    EXPECT_EQ(readWholeFile(journalPathFor(s.data)), journal) << "no record for an edit that wrote nothing";

    JournaledWrite mixed(s.data, "mixed");
    mixed.add(100, noise(300, 1), "road", seen);
    mixed.add(7000, noise(128, 5), "sky", seen); // if seen so, then not so any more
    const CommitResult some = mixed.commit();
    EXPECT_EQ(some, std::vector<bool>({true, true}));
    EXPECT_FALSE(some.alreadyInPlace);
    Bytes afterMixed = s.afterFirst;
    Scene::apply(afterMixed, 7000, noise(128, 5));
    EXPECT_EQ(readWholeFile(s.data), afterMixed);

    const JournalContents history = readJournal(s.data);
    ASSERT_TRUE(history.problem.empty()) << history.problem;
    ASSERT_EQ(history.edits.size(), 2u);
    ASSERT_EQ(history.edits[1].ranges.size(), seen ? 1u : 2u);
    EXPECT_EQ(history.edits[1].ranges.back().name, "sky");

    const UndoResult undone = undoNewestEdit(s.data);
    EXPECT_EQ(undone.restored.back(), "sky");
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
    EXPECT_EQ(undoNewestEdit(s.data).edit.label, "first");
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

INSTANTIATE_TEST_SUITE_P(EditJournal, RangesInPlace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("SeenByTheCaller") : std::string("FoundAtTheCommit");
                         });

// The check an edit asks for sees the data file as the locked commit does,
// and its refusal leaves the file and the journal as they were.
TEST(EditJournal, ACheckUnderTheLockRefusesBeforeAnythingIsWritten)
{
    Scene s(freshFolder());
    JournaledWrite first(s.data, "first");
    s.firstEdit(first);
    first.commit();
    const std::vector<uint8_t> journal = readWholeFile(journalPathFor(s.data));

    JournaledWrite second(s.data, "second");
    s.secondEdit(second);
    std::vector<uint8_t> seen;
    second.checkFirst([&](File& data) {
        data.seek(100);
        seen = data.readBytes(300);
        throw Error("the record changed");
    });
    EXPECT_THROW(second.commit(), Error);
    EXPECT_EQ(seen, noise(300, 1)) << "the check reads the file as the first edit left it";
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
    EXPECT_EQ(readWholeFile(journalPathFor(s.data)), journal);
}

// A crash is the hook throwing: nothing after it runs, nothing is rolled back.
// A torn range is a crash in the middle of a write: some of its sectors
// reached the disk, the rest did not.
struct CrashPoint {
    const char* what;
    JournalStep step;
    size_t index;
    size_t tornBytes = 0; // bytes of "road again" that reached the disk
};

class JournalCrash : public ::testing::TestWithParam<CrashPoint> {};

TEST_P(JournalCrash, AnInterruptedEditIsUndoneToTheOriginal)
{
    Scene s(freshFolder());
    JournaledWrite first(s.data, "first");
    s.firstEdit(first);
    first.commit();
    JournaledWrite second(s.data, "second");
    s.secondEdit(second);
    const JournalStepHook crash([&](JournalStep step, size_t index) {
        if (step == GetParam().step && index == GetParam().index)
            throw std::runtime_error("power lost");
    });
    EXPECT_THROW(second.commit(), std::runtime_error);
    if (const size_t torn = GetParam().tornBytes) {
        Bytes file = readWholeFile(s.data);
        const Bytes road = noise(400, 3);
        std::copy(road.begin(), road.begin() + long(torn), file.begin() + 250);
        writeWholeFile(s.data, file);
    }
    const JournalContents history = readJournal(s.data);
    ASSERT_EQ(history.edits.size(), 2u);
    EXPECT_FALSE(history.edits[1].complete);

    undoNewestEdit(s.data);
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
    undoNewestEdit(s.data);
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

INSTANTIATE_TEST_SUITE_P(
    Points, JournalCrash,
    ::testing::Values(CrashPoint{"after_the_journal_append", JournalStep::RecordSynced, 0},
                      CrashPoint{"after_the_first_range", JournalStep::RangeWritten, 0},
                      CrashPoint{"halfway_through_the_ranges", JournalStep::RangeWritten, 1},
                      CrashPoint{"before_the_completion_mark", JournalStep::DataSynced, 0},
                      // 250 + 262 = 512: the first sector of the range is new, the second old.
                      CrashPoint{"torn_inside_a_range", JournalStep::RecordSynced, 0, 262}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(EditJournal, AFileChangedSinceRefusesTheWholeUndo)
{
    Scene s(freshFolder());
    JournaledWrite first(s.data, "first");
    s.firstEdit(first);
    first.commit();
    Bytes changed = s.afterFirst;
    changed[5010] ^= 0xFF; // inside "wall"
    writeWholeFile(s.data, changed);
    try {
        undoNewestEdit(s.data);
        FAIL() << "undo went ahead";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("wall (64 bytes at offset 5000)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readWholeFile(s.data), changed) << "not even the unchanged range went back";
    EXPECT_EQ(readJournal(s.data).edits.size(), 1u);

    // Bytes that already are the old ones count as undone.
    Bytes partly = s.afterFirst;
    std::copy(s.original.begin() + 100, s.original.begin() + 400, partly.begin() + 100);
    writeWholeFile(s.data, partly);
    const UndoResult r = undoNewestEdit(s.data);
    EXPECT_EQ(r.alreadyOld, 1);
    EXPECT_EQ(r.restored, std::vector<std::string>({"wall"}));
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

TEST(EditJournal, ACutOrDamagedJournalNeverWrites)
{
    const fs::path folder = freshFolder();
    Scene s(folder);
    JournaledWrite first(s.data, "first");
    s.firstEdit(first);
    first.commit();
    const fs::path journal = journalPathFor(s.data);
    const Bytes whole = readWholeFile(journal);
    const int64_t firstEnd = readJournal(s.data).readableEnd;

    JournaledWrite second(s.data, "second");
    s.secondEdit(second);
    {
        const JournalStepHook stop([](JournalStep step, size_t) {
            if (step == JournalStep::RecordSynced)
                throw std::runtime_error("stopped before any data write");
        });
        EXPECT_THROW(second.commit(), std::runtime_error);
    }
    const Bytes withSecond = readWholeFile(journal);
    ASSERT_GT(withSecond.size(), whole.size());

    struct Spoil {
        const char* what;
        Bytes journal;
        bool cutShort;
    };
    Bytes flipped = withSecond;
    flipped[size_t(firstEnd) + 200] ^= 0x40; // an old byte of the second edit
    const Spoil spoils[] = {
        {"cut inside the second record", Bytes(withSecond.begin(), withSecond.begin() + firstEnd + 100), true},
        {"cut inside its checksum", Bytes(withSecond.begin(), withSecond.end() - 3), true},
        {"an old byte flipped", flipped, false},
        {"not a journal", Bytes(40, 'x'), false},
    };
    for (const Spoil& spoil : spoils) {
        writeWholeFile(s.data, s.afterFirst);
        writeWholeFile(journal, spoil.journal);
        EXPECT_THROW(undoNewestEdit(s.data), Error) << spoil.what;
        EXPECT_EQ(readWholeFile(s.data), s.afterFirst) << spoil.what;
        if (spoil.cutShort) {
            EXPECT_EQ(readWholeFile(journal), whole) << spoil.what << ": the torn record goes, the first edit stays";
        }
    }

    // A torn tail is cut off before the next edit is appended behind it.
    writeWholeFile(journal, Bytes(withSecond.begin(), withSecond.begin() + firstEnd + 100));
    JournaledWrite third(s.data, "third");
    third.add(9000, noise(10, 7), "late");
    third.commit();
    const JournalContents history = readJournal(s.data);
    EXPECT_TRUE(history.problem.empty()) << history.problem;
    ASSERT_EQ(history.edits.size(), 2u);
    EXPECT_EQ(history.edits[1].label, "third");
    undoNewestEdit(s.data);
    undoNewestEdit(s.data);
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

// Appends are bytes past the end; a range outside the new length, before
// the start or outside its companion file is refused before anything is
// written.
TEST(EditJournal, ARangeOutsideTheFileIsRefusedBeforeAnyWrite)
{
    const fs::path folder = freshFolder();
    Scene s(folder);
    const fs::path dir = folder / "gta3.dir";
    writeWholeFile(dir, noise(64, 8));
    const struct {
        const char* what;
        std::function<void(JournaledWrite&)> queue;
    } cases[] = {
        {"before the start", [](JournaledWrite& w) { w.add(-1, noise(4, 2), "early"); }},
        {"past a shorter length",
         [](JournaledWrite& w) {
             w.add(9990, noise(20, 2), "too long");
             w.setLength(10000);
         }},
        {"a negative length", [](JournaledWrite& w) { w.setLength(-1); }},
        {"past the companion's end", [&](JournaledWrite& w) { w.addCompanion(dir, 60, noise(8, 3), "row"); }},
        {"a companion that is no file", [&](JournaledWrite& w) { w.addCompanion(folder / "none", 0, noise(8, 3), "row"); }},
        {"the data file as its own companion", [&](JournaledWrite& w) { w.addCompanion(s.data, 0, noise(8, 3), "row"); }},
    };
    for (const auto& c : cases) {
        JournaledWrite w(s.data, "too far");
        w.add(10, noise(4, 1), "fine");
        c.queue(w);
        EXPECT_THROW(w.commit(), Error) << c.what;
        EXPECT_EQ(readWholeFile(s.data), s.original) << c.what;
        EXPECT_EQ(readWholeFile(dir), noise(64, 8)) << c.what;
        EXPECT_FALSE(fs::exists(journalPathFor(s.data))) << c.what;
    }
}

std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A journal damaged other than by a crash in its last append: no edit is
// written on it, no undo acts on it, and the message says the way on.
TEST(DamagedJournal, StopsEveryEditUntilItIsKeptAside)
{
    const fs::path folder = freshFolder();
    Scene s(folder);
    JournaledWrite first(s.data, "first");
    s.firstEdit(first);
    first.commit();
    const fs::path journal = journalPathFor(s.data);
    const Bytes whole = readWholeFile(journal);

    struct Spoil {
        const char* what;
        Bytes journal;
        const char* undoSays; // part of the undo's refusal
    };
    Bytes flipped = whole, numbered = whole;
    flipped[whole.size() / 2] ^= 0x01;
    for (size_t i = 8; i < 12; ++i)
        numbered[i] = 0x7F;
    const Spoil spoils[] = {
        {"one bit of an old byte flipped", flipped, "is damaged"},
        {"bytes 8 to 11 changed", numbered, "is damaged"},
        {"not a journal", Bytes(40, 'x'), "is damaged"},
        // The completed edit's record lost its end: the file holds its new
        // bytes, so no crash explains the cut.
        {"a completed record cut short", Bytes(whole.begin(), whole.begin() + 200), "cannot be taken back"},
    };
    for (const Spoil& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        writeWholeFile(s.data, s.afterFirst);
        writeWholeFile(journal, spoil.journal);
        JournaledWrite next(s.data, "next");
        next.add(9000, noise(10, 7), "late");
        const std::string refused = messageOf([&] { next.commit(); });
        EXPECT_TRUE(contains(refused, journal.string()) && contains(refused, "--journal-reset") &&
                    contains(refused, "Nothing was written"))
            << refused;
        EXPECT_TRUE(contains(messageOf([&] { undoNewestEdit(s.data); }), spoil.undoSays));
        EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
        EXPECT_EQ(readWholeFile(journal), spoil.journal) << "the damaged journal is kept as it is";
    }

    const fs::path aside = resetJournal(s.data);
    EXPECT_TRUE(contains(aside.filename().string(), "gta3.img.undo.damaged-")) << aside;
    EXPECT_EQ(readWholeFile(aside), spoils[3].journal);
    EXPECT_FALSE(fs::exists(journal));
    JournaledWrite next(s.data, "next");
    next.add(9000, noise(10, 7), "late");
    next.commit();
    undoNewestEdit(s.data);
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst) << "the new history undoes its own edits";
}

TEST(DamagedJournal, ALinkedJournalIsNeverFollowed)
{
    const fs::path folder = freshFolder();
    Scene s(folder);
    const fs::path outside = folder / "elsewhere.bin";
    fs::create_symlink(outside, journalPathFor(s.data)); // dangling
    JournaledWrite w(s.data, "edit");
    w.add(10, noise(4, 1), "road");
    EXPECT_TRUE(contains(messageOf([&] { w.commit(); }), "symbolic link"));
    EXPECT_THROW(undoNewestEdit(s.data), Error);
    EXPECT_FALSE(fs::exists(outside)) << "nothing created where the link points";
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

// What stands at the journal's path is no file: a FIFO would hold every read
// up for good, a folder is no journal. Each is refused at once, named, with
// the way on, and the reset keeps it aside like a damaged journal.
TEST(DamagedJournal, AJournalPathThatIsNoFileIsRefusedAtOnce)
{
    struct Thing {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Thing things[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const Thing& thing : things) {
        SCOPED_TRACE(thing.what);
        Scene s(freshFolder());
        const fs::path journal = journalPathFor(s.data);
        thing.make(journal);
        JournaledWrite w(s.data, "edit");
        w.add(10, noise(4, 1), "road");
        const std::string refused = messageOf([&] { w.commit(); });
        EXPECT_TRUE(contains(refused, journal.string() + " is " + thing.what) && contains(refused, "--journal-reset"))
            << refused;
        EXPECT_TRUE(contains(messageOf([&] { undoNewestEdit(s.data); }), thing.what));
        EXPECT_TRUE(contains(messageOf([&] { readJournal(s.data); }), thing.what));
        EXPECT_EQ(readWholeFile(s.data), s.original);

        const fs::path aside = resetJournal(s.data);
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
        JournaledWrite next(s.data, "after the reset");
        next.add(10, noise(4, 1), "road");
        next.commit();
        undoNewestEdit(s.data);
        EXPECT_EQ(readWholeFile(s.data), s.original);
        fs::remove_all(aside);
    }
}

TEST(DamagedJournal, ACrashWhileTheJournalWasBegunIsNoDamage)
{
    for (size_t kept : {0u, 3u, 7u}) {
        Scene s(freshFolder());
        writeWholeFile(journalPathFor(s.data), Bytes{'T', 'R', 'U', 'N', 'D', 'O', '1'}.data(), kept);
        JournaledWrite w(s.data, "edit");
        w.add(10, noise(4, 1), "road");
        w.commit();
        undoNewestEdit(s.data);
        EXPECT_EQ(readWholeFile(s.data), s.original) << kept;
        EXPECT_FALSE(fs::exists(journalPathFor(s.data))) << kept;
    }
}

// Another program holding the data file's lock, as a second writer sees it:
// until it goes, or for hold when given.
class OtherWriter {
public:
    explicit OtherWriter(const fs::path& file, std::optional<std::chrono::milliseconds> hold = std::nullopt)
        : fd_(::open(file.c_str(), O_RDONLY))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
        if (hold)
            release_ = std::thread([this, hold] {
                std::this_thread::sleep_for(*hold);
                ::close(fd_);
            });
    }
    ~OtherWriter()
    {
        if (release_.joinable())
            release_.join();
        else
            ::close(fd_);
    }

private:
    int fd_;
    std::thread release_;
};

// The refused writer and the one beside a brief holder run at once, each
// on a data file of its own, so that their waits overlap. Neither outcome
// hangs on how the two threads are scheduled: the refused commit gives up
// only once its wait from when it asked has passed, and the brief holder,
// whose lock is taken before the second writer asks, lets go 150 ms later,
// long before a writer's wait (the suite's 400 ms) can run out.
TEST(OneWriter, ASecondWriterWaitsAndThenStopsWithoutWriting)
{
    const fs::path folder = freshFolder();
    fs::create_directories(folder / "refused");
    fs::create_directories(folder / "brief");
    Scene s(folder / "refused");
    Scene b(folder / "brief");
    auto besideABriefHolder = std::async(std::launch::async, [&] {
        SCOPED_TRACE("beside a brief holder");
        const OtherWriter briefly(b.data, std::chrono::milliseconds(150));
        JournaledWrite w(b.data, "after the wait");
        b.firstEdit(w);
        EXPECT_EQ(w.commit(), std::vector<bool>({true, true}));
    });
    {
        const OtherWriter busy(s.data);
        JournaledWrite w(s.data, "second");
        w.add(10, noise(4, 1), "road");
        const auto start = std::chrono::steady_clock::now();
        const std::string refused = messageOf([&] { w.commit(); });
        EXPECT_GE(std::chrono::steady_clock::now() - start, editLockWait()) << "it gave up without waiting";
        EXPECT_TRUE(contains(refused, s.data.string()) && contains(refused, "Another program is changing"))
            << refused;
        EXPECT_EQ(readWholeFile(s.data), s.original);
        EXPECT_FALSE(fs::exists(journalPathFor(s.data)));
    }
    {
        // Refused once, the same writer's thread writes the file once it is free.
        JournaledWrite w(s.data, "once it is free");
        s.firstEdit(w);
        EXPECT_EQ(w.commit(), std::vector<bool>({true, true}));
    }
    EXPECT_EQ(readWholeFile(s.data), s.afterFirst);
    besideABriefHolder.get();
    EXPECT_EQ(readWholeFile(b.data), b.afterFirst);
}

// Two writers of one file in one process, as two imports at once: each
// edit is whole in the journal, and undoing both gives the original.
TEST(OneWriter, TwoWritersAtOnceLeaveAJournalThatUndoesBoth)
{
    Scene s(freshFolder());
    std::thread other([&] {
        JournaledWrite w(s.data, "other");
        w.add(100, noise(300, 11), "road");
        w.commit();
    });
    JournaledWrite mine(s.data, "mine");
    mine.add(200, noise(300, 12), "road");
    mine.commit();
    other.join();
    const JournalContents history = readJournal(s.data);
    ASSERT_EQ(history.edits.size(), 2u);
    EXPECT_TRUE(history.problem.empty()) << history.problem;
    undoNewestEdit(s.data);
    undoNewestEdit(s.data);
    EXPECT_EQ(readWholeFile(s.data), s.original);
}

TEST(JournalHash, PiecesHashLikeTheWhole)
{
    const Bytes b = noise(1000, 3);
    for (size_t cut : {0u, 1u, 7u, 8u, 9u, 500u, 999u}) {
        JournalHasher h;
        h.update(b.data(), cut);
        h.update(b.data() + cut, b.size() - cut);
        EXPECT_EQ(h.digest(), journalHash(b.data(), b.size())) << cut;
    }
    EXPECT_NE(journalHash(b.data(), 999), journalHash(b.data(), 1000));
    Bytes zeros(16, 0);
    EXPECT_NE(journalHash(zeros.data(), 8), journalHash(zeros.data(), 16)) << "length counts";
}

TEST(JournalHash, SegmentHashesAreEachSegmentsOwn)
{
    // Whole segments are hashed four at a time: runs of fewer than four,
    // cut segments at either end and ranges of every start in a segment
    // must give each segment its own hash, in order.
    const Bytes b = noise(6000, 4);
    for (int64_t offset : {0, 1, 300, 511, 512, 4096 + 17})
        for (size_t length : {0u, 1u, 511u, 512u, 1024u, 2048u, 2049u, 2560u, 4100u, 6000u}) {
            const auto segments = journal::segmentsOf(offset, length);
            const std::vector<uint64_t> hashes = journal::segmentHashes(offset, b.data(), length);
            ASSERT_EQ(hashes.size(), segments.size());
            for (size_t i = 0; i < segments.size(); ++i)
                EXPECT_EQ(hashes[i], journalHash(b.data() + segments[i].first, segments[i].second - segments[i].first))
                    << "offset " << offset << ", length " << length << ", segment " << i;
        }
}

} // namespace
} // namespace tr
