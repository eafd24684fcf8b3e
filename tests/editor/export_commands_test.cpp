// The core of "Export all textures" and "Mass Extract TXDs" on the fixture
// archive: which textures are left out and why, and the progress the
// windows show (files done of all, stopping when asked).
#include "editor/editor_fixture.h"
#include "editor/export_commands.h"
#include "editor/texture_kind.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using test::editorFixture;
using test::freshFolder;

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

TEST(ExportAllTextures, LeavesOutTexturesWithoutAPictureAndSaysWhatTheyAre)
{
    const TextureExportPlan plan = planTextureExport(roadTextures());
    EXPECT_EQ(namesOf(plan.exported), (std::vector<std::string>{"road", "a.b", "Zeta"}));
    ASSERT_EQ(namesOf(plan.leftOut), std::vector<std::string>{"mip"});
    EXPECT_EQ(unshownKindNotice(editorFixture().img, plan.leftOut[0]), "4x4, 3 mipmap levels: this kind is not shown");
}

TEST(ExportAllTextures, ReportsEachFileAndStopsWhenAsked)
{
    const std::vector<TextureEntry> textures = planTextureExport(roadTextures()).exported;
    const std::filesystem::path all = freshFolder("progress-all");
    Steps steps;
    EXPECT_EQ(exportAllTextures(editorFixture().img, textures, all,
                                [&](size_t done, size_t total) {
                                    steps.emplace_back(done, total);
                                    return true;
                                }),
              3u);
    EXPECT_EQ(steps, (Steps{{1, 3}, {2, 3}, {3, 3}}));

    const std::filesystem::path stopped = freshFolder("progress-stopped");
    EXPECT_EQ(exportAllTextures(editorFixture().img, textures, stopped,
                                [](size_t done, size_t) { return done < 2; }),
              2u);
    EXPECT_TRUE(std::filesystem::exists(stopped / "a.b.tga"));
    EXPECT_FALSE(std::filesystem::exists(stopped / "Zeta.tga"));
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
    EXPECT_EQ(steps, (Steps{{1, 2}, {2, 2}}));
}

} // namespace
} // namespace tr
