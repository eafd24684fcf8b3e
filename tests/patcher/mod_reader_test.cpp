// The mod reader's expansion on several threads: whatever list of names a
// run hands it, it gets, name after name, the bytes (or the error) that
// expanding the entry there and then gives, up to the first error.
#include "container/archive_component.h"
#include "container/coder_frame.h"
#include "container/container_errors.h"
#include "container/mod_package.h"
#include "container/stream.h"
#include "io/file.h"
#include "patcher/mod_reader.h"
#include "patcher_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tr {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A mod of entries pos1..pos8: repetitive bytes (LH5 shrinks them), noise
// (stored), an empty one, pos4 twice (its two entries expand one after the
// other), and pos6 damaged in its data.
fs::path mixedMod()
{
    const fs::path mod = test::caseFolder("mod-reader") / "mixed.GTA3_Mod";
    ArchiveComponent compress;
    uint32_t noise = 99;
    const auto add = [&](const std::string& name, size_t size, bool random) {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i) {
            noise = noise * 1664525u + 1013904223u;
            bytes[i] = random ? uint8_t(noise >> 24) : uint8_t(i / 5 + name.size());
        }
        MemoryStream source(bytes);
        compress.AppendStreamEntry(mod, source, name, methodLH5);
    };
    MemoryStream list(encodeFileList({}));
    compress.AppendStreamEntry(mod, list, FileListEntry, methodLH5);
    add("pos1", 5000, false);
    add("pos2", 3000, true);
    add("pos3", 0, false);
    add("pos4", 2000, false);
    add("pos5", 70000, false);
    add("pos4", 100, true);
    add("pos6", 4000, false);
    add("pos7", 10, false);
    add("pos8", 6000, false);
    // One byte of pos6's data flipped: its expansion fails its checksum.
    MemoryStream whole(readWholeFile(mod));
    for (const ArchiveComponent::ListedEntry& e : compress.listEntries(whole))
        if (e.name == "pos6") {
            Bytes bytes = whole.bytes();
            bytes[size_t(e.dataStart) + 3] ^= 0x55;
            writeWholeFile(mod, bytes);
        }
    return mod;
}

// What expand() gives for each asked name, one after the other: its bytes,
// or "error: " and the message (and nothing after the first error).
// Through an OrderedExpansion when threads > 0; `refused` is an index its
// check raises for.
std::vector<std::string> askAll(const fs::path& mod, const std::vector<std::string>& asked, int threads,
                                int64_t backlogBytes = ModReader::AheadBytes, size_t refused = size_t(-1))
{
    ArchiveComponent compress;
    ModReader reader(compress, mod);
    std::optional<OrderedExpansion> expansion;
    if (threads > 0)
        expansion.emplace(
            reader, asked,
            [&](size_t i, const Bytes&) {
                if (i == refused)
                    throw Error("refused by the check");
            },
            threads, backlogBytes);
    std::vector<std::string> got;
    for (size_t i = 0; i < asked.size(); ++i) {
        try {
            if (i == refused && !expansion)
                throw Error("refused by the check");
            const Bytes bytes = expansion ? expansion->next() : reader.expand(asked[i]);
            got.emplace_back(bytes.begin(), bytes.end());
        } catch (const std::exception& error) {
            got.push_back(std::string("error: ") + error.what());
            break;
        }
    }
    return got;
}

TEST(OrderedExpansion, GivesWhatExpandingThereAndThenGives)
{
    const fs::path mod = mixedMod();
    const std::vector<std::string> plan = {"pos1", "pos2", "pos3", "pos4", "pos5", "pos6", "pos7", "pos1", "pos8"};
    struct Case {
        const char* what;
        std::vector<std::string> asked;
        size_t refused = size_t(-1);
    };
    const std::vector<Case> cases = {
        {"every item, the damaged pos6 among them", plan},
        {"the damaged entry first", {"pos6", "pos7", "POS1", "pos8"}},
        {"a name twice, then one not in the list, then the file list", {"pos1", "pos1", "pos9", "filelist"}},
        {"the check refuses pos4", {"pos1", "pos2", "pos3", "pos4", "pos5"}, 3},
        {"one name", {"pos5"}},
        {"nothing at all", {}},
    };
    // With room for every entry, for one or two, and for none (one is
    // always taken up); repeated, as the threads meet the names in another
    // order each time.
    const int64_t rooms[] = {ModReader::AheadBytes, 6000, 1};
    for (const Case& c : cases) {
        const std::vector<std::string> direct = askAll(mod, c.asked, 0, 0, c.refused);
        for (const int threads : {1, 2, 4})
            for (const int64_t room : rooms)
                for (int repeat = 0; repeat < 3; ++repeat)
                    EXPECT_EQ(askAll(mod, c.asked, threads, room, c.refused), direct)
                        << c.what << ", " << threads << " threads, room " << room;
        if (c.asked == plan) {
            ASSERT_EQ(direct.size(), 6u);
            EXPECT_NE(direct[5].find("error: "), std::string::npos) << "pos6 must be damaged";
        }
    }
}

} // namespace
} // namespace tr

namespace tr {
namespace {

// An RLE entry whose data expand far past what it claims stops at the
// claim; one claiming more than any texture record can be is refused
// before a byte is expanded, naming the entry.
TEST(ModReader, BoundsEveryExpansionByAPlausibleClaim)
{
    const fs::path mod = test::caseFolder("mod-reader-claims") / "claims.GTA3_Mod";
    ArchiveComponent compress;
    MemoryStream list(encodeFileList({}));
    compress.AppendStreamEntry(mod, list, FileListEntry, methodLH5);
    MemoryStream runs(std::vector<uint8_t>(size_t(4) << 20, 0x20));
    compress.AppendStreamEntry(mod, runs, "pos1", methodRLE);
    runs.seek(0);
    compress.AppendStreamEntry(mod, runs, "pos2", methodRLE);
    Bytes bytes = readWholeFile(mod);
    MemoryStream whole(bytes);
    for (const ArchiveComponent::ListedEntry& e : compress.listEntries(whole)) {
        const size_t claim = size_t(e.dataStart) - e.name.size() - EntryHeader::Size + 8; // UncompressedSize
        if (e.name == "pos1")
            putU32(&bytes[claim], 16500);
        if (e.name == "pos2")
            putU32(&bytes[claim], uint32_t(LargestTextureRecord + 1));
    }
    putU32(&bytes[8], 0x7fffffff); // the archive's total keeps the walk going
    writeWholeFile(mod, bytes);

    ModReader reader(compress, mod);
    EXPECT_THROW(reader.expand("pos1"), EBadChecksum);
    try {
        reader.expand("pos2");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "The mod's entry pos2 claims " + std::to_string(LargestTextureRecord + 1) +
                                             " bytes, more than any texture record holds");
    }
}

} // namespace
} // namespace tr
