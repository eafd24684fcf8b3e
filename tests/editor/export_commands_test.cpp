// The core of "Export all textures" and "Mass Extract TXDs" on the fixture
// archive: which textures are left out and why, and the progress the
// windows show (files done of all, stopping when asked).
#include "editor/editor_fixture.h"
#include "editor/core/export_commands.h"
#include "editor/core/picture_export.h"
#include "editor/core/texture_kind.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <map>

namespace tr {
namespace {

using test::editorFixture;
using test::freshFolder;

// Looks the entry up by its exact name and reads its textures from the .img at the place the
// directory gives. The fixture puts them in the order road, a.b, Zeta, mip, and the tests below
// index into that order. A missing entry is reported with ADD_FAILURE because the fatal gtest
// assertions need a function that returns void.
std::vector<TextureEntry> roadTextures()
{
    for (const ResourceEntry& entry : readDirectoryEntries(editorFixture().dir))
        if (entry.name == "road.txd")
            return readDictionaryTextures(editorFixture().img, entry.fpos, entry.pos, entry.size);
    ADD_FAILURE() << "no road.txd";
    return {};
}

std::vector<std::string> namesOf(const std::vector<TextureEntry>& textures)
{
    std::vector<std::string> names;
    for (const TextureEntry& t : textures)
        names.push_back(t.name);
    return names;
}

using Steps = std::vector<std::pair<size_t, size_t>>;

TEST(ExportAllTextures, LeavesOutWhatItCannotWriteAndSaysWhy)
{
    std::vector<TextureEntry> textures = roadTextures();
    // A size word that disagrees with the texture's size cannot be saved either.
    TextureEntry spoiled = textures[0];
    spoiled.name = "spoiled";
    // The copy differs from road in its name and size only, so the size word must be what keeps it
    // out. road itself stays in the list and has to be exported.
    spoiled.size = *spoiled.size - 4;
    textures.push_back(spoiled);
    // Planned after the spoiled copy is appended, so the input is road, a.b, Zeta, mip, spoiled.
    // Both result lists are expected to keep that order.
    const TextureExportPlan plan = planTextureExport(editorFixture().img, textures);
    EXPECT_EQ(namesOf(plan.exported), (std::vector<std::string>{"road", "a.b", "Zeta"}));
    // Fatal on purpose: the lines below index leftOut[0] and leftOut[1].
    ASSERT_EQ(plan.leftOut.size(), 2u);
    EXPECT_EQ(plan.leftOut[0].texture.name, "mip");
    EXPECT_EQ(plan.leftOut[0].reason, "Texture mip has a kind this editor cannot show (raster format 0x0700, depth 16)");
    EXPECT_EQ(plan.leftOut[1].texture.name, "spoiled");
    // rfind with position 0 can match at the start only, so this is a prefix test. The rest of the
    // reason may change its wording and is printed when the check fails.
    EXPECT_EQ(plan.leftOut[1].reason.rfind("Texture spoiled cannot be saved", 0), 0u) << plan.leftOut[1].reason;
    EXPECT_EQ(unshownKindNotice(editorFixture().img, textures[3]), "4x4, unknown kind (raster format 0x0700, depth 16): this kind is not shown");
}

TEST(ExportAllTextures, ReportsEachFileAndStopsWhenAsked)
{
    // Passing only the planned textures makes the total 3, since mip is already gone from the
    // list.
    const std::vector<TextureEntry> textures = planTextureExport(editorFixture().img, roadTextures()).exported;
    const std::filesystem::path all = freshFolder("progress-all");
    Steps steps;
    EXPECT_EQ(exportAllTextures(editorFixture().img, textures, all,
                                [&](size_t done, size_t total) {
                                    steps.emplace_back(done, total);
                                    return true;
                                }),
              3u);
    // Each report follows a finished file, so the first is {1, 3} and there is no {0, 3}.
    EXPECT_EQ(steps, (Steps{{1, 3}, {2, 3}, {3, 3}}));

    const std::filesystem::path stopped = freshFolder("progress-stopped");
    // The callback answers true for 1 and false for 2, so the export ends after the second file
    // and returns 2.
    EXPECT_EQ(exportAllTextures(editorFixture().img, textures, stopped,
                                [](size_t done, size_t) { return done < 2; }),
              2u);
    // The dot in the texture name a.b is kept and .tga is added after it. Zeta, the third texture,
    // must not be there.
    EXPECT_TRUE(std::filesystem::exists(stopped / "a.b.tga"));
    EXPECT_FALSE(std::filesystem::exists(stopped / "Zeta.tga"));
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::vector<uint8_t>> filesIn(const std::filesystem::path& folder)
{
    // A map sorts by name, which matters because directory_iterator gives no fixed order. A
    // temporary file left behind would show up as an extra key and break the comparison.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = test::fileBytes(entry.path());
    return files;
}

// Workers write their pictures ahead of the thread that names them: a
// stop must still leave exactly the files before it, a file that was
// there as it was and no temporary file, with one thread as with four.
TEST(ExportAllTextures, AStopAfterAnyFileLeavesExactlyTheFilesBeforeIt)
{
    const std::filesystem::path root = freshFolder("batch-stop");
    sample::makeLargeArchive(root / "large.dir", 3, 2, 120, 100);
    std::vector<TextureEntry> textures;
    for (const ResourceEntry& entry : readDirectoryEntries(root / "large.dir"))
        if (entry.name == "big.txd")
            textures = readDictionaryTextures(root / "large.img", entry.fpos, entry.pos, entry.size);
    // Fatal because the checks below use names up to names[38] and would index past a shorter
    // list.
    ASSERT_EQ(textures.size(), 100u);
    // names[i] is the file of textures[i]. The expected folder contents below are worked out from
    // this order.
    const std::vector<std::string> names = textureExportFileNames(textures);
    // The callback turns false once stopAfter files are done. With stopAfter equal to the number
    // of names that happens at the last file, so the export is still whole.
    const auto exportInto = [&](const std::filesystem::path& folder, unsigned threads, size_t stopAfter) {
        return exportAllTextures(root / "large.img", textures, names, folder,
                                 [&](size_t done, size_t) { return done < stopAfter; }, PictureFormat::Tga, threads);
    };
    const std::filesystem::path whole = freshFolder("batch-stop-whole");
    ASSERT_EQ(exportInto(whole, 1, names.size()), names.size());
    const auto all = filesIn(whole);
    // Equal counts show that no two textures share a file name, since a shared name would leave
    // fewer files than names.
    ASSERT_EQ(all.size(), names.size());
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    for (const unsigned threads : {1u, 4u}) {
        // One thread's whole export is the one above.
        if (threads != 1) {
            const std::filesystem::path full = freshFolder("batch-stop-full-" + std::to_string(threads));
            EXPECT_EQ(exportInto(full, threads, names.size()), names.size());
            EXPECT_EQ(filesIn(full), all) << threads << " threads";
        }
        for (const size_t k : {size_t(1), size_t(37)}) {
            const std::filesystem::path stopped =
                freshFolder("batch-stop-" + std::to_string(threads) + "-" + std::to_string(k));
            // With k files allowed, indexes 0 to k-1 are written and index k must stay absent. The
            // old file sits at k+1, so a worker that ran ahead and replaced it would be noticed.
            // For k = 37 that is names[38].
            writeWholeFile(stopped / names[k + 1], earlier);
            EXPECT_EQ(exportInto(stopped, threads, k), k);
            // Built from the whole export by dropping every name from k on. The old bytes go in
            // afterwards because k+1 lies inside the dropped range.
            auto expected = all;
            for (size_t i = k; i < names.size(); ++i)
                expected.erase(names[i]);
            expected[names[k + 1]] = earlier;
            EXPECT_EQ(filesIn(stopped), expected) << threads << " threads, stopped after " << k;
        }
    }
}

TEST(MassExtract, CountsTheEntriesFoundAndTheFilesWritten)
{
    RecordTable directory = makeDirectoryTable();
    for (const ResourceEntry& entry : readDirectoryEntries(editorFixture().dir))
        appendResourceEntry(directory, entry);
    const std::filesystem::path out = freshFolder("progress-extract");
    Steps steps;
    // An item without a row is skipped and not counted.
    EXPECT_EQ(extractEntries(editorFixture().img, directory, {"noext", "nosuch", "model.dff"}, out,
                             [&](size_t done, size_t total) {
                                 steps.emplace_back(done, total);
                                 return true;
                             }),
              2u);
    // The total is already 2 in the first report, so the missing item has to be sorted out before
    // the first file is counted.
    EXPECT_EQ(steps, (Steps{{1, 2}, {2, 2}}));
}

} // namespace
} // namespace tr
