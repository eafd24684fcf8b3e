// "RLE" and "LZH" entries through the archive component and the coder tool:
// round trips from empty to a few MB (tree rebuilds included), the fallback
// to storing, and damaged entries that must end in the checksum error.
#include "concurrent_scenes.h"
#include "container/container_errors.h"
#include "container/rle_lzh_harness.h"
#include "container/archive_component.h"

#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr size_t kMethodIdOffset = 5;
constexpr size_t kFirstEntry = 21;              // behind the archive header
constexpr size_t kUncompressedSizeOffset = 8;   // within an entry header
constexpr size_t kCompressedSizeOffset = 12;
constexpr size_t kMethodOffset = 16;
constexpr size_t kEntryHeaderBytes = 25;

fs::path scratch(const std::string& name)
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    const fs::path dir = tmp ? fs::path(tmp) : fs::temp_directory_path() / "rle_lzh_archive";
    fs::create_directories(dir);
    const fs::path file = dir / name;
    fs::remove(file);
    return file;
}

const char* idOf(int method) { return method == methodRLE ? "RLE" : "LZH"; }

// One entry named "data" in a new archive.
fs::path writeArchive(const std::string& fileName, int method, const Bytes& source)
{
    const fs::path path = scratch(fileName);
    ArchiveComponent archive;
    MemoryStream in(source);
    archive.AppendStreamEntry(path, in, "data", method);
    return path;
}

Bytes extract(const fs::path& path)
{
    ArchiveComponent archive;
    MemoryStream out;
    archive.ExtractStreamEntry(path, out, "DATA");
    return out.bytes();
}

struct ArchiveCase {
    int method;
    Sample kind;
    size_t size;
};

class RleLzhArchiveRoundTrip : public testing::TestWithParam<ArchiveCase> {};

TEST_P(RleLzhArchiveRoundTrip, EntryExpandsToTheSource)
{
    const ArchiveCase c = GetParam();
    const Bytes source = makeSample(c.kind, c.size, 11);
    // Whether the method's own stream grows is found on a thread of its own
    // while the archive is written and read: both only read the source and
    // run coder frames of their own, so neither can change the other's bytes.
    std::future<bool> grows = std::async(std::launch::async, [&] {
        return runCompress(c.method, source).bytes.size() > source.size();
    });
    const fs::path path = writeArchive(std::string(idOf(c.method)) + std::to_string(int(c.kind)) + "_" +
                                           std::to_string(c.size) + ".GTA3_Mod",
                                       c.method, source);
    const Bytes file = readWholeFile(path);
    EXPECT_EQ(std::string(file.begin() + kMethodIdOffset, file.begin() + kMethodIdOffset + 3), idOf(c.method));
    EXPECT_EQ(extract(path), source);
    // Stored exactly when the method's stream would be longer than the source.
    const int expectedMethod = grows.get() ? methodNON : c.method;
    EXPECT_EQ(file[kFirstEntry + kMethodOffset], expectedMethod);
}

// The long "LZH" entry is a megabyte: 128 of the coder frame's 8 KB chunks
// each way, 256 turns of the 4 KB window and an entry size beyond 20 bits;
// the adaptive tree's rebuild (every 32768 symbols) is crossed by the
// 200000 bytes of few symbols. A longer one only costs time under the
// sanitizers (three megabytes took 1.7 s).
INSTANTIATE_TEST_SUITE_P(
    Archive, RleLzhArchiveRoundTrip,
    testing::Values(ArchiveCase{methodRLE, Sample::Flat, 0}, ArchiveCase{methodLZH, Sample::Flat, 0},
                    ArchiveCase{methodRLE, Sample::Flat, 1}, ArchiveCase{methodLZH, Sample::Flat, 1},
                    ArchiveCase{methodRLE, Sample::Paletted8, 70000}, ArchiveCase{methodLZH, Sample::Paletted8, 70000},
                    ArchiveCase{methodRLE, Sample::Noise, 3000}, ArchiveCase{methodLZH, Sample::Noise, 3000},
                    ArchiveCase{methodLZH, Sample::FewSymbols, 200000},
                    ArchiveCase{methodRLE, Sample::Flat, 3 << 20}, ArchiveCase{methodLZH, Sample::Texture32, 1 << 20}),
    [](const auto& info) {
        const ArchiveCase& c = info.param;
        return std::string(idOf(c.method)) + "_sample" + std::to_string(int(c.kind)) + "_" + std::to_string(c.size);
    });

// Damage to an entry's data or sizes ends in the container's checksum
// error, for both methods.
TEST(RleLzhArchiveDamage, EndsInTheChecksumError)
{
    const Bytes source = makeSample(Sample::Paletted8, 20000, 5);
    const size_t data = kFirstEntry + kEntryHeaderBytes + 4; // name "data"
    const struct {
        const char* what;
        void (*damage)(Bytes& file, size_t data);
    } damages[] = {
        {"a byte of the data changed", [](Bytes& f, size_t d) { f[d + (f.size() - d) / 2] ^= 0x5A; }},
        {"the data cut by its last byte",
         [](Bytes& f, size_t) { putU32(&f[kFirstEntry + kCompressedSizeOffset], getU32(&f[kFirstEntry + kCompressedSizeOffset]) - 1); }},
        {"the last bytes of the data zeroed", [](Bytes& f, size_t) { std::fill(f.end() - 4, f.end(), 0); }},
    };
    for (int method : {methodRLE, methodLZH}) {
        const fs::path path = writeArchive(std::string("damaged_") + idOf(method) + ".GTA3_Mod", method, source);
        const Bytes intact = readWholeFile(path);
        ASSERT_EQ(intact[kFirstEntry + kMethodOffset], method);
        for (const auto& d : damages) {
            Bytes file = intact;
            d.damage(file, data);
            writeWholeFile(path, file);
            EXPECT_THROW(extract(path), EBadChecksum) << idOf(method) << ": " << d.what;
        }
    }
}

// "LZH" expands to the entry's UncompressedSize, so a wrong size is caught;
// "RLE" expands its whole data whatever the size says, so the same change
// reads back the source unharmed (the size is the reader's to check).
TEST(RleLzhArchiveDamage, WrongUncompressedSize)
{
    const Bytes source = makeSample(Sample::Paletted8, 20000, 6);
    for (int method : {methodRLE, methodLZH}) {
        const fs::path path = writeArchive(std::string("size_") + idOf(method) + ".GTA3_Mod", method, source);
        Bytes file = readWholeFile(path);
        uint8_t* size = &file[kFirstEntry + kUncompressedSizeOffset];
        for (uint32_t wrong : {uint32_t(source.size() - 100), uint32_t(source.size() + 100)}) {
            putU32(size, wrong);
            // The archive header's total bounds the walk; keep it large enough.
            putU32(&file[8], uint32_t(source.size() + 100));
            writeWholeFile(path, file);
            // RLE ignores the claim while its data end first, but never
            // gives a byte beyond it.
            if (method == methodLZH || wrong < source.size())
                EXPECT_THROW(extract(path), EBadChecksum) << wrong;
            else
                EXPECT_EQ(extract(path), source) << wrong;
        }
    }
}

// Data that expand far past their entry's claim (a mod made to fill memory)
// stop at the claim. A quarter of a megabyte is 256 times the claim and 32
// of the coder frame's output chunks beyond it: an expansion that went on
// past the claim would show as surely as with more.
TEST(RleLzhArchiveDamage, ExpansionStopsAtTheClaim)
{
    const Bytes source(1 << 18, 0x41);
    for (int method : {methodRLE, methodLZH}) {
        const fs::path path = writeArchive(std::string("bomb_") + idOf(method) + ".GTA3_Mod", method, source);
        Bytes file = readWholeFile(path);
        putU32(&file[kFirstEntry + kUncompressedSizeOffset], 1000);
        writeWholeFile(path, file);
        EXPECT_THROW(extract(path), EBadChecksum) << idOf(method);
    }
}

// The coder tool runs the same coders on raw streams.
TEST(RleLzhCoderTool, RoundTripsBothMethods)
{
    const char* bin = std::getenv("TR_BIN_DIR");
    const fs::path tool = fs::path(bin ? bin : ".") / "coder";
    if (!fs::exists(tool))
        GTEST_SKIP() << "coder tool not built";
    const Bytes source = makeSample(Sample::Paletted8, 30000, 8);
    const fs::path in = scratch("tool_in.bin");
    writeWholeFile(in, source);
    // Each method's two runs, and our own compression to compare with, go on
    // a thread of their own: the methods' files are apart, and all is
    // checked here afterwards.
    struct Runs {
        fs::path packed, out;
        std::string compress, expand;
        int compressed = -1, expanded = -1;
        Bytes ours;
    };
    const int methods[] = {methodRLE, methodLZH};
    const std::vector<Runs> runs = computeScenes(std::size(methods), [&](size_t m) {
        const int method = methods[m];
        Runs r;
        r.packed = scratch(std::string("tool_") + idOf(method) + ".raw");
        r.out = scratch(std::string("tool_") + idOf(method) + ".out");
        r.compress = tool.string() + " compress " + idOf(method) + " " + in.string() + " " + r.packed.string();
        r.expand = tool.string() + " expand " + idOf(method) + " " + std::to_string(source.size()) + " " +
                   r.packed.string() + " " + r.out.string();
        r.compressed = std::system(r.compress.c_str());
        if (r.compressed == 0)
            r.expanded = std::system(r.expand.c_str());
        r.ours = runCompress(method, source).bytes;
        return r;
    });
    for (size_t m = 0; m < std::size(methods); ++m) {
        const int method = methods[m];
        const Runs& r = runs[m];
        ASSERT_EQ(r.compressed, 0) << r.compress;
        ASSERT_EQ(r.expanded, 0) << r.expand;
        EXPECT_EQ(readWholeFile(r.packed), r.ours) << idOf(method);
        EXPECT_EQ(readWholeFile(r.out), source) << idOf(method);
    }
}

} // namespace
} // namespace tr::test
