// Independent check of the "LH5" bit stream against Debian's LHA tools,
// which use the same stream for "-lh5-": our `coder` tool compresses, we wrap
// each stream in a minimal level-0 LHA header and lhasa extracts it (its CRC
// check and a byte comparison must pass); jlha archives files with -lh5-, we
// take its stream out of its (level-2) header and our `coder` expands it. Tests skip
// where a peer is not installed.
//
// Each peer runs once, on one archive holding every stream as a member of its
// own: it still checks each member apart (lhasa reports each one's CRC, jlha
// packs each file alone), and a start per stream only costs process starts
// (for jlha a JVM's). Our coder runs once per stream, a few at a time: the
// runs share nothing but the folder, and each one's exit code and output are
// checked by name, so their order cannot change what passes.
#include "concurrent_scenes.h"
#include "container/lh5_test_support.h"
#include "container/rle_lzh_harness.h"
#include "container/lha_member.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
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

// The coder's exit status for each line of arguments (names relative to
// dir), the runs going SceneWorkers at a time. A run writes its output only
// when it succeeded.
std::vector<int> runCoderOnEach(const fs::path& dir, const std::vector<std::string>& arguments)
{
    const std::string prefix = "cd " + quoted(dir) + " && " + quoted(fs::absolute(coderTool())) + " ";
    return computeScenes(arguments.size(), [&](size_t k) { return run(prefix + arguments[k]); });
}

// Per member, what lhasa said last on its line ("Melted" when its CRC
// matched); lhasa overwrites a member's progress with '\r' and ends its line
// with '\n': "NAME\t- Melted  ".
std::map<std::string, std::string> lhasaOutcomes(const std::vector<uint8_t>& log)
{
    std::map<std::string, std::string> outcome;
    std::string line;
    auto take = [&] {
        const size_t tab = line.find("\t- ");
        if (tab != std::string::npos) {
            std::string said = line.substr(tab + 3);
            said.erase(said.find_last_not_of(' ') + 1);
            outcome[line.substr(0, tab)] = said;
        }
        line.clear();
    };
    for (uint8_t c : log) {
        if (c == '\r')
            line.clear();
        else if (c == '\n')
            take();
        else
            line += char(c);
    }
    take();
    return outcome;
}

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
    // A folder left by an earlier run would hold outputs this run must make.
    const fs::path dir = scratch() / "ours", outDir = dir / "out";
    fs::remove_all(dir);
    fs::create_directories(outDir);
    const std::vector<CorpusFile> files = corpus();
    std::vector<std::string> runs;
    for (const CorpusFile& f : files) {
        writeWholeFile(dir / f.name, f.bytes);
        runs.push_back("compress LH5 " + f.name + " " + f.name + ".lh5");
    }
    const std::vector<int> compressed = runCoderOnEach(dir, runs);
    Bytes archive;
    for (size_t k = 0; k < files.size(); ++k) {
        const CorpusFile& f = files[k];
        SCOPED_TRACE(f.name);
        ASSERT_EQ(compressed[k], 0);
        Bytes member = lh5Archive(f.name, readWholeFile(dir / (f.name + ".lh5")), f.bytes);
        member.pop_back(); // the archive's end mark: one follows the last member
        archive.insert(archive.end(), member.begin(), member.end());
    }
    archive.push_back(0);
    writeWholeFile(dir / "all.lzh", archive);
    EXPECT_EQ(run("cd " + quoted(outDir) + " && " + kLhasa + " x ../all.lzh > ../lhasa.log"), 0);
    const std::map<std::string, std::string> outcome = lhasaOutcomes(readWholeFile(dir / "lhasa.log"));
    for (const CorpusFile& f : files) {
        SCOPED_TRACE(f.name);
        const auto said = outcome.find(f.name);
        ASSERT_NE(said, outcome.end());
        EXPECT_EQ(said->second, "Melted");
        ASSERT_TRUE(fs::exists(outDir / f.name));
        EXPECT_TRUE(readWholeFile(outDir / f.name) == f.bytes);
    }
}

TEST(Lh5Peers, WeExpandJlhaStreams)
{
    if (!fs::exists(kJlha))
        GTEST_SKIP() << "jlha not installed";
    const fs::path dir = scratch() / "theirs";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<CorpusFile> files = corpus();
    std::string names;
    for (const CorpusFile& f : files) {
        writeWholeFile(dir / f.name, f.bytes);
        names += " " + f.name;
    }
    const fs::path archive = dir / "all.lzh";
    // Without the JVM's performance data it leaves no hsperfdata folder
    // behind in the system's temporary folder; a run of half a second is
    // over before the optimising compiler pays for itself, so only the
    // quick one compiles (half the processor time on two cores).
    ASSERT_EQ(run("cd " + quoted(dir) + " && JAVA_TOOL_OPTIONS='-XX:-UsePerfData -XX:TieredStopAtLevel=1' " + kJlha +
                  " co5q " +
                  quoted(archive) + names + " > /dev/null 2>&1"),
              0);
    const std::vector<Packed> found = members(readWholeFile(archive));
    ASSERT_EQ(found.size(), files.size());
    std::vector<std::pair<const Packed*, const CorpusFile*>> lh5Members;
    std::vector<std::string> runs;
    for (const Packed& p : found) {
        SCOPED_TRACE(p.name);
        const auto f = std::find_if(files.begin(), files.end(), [&](const CorpusFile& c) { return c.name == p.name; });
        ASSERT_NE(f, files.end());
        ASSERT_EQ(p.originalSize, f->bytes.size());
        if (p.method != "-lh5-")
            continue; // jlha stores what it cannot shrink (-lh0-)
        lh5Members.emplace_back(&p, &*f);
        writeWholeFile(dir / (p.name + ".lh5"), p.data);
        runs.push_back("expand LH5 " + std::to_string(p.originalSize) + " " + p.name + ".lh5 " + p.name + ".out");
    }
    const std::vector<int> expanded = runCoderOnEach(dir, runs);
    for (size_t k = 0; k < lh5Members.size(); ++k) {
        const auto& [p, f] = lh5Members[k];
        SCOPED_TRACE(p->name);
        ASSERT_EQ(expanded[k], 0);
        EXPECT_TRUE(readWholeFile(dir / (p->name + ".out")) == f->bytes);
    }
    EXPECT_GE(lh5Members.size(), 15u);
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
    // Refusals write nothing, so they may run four at a time.
    const std::vector<int> exitCodes = computeScenes(std::size(cases), [&](size_t k) {
        return run(cases[k] + " 2>/dev/null");
    });
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_NE(exitCodes[k], 0) << cases[k];
    // The raw stream of one byte is written even though it is longer.
    ASSERT_EQ(run(tool + " compress LH5 " + quoted(dir / "x") + " " + quoted(dir / "y")), 0);
    ASSERT_EQ(run(tool + " expand LH5 3 " + quoted(dir / "y") + " " + quoted(dir / "z")), 0);
    EXPECT_EQ(readWholeFile(dir / "z"), (Bytes{1, 2, 3}));
}

} // namespace
} // namespace tr::test
