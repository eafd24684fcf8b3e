#include "editor/editor_fixture.h"

#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tr::test {

namespace {

using sample::Bytes;
using sample::Rgba;

// A 4x4 texture of three levels in a pixel format no PC game writes: the
// kind the editor lists but cannot show.
Bytes unknownKindRecord()
{
    sample::RawRaster raw;
    raw.rasterFormat = 0x0700;
    raw.depth = 16;
    raw.levels = {Bytes(32, 1), Bytes(8, 2), Bytes(2, 3)};
    return sample::rasterRecord("mip", "", 4, 4, raw);
}

Bytes roadDictionary()
{
    const Bytes road32 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<Rgba> palette = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    return sample::dictionary({
        sample::colour32Record("road", "roadm", 2, 2, road32),
        sample::paletted8Record("a.b", "", 2, 1, palette, {1, 0}),
        sample::colour16Record("Zeta", "", 2, 2, {0x1f, 0x80, 0xe0, 0x03, 0x00, 0x7c, 0xff, 0xff}),
        unknownKindRecord(),
    });
}

Bytes rawBytes(size_t count, uint8_t seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

EditorFixture build()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    EditorFixture f;
    f.folder = tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path() / "editor-tests";
    std::filesystem::create_directories(f.folder);
    const std::vector<Rgba> grey = {{0, 0, 0, 255}, {255, 255, 255, 0}};
    f.entries = {
        {"road.txd", roadDictionary()},
        {"model.dff", rawBytes(100, 3)},
        {"Alpha.TXD", sample::dictionary({sample::paletted8Record("second8", "", 2, 1, grey, {0, 1}),
                                          sample::colour32Record("first32", "", 1, 1, {9, 8, 7, 6})})},
        {"DUP.col", rawBytes(3000, 11)},
        {"dup.col", rawBytes(10, 99)},
        {"noext", rawBytes(5, 1)},
        {"../up.txd", sample::dictionary({sample::colour32Record("../esc", "", 1, 1, {1, 1, 1, 1})})},
        {"empty.txd", sample::dictionary({})},
        {"zz.txd.bak", sample::dictionary({sample::paletted8Record("bak", "", 1, 1, grey, {1})})},
    };
    f.dir = f.folder / "fixture" / "gta3.dir";
    f.img = f.folder / "fixture" / "gta3.img";
    // Nothing of an earlier run stays beside the files (an undo journal
    // would carry its history over).
    std::filesystem::remove_all(f.dir.parent_path());
    std::filesystem::create_directories(f.dir.parent_path());
    sample::writeArchive(f.dir, f.entries);
    f.looseTxd = f.folder / "fixture" / "loose.txd";
    writeWholeFile(f.looseTxd, roadDictionary());
    return f;
}

} // namespace

const EditorFixture& editorFixture()
{
    // Built anew for each case in its own scratch folder: cases write into
    // the archive (imports, undo journals), and the cases of one process
    // must each meet it as it was made.
    static EditorFixture fixture;
    static const ::testing::TestInfo* builtFor = nullptr;
    static bool built = false;
    const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!built || running != builtFor || !std::filesystem::exists(fixture.dir)) {
        fixture = build();
        builtFor = running;
        built = true;
    }
    return fixture;
}

std::filesystem::path freshFolder(const std::string& name)
{
    const std::filesystem::path folder = editorFixture().folder / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> namesInOpenOrder()
{
    return {"../up.txd", "Alpha.TXD", "DUP.col", "dup.col", "empty.txd", "model.dff", "noext", "road.txd",
            "zz.txd.bak"};
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& path) { return readWholeFile(path); }

} // namespace tr::test
