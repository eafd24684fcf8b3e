/*
 * Checks File and MappedFile against real files: exact little-endian reads, writes in place,
 * buffering, and the kind and wording of each failure. Most tests take a path from scratch(), fill
 * it with writeWholeFile and then compare bytes or positions. Expected failures mostly go through
 * failureOf, which turns an action into the text of its error so that kind and message are checked
 * together. Where /dev/full exists it stands in for a disk without space.
 */
#include "io/error.h"
#include "io/file.h"
#include "io/mapped_file.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace tr {
namespace {

// Only the folder is created. A file of this name may be left from an earlier run, so each test
// overwrites or removes its own first.
std::filesystem::path scratch(const char* name)
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    // The division binds tighter than the conditional, so a folder from TR_TEST_TMP is used as it
    // is and only the system's one gets the subfolder.
    std::filesystem::path dir = tmp ? tmp : std::filesystem::temp_directory_path() / "tr-io-tests";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The message of the failure, when it is of the expected kind.
template <class Kind>
std::string failureOf(const std::function<void()>& action)
{
    // The expected kind is caught first because it derives from std::exception too. Another kind
    // gets a prefix, so the comparison fails and shows what was raised.
    try {
        action();
    } catch (const Kind& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("another kind of error: ") + e.what();
    }
    return "no error";
}

TEST(File, ReadsAreExactAndLittleEndian)
{
    const auto path = scratch("exact.bin");
    writeWholeFile(path, std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE});
    File f(path, File::Mode::Read);
    EXPECT_EQ(f.size(), 6);
    EXPECT_EQ(f.readU32(), 0x04030201u);
    EXPECT_EQ(f.readU16(), 0xFEFFu);
    EXPECT_EQ(f.position(), 6);
    EXPECT_EQ(failureOf<ReadPastEndError>([&] { f.readU8(); }), "Stream read error");
    f.seek(2);
    // A count from a damaged header must fail as a short read, not allocate.
    EXPECT_EQ(failureOf<ReadPastEndError>([&] { f.readBytes(size_t(1) << 40); }), "Stream read error");
    // Reading from offset 2 again proves that the refused huge read did not move the position.
    EXPECT_EQ(f.readBytes(4), (std::vector<uint8_t>{0x03, 0x04, 0xFF, 0xFE}));
    EXPECT_EQ(failureOf<SeekError>([&] { f.seek(-1); }), "Stream seek error");
}

TEST(File, OpenFailuresNameThePath)
{
    const auto missing = scratch("missing.bin");
    std::filesystem::remove(missing);
    EXPECT_EQ(failureOf<CannotOpenError>([&] { File(missing, File::Mode::Read); }), "Cannot open file " + missing.string());
    EXPECT_EQ(failureOf<CannotOpenError>([&] { File(missing.parent_path(), File::Mode::Read); }),
              "Cannot open file " + missing.parent_path().string())
        << "a folder is no file";
    // A FIFO would hold the open up until another program wrote to it.
    const auto fifo = scratch("waiting.fifo");
    // mkfifo fails on a name that exists, so one left by an earlier run has to go.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (File::Mode mode : {File::Mode::Read, File::Mode::ReadWrite})
        EXPECT_EQ(failureOf<CannotOpenError>([&] { File(fifo, mode); }),
                  "Cannot open file " + fifo.string() + ": it is a FIFO, not a file");
}

TEST(File, ReadWriteKeepsTheLengthAndCreateReplaces)
{
    const auto path = scratch("inplace.bin");
    writeWholeFile(path, std::vector<uint8_t>(8, 0xAA));
    {
        File f(path, File::Mode::ReadWrite);
        f.seek(2);
        // Low byte first from offset 2: 44 33 22 11 fill offsets 2 to 5, and the AA bytes on both
        // sides stay.
        f.writeU32(0x11223344);
        f.flush();
    }
    EXPECT_EQ(readWholeFile(path), (std::vector<uint8_t>{0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11, 0xAA, 0xAA}));
    writeWholeFile(path, std::vector<uint8_t>{7});
    EXPECT_EQ(readWholeFile(path), (std::vector<uint8_t>{7}));
}

TEST(File, PositionedWritesAndSizeSeeWhatIsBuffered)
{
    const auto path = scratch("positioned.bin");
    writeWholeFile(path, std::vector<uint8_t>(8, 0));
    File f(path, File::Mode::ReadWrite);
    f.seek(1);
    f.writeAt(5, std::vector<uint8_t>{9, 9}.data(), 2);
    EXPECT_EQ(f.position(), 1);
    // Fills offsets 1 to 4, right up to the two nines that writeAt put at 5 and 6.
    f.writeU32(0x01020304); // buffered, and still counted by size()
    f.seek(8);
    f.writeU32(0x05060708);
    // Four bytes from offset 8 end at 12, though no flush was called.
    EXPECT_EQ(f.size(), 12);
    const MappedFile view(path); // shows what reached the system
    EXPECT_EQ(std::vector<uint8_t>(view.bytes().begin(), view.bytes().end()),
              (std::vector<uint8_t>{0, 4, 3, 2, 1, 9, 9, 0, 8, 7, 6, 5}));
    if (std::filesystem::exists("/dev/full")) {
        File full("/dev/full", File::Mode::ReadWrite);
        EXPECT_THROW(full.writeAt(0, std::vector<uint8_t>(10, 1).data(), 10), WriteFailedError);
    }
}

TEST(MappedFile, ShowsTheFileOrRefusesIt)
{
    const auto empty = scratch("empty.bin");
    // The system refuses to map zero bytes, so an empty file needs its own way to an empty view.
    writeWholeFile(empty, std::vector<uint8_t>());
    EXPECT_TRUE(MappedFile(empty).bytes().empty());
    EXPECT_THROW(MappedFile(scratch("missing.bin")), CannotOpenError);
    EXPECT_THROW(MappedFile{std::filesystem::temp_directory_path()}, CannotOpenError);
}

// Whichever call meets the full disk (a write, a flush, the seek that
// writes out what is buffered), the message names the file and the reason.
TEST(File, AFullDiskFailsTheWriteOrTheFlushNamingTheFile)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    const std::vector<uint8_t> bytes(100000, 1);
    // The small writes are followed by a flush or a seek, since a buffered write may not fail by
    // itself.
    const std::vector<std::pair<const char*, std::function<void(File&)>>> calls = {
        {"write and flush", [&](File& f) { f.write(bytes.data(), 100); f.flush(); }},
        {"large write", [&](File& f) { f.write(bytes.data(), bytes.size()); f.flush(); }},
        {"write and seek", [&](File& f) { f.write(bytes.data(), 100); f.seek(0); }},
        {"write in place", [&](File& f) { f.writeAt(0, bytes.data(), 10); }},
    };
    for (const auto& [what, call] : calls) {
        File f("/dev/full", File::Mode::ReadWrite);
        // The init-capture gives the structured binding a name of its own, as C++17 lambdas cannot
        // capture such a binding directly.
        EXPECT_EQ(failureOf<WriteFailedError>([&f, &run = call] { run(f); }),
                  "Not enough space on the disk to write /dev/full")
            << what;
    }
}

} // namespace
} // namespace tr
