// The coder tool on raw streams: an expansion succeeds only when exactly
// SIZE bytes come out of the stream itself, and a failed one leaves no
// output file (and an existing one as it was).
#include "concurrent_scenes.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// TR_TEST_TMP is used as it is; only the system's temporary folder gets a subfolder of its own.
// The scan for leftovers at the end of the test covers whichever folder this returns.
fs::path folder()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    const fs::path dir = tmp ? fs::path(tmp) : fs::temp_directory_path() / "tr-coder-tool";
    fs::create_directories(dir);
    return dir;
}

// Runs the tool through the shell and returns its exit code. The arguments go into the command
// line unquoted, so spaces separate them.
int coder(const std::string& arguments)
{
    const char* bin = std::getenv("TR_BIN_DIR");
    const std::string command = (fs::path(bin ? bin : ".") / "coder").string() + " " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // A tool killed by a signal gives -1, and a shell that cannot find it gives 127. Neither
    // equals the 0 or 1 the cases expect, so a missing tool cannot pass for a failed expansion.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes text(size_t count)
{
    const std::string words = "the quick brown texture jumps over the lazy archive ";
    Bytes b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = uint8_t(words[(i * 7 + i / 13) % words.size()]);
    return b;
}

TEST(CoderTool, ExpandsExactlyTheSizeAskedForOrFails)
{
    const fs::path dir = folder();
    const Bytes source = text(20000);
    writeWholeFile(dir / "source", source);
    writeWholeFile(dir / "empty", Bytes{});
    // The tool's runs go four at a time (each one's files are its own, so
    // their order cannot matter); every exit code and file is checked here.
    const char* const methods[] = {"LH5", "LZH"};
    // computeScenes joins its threads before it returns, so both streams are complete when they
    // are read and cut below.
    const std::vector<int> compressed = test::computeScenes(std::size(methods), [&](size_t m) {
        return coder(std::string("compress ") + methods[m] + " " + (dir / "source").string() + " " +
                     (dir / (std::string(methods[m]) + ".stream")).string());
    });
    for (size_t m = 0; m < std::size(methods); ++m) {
        const char* const method = methods[m];
        // The cases below need these streams, so the test stops here if one was not made.
        ASSERT_EQ(compressed[m], 0) << method;
        Bytes stream = readWholeFile(dir / (std::string(method) + ".stream"));
        writeWholeFile(dir / (std::string(method) + ".cut"), Bytes(stream.begin(), stream.begin() + long(stream.size() / 2)));
    }
    struct Case {
        const char* what;
        std::string method, size, input;
        int exitCode;
    };
    // The full length, "20000"; the row asking for less uses 19995.
    const std::string n = std::to_string(source.size());
    const Case cases[] = {
        {"intact LH5", "LH5", n, "LH5.stream", 0},
        {"intact LZH", "LZH", n, "LZH.stream", 0},
        {"LZH from an empty stream", "LZH", "100", "empty", 1},
        {"LH5 asked for more than its stream holds", "LH5", "2147483647", "LH5.stream", 1},
        {"LH5 asked for less: its last match would run over", "LH5", std::to_string(source.size() - 5), "LH5.stream", 1},
        {"LH5 cut in half", "LH5", n, "LH5.cut", 1},
        {"LZH cut in half", "LZH", n, "LZH.cut", 1},
    };
    // Each case gets its own output file, because the expansions run at the same time.
    auto outOf = [&](size_t k) { return dir / ("out" + std::to_string(k)); };
    for (size_t k = 0; k < std::size(cases); ++k)
        writeWholeFile(outOf(k), Bytes{1, 2, 3});
    // The threads only collect exit codes; the loop below compares them in the order of the cases.
    // The old bytes 1, 2, 3 must be replaced on success and kept on failure.
    const std::vector<int> exitCodes = test::computeScenes(std::size(cases), [&](size_t k) {
        const Case& c = cases[k];
        return coder("expand " + c.method + " " + c.size + " " + (dir / c.input).string() + " " + outOf(k).string());
    });
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const fs::path out = outOf(k);
        EXPECT_EQ(exitCodes[k], c.exitCode) << c.what;
        if (c.exitCode == 0)
            EXPECT_EQ(readWholeFile(out), source) << c.what;
        else
            EXPECT_EQ(readWholeFile(out), (Bytes{1, 2, 3})) << c.what << ": a failed expansion keeps the old file";
    }
    // The scan comes after every run has ended, so a .part file still in use cannot be mistaken
    // for one left behind.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".part") << "temporary file left: " << entry.path();
}

} // namespace
} // namespace tr
