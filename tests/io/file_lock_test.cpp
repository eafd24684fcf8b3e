// The data file's lock between readers and writers of one program: readers
// share it, a writer has it alone, and a thread never waits for itself.
#include "io/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>

namespace tr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path dataFile(const char* name)
{
    const char* scratch = std::getenv("TR_TEST_TMP");
    const fs::path folder = scratch ? fs::path(scratch) : fs::temp_directory_path() / "tr-file-lock-test";
    fs::create_directories(folder);
    const fs::path file = folder / name;
    std::ofstream(file) << "bytes of a game file";
    return file;
}

// Takes the lock on another thread (another holder, as the system sees it)
// and says how long that took, or that it gave up.
std::future<bool> takenElsewhere(const fs::path& file, bool writer, std::chrono::milliseconds wait)
{
    return std::async(std::launch::async, [=] {
        try {
            if (writer)
                EditLock lock(file, wait);
            else
                ReadLock lock(file, wait);
            return true;
        } catch (const FileBusyError&) {
            return false;
        }
    });
}

// How long a refused taker waits here: the lock is tried again (every 50 ms)
// before it gives up, so a refusal after a wait is what is seen, and no
// longer than that takes.
constexpr std::chrono::milliseconds Waited = 50ms;

// The two refusals wait at once, on a file each.
TEST(FileLock, ReadersShareWhatAWriterHasAlone)
{
    const fs::path shared = dataFile("shared.img");
    const fs::path alone = dataFile("alone.img");
    {
        const ReadLock reader(shared);
        const EditLock writer(alone);
        EXPECT_TRUE(takenElsewhere(shared, false, 0ms).get()) << "a second reader at once";
        std::future<bool> writerBesideAReader = takenElsewhere(shared, true, Waited);
        std::future<bool> readerBesideAWriter = takenElsewhere(alone, false, Waited);
        EXPECT_FALSE(writerBesideAReader.get()) << "no writer while a reader reads";
        EXPECT_FALSE(readerBesideAWriter.get()) << "no reader while a writer writes";
    }
    EXPECT_TRUE(takenElsewhere(shared, true, 0ms).get()) << "free once both let go";
    EXPECT_TRUE(takenElsewhere(alone, true, 0ms).get()) << "free once both let go";
}

TEST(FileLock, AReaderRefusedSaysWhoHoldsTheFileAndNothingOfWriting)
{
    const fs::path file = dataFile("busy.img");
    const EditLock writer(file);
    std::string said;
    std::async(std::launch::async, [&] {
        try {
            ReadLock lock(file, Waited);
        } catch (const FileBusyError& busy) {
            said = busy.what();
        }
    }).get();
    EXPECT_EQ(said, "Another program is changing " + file.string() + " right now; try again when it has finished.");
}

// A writer refused says what the holder does: readers only read.
TEST(FileLock, AWriterRefusedSaysWhetherTheHolderReadsOrChanges)
{
    const struct {
        bool holderWrites;
        const char* doing;
    } cases[] = {{false, "reading "}, {true, "changing "}};
    for (const auto& c : cases) {
        const fs::path file = dataFile("held.img");
        std::optional<EditLock> writer;
        std::optional<ReadLock> reader;
        if (c.holderWrites)
            writer.emplace(file);
        else
            reader.emplace(file);
        std::string said;
        std::async(std::launch::async, [&] {
            try {
                EditLock lock(file, Waited);
            } catch (const FileBusyError& busy) {
                said = busy.what();
            }
        }).get();
        EXPECT_EQ(said, "Another program is " + std::string(c.doing) + file.string() +
                            " right now; try again when it has finished. Nothing was written.");
    }
}

TEST(FileLock, AThreadReadsUnderItsOwnWriterButMayNotWriteUnderItsOwnReader)
{
    const fs::path file = dataFile("nested.img");
    {
        const EditLock writer(file);
        const ReadLock reader(file, 0ms); // taken again, not waited for
    }
    {
        const ReadLock reader(file);
        EXPECT_THROW(EditLock(file, 0ms), std::logic_error);
        const ReadLock again(file, 0ms);
    }
    EXPECT_TRUE(takenElsewhere(file, true, 0ms).get()) << "every nested hold let go";
}

// What the wait is with TR_LOCK_WAIT_MS unset, set, or set to something
// else than a wait: the real five seconds unless it names one up to ten
// minutes. The programs' own wait with the variable unset is proven
// beside them (TwoWriters in kind_import_tests).
TEST(FileLock, TheWaitIsFiveSecondsUnlessTheEnvironmentNamesAnother)
{
    EXPECT_EQ(EditLockWait, 5000ms);
    const struct {
        const char* text;
        std::chrono::milliseconds wait;
    } cases[] = {{nullptr, 5000ms}, {"", 5000ms},        {"250", 250ms},     {"0", 0ms},
                 {"600000", 600000ms}, {"600001", 5000ms}, {"1e3", 5000ms},   {"-1", 5000ms},
                 {" 100", 5000ms},  {"99999999999999999999", 5000ms}};
    for (const auto& c : cases)
        EXPECT_EQ(lockWaitFromText(c.text), c.wait) << (c.text ? c.text : "unset");
}

} // namespace
} // namespace tr
