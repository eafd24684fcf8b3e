// The checked in-place write of a texture's pixel block: it changes exactly
// the block and refuses, writing nothing, when the file does not match.
#include "pixels/import/texture_encoders.h"
#include "editor/core/texture_write.h"

#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/file.h"
#include "sample_game/sample_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;
using tr::sample::Bytes;

namespace {

// TR_TEST_TMP overrides the system's temporary folder. Creating the folder again does no harm, and
// the tests pick different file names inside it, so they do not overwrite each other's
// dictionaries.
fs::path scratch()
{
    const char* dir = std::getenv("TR_TEST_TMP");
    fs::path p = fs::path(dir ? dir : fs::temp_directory_path().string()) / "writer";
    fs::create_directories(p);
    return p;
}

// A loose dictionary with three textures: 8-bit, 32-bit, 8-bit, so every
// block has neighbours on both sides.
struct Fixture {
    // The rows are read back from the written file, so their positions are real offsets into it.
    fs::path file;
    std::vector<tr::TextureEntry> textures;
};

Fixture makeDictionary(const std::string& name)
{
    std::vector<tr::sample::Rgba> palette;
    Bytes indices;
    // Fills palette and indices, which the first and the last record then share. The two differ by
    // name and place alone.
    tr::sample::picture8(8, 4, "A", true, 1, palette, indices);
    const Bytes first = tr::sample::paletted8Record("first", "", 8, 4, palette, indices);
    const Bytes middle = tr::sample::colour32Record("middle", "mask", 4, 3, tr::sample::picture32(4, 3, "B", true, 2));
    const Bytes last = tr::sample::paletted8Record("last", "", 8, 4, palette, indices);
    Fixture f{scratch() / name, {}};
    tr::writeWholeFile(f.file, tr::sample::dictionary({first, middle, last}));
    f.textures = tr::readDictionaryTextures(f.file, 0, 1, -1);
    return f;
}

// The entry begins at 0 because a loose dictionary is the whole file; callers pass the file size
// as its end. The row must have an image position and a bit depth, as both are dereferenced
// unchecked.
tr::TexturePlace placeOf(const tr::TextureEntry& t, int64_t entryEnd)
{
    return {t.name, *t.imagePos, t.width, t.height, *t.bits, 0, entryEnd, {}};
}

tr::PreparedPicture picture(tr::PictureForm form, int w, int h, uint8_t value)
{
    tr::PreparedPicture p;
    p.form = form;
    p.width = w;
    p.height = h;
    // True colour takes three bytes per pixel, the other forms one. With the same value in every
    // pixel and map byte, a block built from this is easy to tell from the stored one.
    p.pixels.assign(size_t(w) * size_t(h) * (form == tr::PictureForm::TrueColour ? 3 : 1), value);
    p.colourMap.fill(value);
    return p;
}

// The label becomes part of both the file name and the test name, so it must consist of characters
// GoogleTest accepts in a name.
struct KindCase {
    const char* label;
    int texture; // index in the fixture
    // The stored block is passed by value, so a case may edit its copy and return it.
    std::function<Bytes(const tr::TextureEntry&, Bytes stored)> block;
};

class WriteEachKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(WriteEachKind, OnlyThePixelBlockChanges)
{
    const KindCase& c = GetParam();
    const Fixture f = makeDictionary(std::string("kind-") + c.label + ".txd");
    ASSERT_EQ(f.textures.size(), 3u);
    const tr::TextureEntry& t = f.textures[size_t(c.texture)];
    // Taken before the write, as the reference for all bytes outside the block.
    const Bytes before = tr::readWholeFile(f.file);
    const tr::TexturePlace place = placeOf(t, int64_t(before.size()));
    // Read for every kind, though only the alpha case builds on it; the others encode a whole new
    // block.
    const Bytes stored = tr::readTextureBlock(f.file, place);
    const Bytes block = c.block(t, stored);
    tr::writeTextureBlock(f.file, place, block);

    const Bytes after = tr::readWholeFile(f.file);
    ASSERT_EQ(after.size(), before.size());
    // The block starts at imagePos. Everything before and after it, including the neighbouring
    // records, has to match the old file byte for byte.
    const size_t begin = size_t(*t.imagePos), end = begin + block.size();
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= begin && i < end)
            ASSERT_EQ(after[i], block[i - begin]) << "block byte " << i - begin;
        else
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the block";
    }
    // The listing reads the same rows back.
    const std::vector<tr::TextureEntry> again = tr::readDictionaryTextures(f.file, 0, 1, -1);
    // A damaged record header or length would show here as a missing texture or a changed size.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[size_t(c.texture)].size, t.size);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WriteEachKind,
    ::testing::Values(
        KindCase{"paletted", 0,
                 [](const tr::TextureEntry& t, Bytes) {
                     return tr::EncodePaletted(picture(tr::PictureForm::Colour256, t.width, t.height, 3), t.width, t.height);
                 }},
        KindCase{"truecolour", 1,
                 [](const tr::TextureEntry& t, Bytes) {
                     return tr::EncodeTrueColour(picture(tr::PictureForm::TrueColour, t.width, t.height, 9), t.width,
                                                 t.height);
                 }},
        KindCase{"merged", 2,
                 [](const tr::TextureEntry& t, Bytes) {
                     return tr::MergeColourAndAlpha(picture(tr::PictureForm::Colour256, t.width, t.height, 1),
                                                    picture(tr::PictureForm::Grey256, t.width, t.height, 17), t.width,
                                                    t.height);
                 }},
        KindCase{"alpha", 1,
                 [](const tr::TextureEntry& t, Bytes stored) {
                     // Works in place on the copy of the stored block, which is why that copy is
                     // what gets returned.
                     tr::ReplaceAlpha(picture(tr::PictureForm::Grey256, t.width, t.height, 34), t.width, t.height,
                                      stored);
                     return stored;
                 }}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusalCase {
    const char* label;
    // May damage the file's bytes, the place that describes the block, or both.
    std::function<void(Bytes& file, tr::TexturePlace& place)> spoil;
    const char* wording;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NothingIsWritten)
{
    const RefusalCase& c = GetParam();
    Fixture f = makeDictionary(std::string("refuse-") + c.label + ".txd");
    Bytes bytes = tr::readWholeFile(f.file);
    // The place is taken from the intact file and spoiled afterwards, so each case has just the
    // mismatch it sets up.
    tr::TexturePlace place = placeOf(f.textures[1], int64_t(bytes.size()));
    c.spoil(bytes, place);
    tr::writeWholeFile(f.file, bytes);
    // Sized from the spoiled place, so that the block's own length is not what gets it refused.
    // The lower bound of 0 keeps a negative length from turning into a huge size_t.
    const Bytes block(size_t(std::max<int64_t>(0, tr::textureBlockLength(place))), 0xEE);
    try {
        tr::writeTextureBlock(f.file, place, block);
        FAIL() << "written";
    } catch (const tr::Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.wording), std::string::npos) << e.what();
        // The message has to name the texture, so that a user can tell which one was refused.
        EXPECT_NE(std::string(e.what()).find("middle"), std::string::npos) << e.what();
    }
    // Compared with the spoiled bytes, which are what the file held when the write was tried.
    EXPECT_EQ(tr::readWholeFile(f.file), bytes);
}

// The middle texture is 4x3 at 32 bits, so its size word says 48. Writing 47 there, or raising the
// height to 4 for a size of 64, breaks the match. An entry end 20 bytes after imagePos cuts the
// block off, and an entry begin one byte after it leaves the start outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"sizeword", [](Bytes& b, tr::TexturePlace& p) { tr::putU32(&b[size_t(p.imagePos)], 47); },
                    "stored pixel size is 47 bytes"},
        RefusalCase{"height", [](Bytes&, tr::TexturePlace& p) { p.height += 1; }, "stored pixel size"},
        RefusalCase{"entry", [](Bytes&, tr::TexturePlace& p) { p.entryEnd = p.imagePos + 20; }, "outside its dictionary"},
        RefusalCase{"before", [](Bytes&, tr::TexturePlace& p) { p.entryBegin = p.imagePos + 1; }, "outside its dictionary"},
        RefusalCase{"truncated",
                    [](Bytes& b, tr::TexturePlace& p) {
                        b.resize(size_t(p.imagePos) + 10);
                        // Moves the entry's end far beyond the cut file. Otherwise the block could
                        // already fail for lying outside its dictionary, and the check against the
                        // file's real length would not be reached.
                        p.entryEnd = 1 << 20;
                    },
                    "past the end of the file"},
        RefusalCase{"bits", [](Bytes&, tr::TexturePlace& p) { p.bits = 16; }, "only 8-bit paletted and 32-bit"},
        RefusalCase{"empty", [](Bytes&, tr::TexturePlace& p) { p.width = 0; }, "its size is 0x3"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(writeTextureBlock, RefusesABlockOfTheWrongLength)
{
    const Fixture f = makeDictionary("length.txd");
    const Bytes before = tr::readWholeFile(f.file);
    const tr::TexturePlace place = placeOf(f.textures[0], int64_t(before.size()));
    // One byte short, with file and place both intact, so the length is the only thing left to
    // refuse.
    const Bytes shortBlock(size_t(tr::textureBlockLength(place) - 1), 1);
    EXPECT_THROW(tr::writeTextureBlock(f.file, place, shortBlock), tr::Error);
    EXPECT_EQ(tr::readWholeFile(f.file), before);
}

} // namespace
