// Independent check of the "LH5" bit stream against Debian's LHA tools,
// which use the same stream for "-lh5-": our `coder` tool compresses, we wrap
// the stream in a minimal level-0 LHA header and lhasa extracts it (its CRC
// check and a byte comparison must pass); jlha archives files with -lh5-, we
// take its stream out of its (level-2) header and our `coder` expands it. Tests skip
// where a peer is not installed.
#include "container/lh5_test_support.h"
#include "container/rle_lzh_harness.h"
#include "container/lha_member.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tr::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const char* const kLhasa = "/usr/bin/lhasa";
const char* const kJlha = "/usr/bin/jlha";

fs::path scratch()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "lh5_peer";
    fs::create_directories(dir);
    return dir;
}

fs::path coderTool()
{
    const char* bin = std::getenv("TR_BIN_DIR");
    return fs::path(bin ? bin : ".") / "coder";
}

int run(const std::string& command) { return std::system(command.c_str()); }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

Bytes lh5Archive(const std::string& name, const Bytes& packed, const Bytes& original)
{
    return tr::lha::level0Archive("-lh5-", name, packed, original);
}

struct Packed {
    std::string name;
    std::string method;
    Bytes data;
    uint32_t originalSize = 0;
};

// The members of a level-2 archive (jlha's form). Each header gives its
// total size (extended headers included), the method, the packed and original
// sizes and, in the first extended header (type 1), the file name; the packed
// data follow the header, the next member follows the data.
std::vector<Packed> members(const Bytes& a)
{
    std::vector<Packed> out;
    size_t at = 0;
    while (at + 26 <= a.size() && a[at + 20] == 2) {
        Packed p;
        const size_t headerSize = getU16(&a[at]);
        p.method.assign(a.begin() + long(at) + 2, a.begin() + long(at) + 7);
        const uint32_t packedSize = getU32(&a[at + 7]);
        p.originalSize = getU32(&a[at + 11]);
        // Extended headers: 2-byte size, 1-byte type, data; from offset 24.
        for (size_t ext = at + 24; ext + 3 <= at + headerSize;) {
            const uint16_t size = getU16(&a[ext]);
            if (size < 3)
                break;
            if (a[ext + 2] == 1)
                p.name.assign(a.begin() + long(ext) + 3, a.begin() + long(ext + size));
            ext += size;
        }
        if (headerSize == 0 || at + headerSize + packedSize > a.size())
            break;
        p.data.assign(a.begin() + long(at + headerSize), a.begin() + long(at + headerSize + packedSize));
        out.push_back(std::move(p));
        at += headerSize + packedSize;
    }
    return out;
}

struct CorpusFile {
    std::string name;
    Bytes bytes;
};

std::vector<CorpusFile> corpus()
{
    std::vector<CorpusFile> c;
    for (size_t size : {0u, 1u, 2u, 255u, 256u, 257u, 8191u, 8192u, 8193u, 16384u, 65536u}) {
        c.push_back({"tex" + std::to_string(size), makeSample(Sample::Paletted8, size)});
        c.push_back({"text" + std::to_string(size), makeText(size)});
        c.push_back({"noise" + std::to_string(size), makeSample(Sample::Noise, size)});
    }
    // The long files cross the 8 KB window and the encoder's 16 KB block
    // buffer hundreds of times over, and the megabyte one the 20-bit sizes;
    // longer ones (they were 3, 2 and 1 MB) only cost the sanitized coder's
    // time.
    c.push_back({"tex32big", makeSample(Sample::Texture32, 1 << 20)});
    c.push_back({"textbig", makeText(1 << 19)});
    c.push_back({"texture16big", makeSample(Sample::Texture16, 1 << 19)});
    return c;
}

TEST(Lh5Peers, LhasaExtractsOurStreams)
{
    if (!fs::exists(kLhasa))
        GTEST_SKIP() << "lhasa not installed";
    const fs::path dir = scratch() / "ours";
    fs::create_directories(dir);
    for (const CorpusFile& f : corpus()) {
        SCOPED_TRACE(f.name);
        const fs::path in = dir / f.name, packed = dir / (f.name + ".lh5"), archive = dir / (f.name + ".lzh"),
                       out = dir / (f.name + ".out");
        writeWholeFile(in, f.bytes);
        ASSERT_EQ(run(quoted(coderTool()) + " compress LH5 " + quoted(in) + " " + quoted(packed)), 0);
        writeWholeFile(archive, lh5Archive(f.name, readWholeFile(packed), f.bytes));
        ASSERT_EQ(run(std::string(kLhasa) + " pq " + quoted(archive) + " > " + quoted(out)), 0);
        EXPECT_TRUE(readWholeFile(out) == f.bytes);
    }
}

TEST(Lh5Peers, WeExpandJlhaStreams)
{
    if (!fs::exists(kJlha))
        GTEST_SKIP() << "jlha not installed";
    const fs::path dir = scratch() / "theirs";
    fs::create_directories(dir);
    const std::vector<CorpusFile> files = corpus();
    std::string names;
    for (const CorpusFile& f : files) {
        writeWholeFile(dir / f.name, f.bytes);
        names += " " + f.name;
    }
    const fs::path archive = dir / "all.lzh";
    fs::remove(archive);
    // Without the JVM's performance data it leaves no hsperfdata folder
    // behind in the system's temporary folder.
    ASSERT_EQ(run("cd " + quoted(dir) + " && JAVA_TOOL_OPTIONS=-XX:-UsePerfData " + kJlha + " co5q " +
                  quoted(archive) + names + " > /dev/null 2>&1"),
              0);
    const std::vector<Packed> found = members(readWholeFile(archive));
    ASSERT_EQ(found.size(), files.size());
    int lh5Members = 0;
    for (const Packed& p : found) {
        SCOPED_TRACE(p.name);
        const auto f = std::find_if(files.begin(), files.end(), [&](const CorpusFile& c) { return c.name == p.name; });
        ASSERT_NE(f, files.end());
        ASSERT_EQ(p.originalSize, f->bytes.size());
        if (p.method != "-lh5-")
            continue; // jlha stores what it cannot shrink (-lh0-)
        ++lh5Members;
        const fs::path packed = dir / (p.name + ".lh5"), out = dir / (p.name + ".out");
        writeWholeFile(packed, p.data);
        ASSERT_EQ(run(quoted(coderTool()) + " expand LH5 " + std::to_string(p.originalSize) + " " + quoted(packed) +
                      " " + quoted(out)),
                  0);
        EXPECT_TRUE(readWholeFile(out) == f->bytes);
    }
    EXPECT_GE(lh5Members, 15);
}

TEST(CoderTool, RefusesBadArgumentsWithAMessage)
{
    const fs::path dir = scratch();
    writeWholeFile(dir / "x", Bytes{1, 2, 3});
    const std::string tool = quoted(coderTool());
    const std::string cases[] = {
        tool,
        tool + " compress",
        tool + " compress XYZ " + quoted(dir / "x") + " " + quoted(dir / "y"),
        tool + " compress CUS " + quoted(dir / "x") + " " + quoted(dir / "y"),
        tool + " compress LH5 " + quoted(dir / "missing") + " " + quoted(dir / "y"),
        tool + " expand LH5 -1 " + quoted(dir / "x") + " " + quoted(dir / "y"),
        tool + " expand LH5 12abc " + quoted(dir / "x") + " " + quoted(dir / "y"),
    };
    for (const std::string& c : cases)
        EXPECT_NE(run(c + " 2>/dev/null"), 0) << c;
    // The raw stream of one byte is written even though it is longer.
    ASSERT_EQ(run(tool + " compress LH5 " + quoted(dir / "x") + " " + quoted(dir / "y")), 0);
    ASSERT_EQ(run(tool + " expand LH5 3 " + quoted(dir / "y") + " " + quoted(dir / "z")), 0);
    EXPECT_EQ(readWholeFile(dir / "z"), (Bytes{1, 2, 3}));
}

} // namespace
} // namespace tr::test
