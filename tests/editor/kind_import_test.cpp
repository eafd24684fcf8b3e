// Importing pictures into textures of every kind: in place, every level
// made anew from the picture, nothing outside the palette and the levels'
// pixels touched, one undo back to the original bytes.
#include "editor/editor_fixture.h"
#include "editor/core/texture_import.h"
#include "formats/byte_window.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "pixels/import/level_encoders.h"
#include "pixels/preview/texture_decoder.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace tr {
namespace {

using test::fileBytes;
using test::freshFolder;
using L = RasterLayout;
namespace fs = std::filesystem;

// A picture file of the sample game's drawing, size w x h.
fs::path writePicture(const fs::path& folder, const std::string& name, int w, int h, bool withAlpha, int seed)
{
    const sample::Bytes bgra = sample::picture32(w, h, name, withAlpha, seed);
    const fs::path file = folder / (name + ".png");
    // ARGB32 pixels are 32-bit words that lie in memory as B, G, R, A on a little-endian machine,
    // so the bytes are used as they are. The stride w * 4 says that rows have no padding.
    QImage(bgra.data(), w, h, w * 4, QImage::Format_ARGB32).copy().save(QString::fromStdString(file.string()));
    return file;
}

// Swaps the first and third byte of each pixel and keeps green and alpha, so decoded levels can be
// compared with pictures from loadRgbaPicture.
RgbaImage rgbaOf(const DecodedImage& d)
{
    RgbaImage out(d.width, d.height);
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        out.rgba[4 * i] = d.bgra[4 * i + 2];
        out.rgba[4 * i + 1] = d.bgra[4 * i + 1];
        out.rgba[4 * i + 2] = d.bgra[4 * i];
        out.rgba[4 * i + 3] = d.bgra[4 * i + 3];
    }
    return out;
}

// Works on its own copy, as the image is passed by value, and leaves alpha alone. The grey level
// is computed from all three channels before any of them is overwritten.
RgbaImage greyOf(RgbaImage image)
{
    for (size_t i = 0; i < image.pixelCount(); ++i) {
        uint8_t* p = &image.rgba[4 * i];
        p[0] = p[1] = p[2] = greyLevel(p[0], p[1], p[2]);
    }
    return image;
}

// Reads the file again on each call, so the record describes what is on disk now and not what the
// import believed it wrote.
TextureRecord recordIn(const fs::path& file, int64_t fpos)
{
    const std::vector<uint8_t> bytes = fileBytes(file);
    return describeTextureRecord(std::span<const uint8_t>(bytes), fpos, int64_t(bytes.size()));
}

// Marks the bytes an import may write: the palette and each level's pixels.
std::vector<bool> writableBytes(const TextureRecord& r, size_t fileSize)
{
    // Everything starts as forbidden. Headers, size fields and neighbouring records are never
    // marked, so a change to any of them shows up in the comparison.
    std::vector<bool> mask(fileSize, false);
    for (int i = 0; i < r.paletteEntries * PaletteEntryBytes; ++i)
        mask[size_t(r.palettePos + i)] = true;
    for (const MipLevel& l : r.levels)
        for (int64_t i = 0; i < neededLevelBytes(r, l); ++i)
            mask[size_t(l.pixelsPos() + i)] = true;
    return mask;
}

struct KindCase {
    const char* name;
    sample::RecordShape shape;
    int width, height;
    double level0Db; // least PSNR of level 0 against the resampled picture
};

// GoogleTest prints a failing parameter through this operator, giving the case's name in place of
// a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const KindCase& c) { return os << c.name; }

// The thresholds sit a little under what the encoders give on this drawing
// (hard edges and lettering); a swapped channel, a wrong palette or a level
// left with the old picture falls far below them.
const KindCase Kinds[] = {
    {"dxt1", {L::Dxt1, 1}, 64, 32, 24},
    {"dxt1_levels", {L::Dxt1, 7}, 64, 64, 24},
    {"dxt1_1bit_alpha", {L::Dxt1, 4, 8, 0, true}, 32, 32, 20},
    {"dxt3_levels", {L::Dxt3, 5}, 32, 16, 24},
    {"dxt5_odd", {L::Dxt5, 3}, 20, 12, 24},
    {"dxt5_sa", {L::Dxt5, 4, 9}, 32, 32, 24},
    {"pal4", {L::Palette4, 1}, 16, 16, 16},
    {"pal4_packed", {L::Palette4, 3, 8, 4}, 32, 16, 16},
    {"pal8_levels", {L::Palette8, 6}, 32, 32, 22},
    {"argb1555", {L::Argb1555, 2}, 32, 16, 25},
    {"rgb565", {L::Rgb565, 3}, 32, 32, 30},
    {"argb4444", {L::Argb4444, 1}, 16, 16, 22},
    {"rgb555", {L::Rgb555, 1, 9}, 16, 16, 30},
    {"lum8", {L::Lum8, 2}, 16, 16, 35},
    {"bgra8888_levels", {L::Bgra8888, 5}, 32, 32, 40},
    {"bgr888", {L::Bgr888, 1}, 16, 8, 40},
};

class KindImportTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindImportTest, WritesEveryLevelAnewInPlaceAndUndoRestoresTheFile)
{
    const KindCase& c = GetParam();
    const fs::path folder = freshFolder(std::string("kind-") + c.name);
    const fs::path txd = folder / "k.txd";
    // The target sits between two other records, so a write that starts too early or runs too long
    // hits bytes the mask forbids.
    writeWholeFile(txd, sample::dictionary({sample::kindRecord("before", 8, 8, {L::Dxt1, 2}, 7),
                                            sample::kindRecord("tex", c.width, c.height, c.shape, 3),
                                            sample::kindRecord("after", 16, 16, {L::Palette8, 1}, 9)}));
    const std::vector<uint8_t> original = fileBytes(txd);
    // The picture never has the texture's size, which forces a resampling: for a 64 x 32 texture
    // it is 3 * 64 / 2 + 5 = 101 by 3 * 32 / 2 + 3 = 51.
    const fs::path picture = writePicture(folder, "pic", 3 * c.width / 2 + 5, 3 * c.height / 2 + 3, true, 11);

    const TextureLocation where = locateTexture(txd, "k.txd", "tex");
    ASSERT_TRUE(importsByKind(where.texture)) << where.texture.type;
    // No separate alpha picture is given, so any alpha checked below has to come from the
    // picture's own channel.
    runHeadlessImport(where, picture, std::nullopt);

    const std::vector<uint8_t> written = fileBytes(txd);
    // Must hold before the loop below, which reads both buffers with one index. It also fits an
    // import in place, after which the position found earlier is still that of the record.
    ASSERT_EQ(written.size(), original.size());
    const TextureRecord r = recordIn(txd, where.texture.fpos);
    ASSERT_TRUE(r.decodable()) << r.damage;
    EXPECT_EQ(r.levels.size(), size_t(c.shape.levels));
    const std::vector<bool> writable = writableBytes(r, written.size());
    size_t changed = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (!writable[i]) {
            ASSERT_EQ(written[i], original[i]) << "byte " << i << " outside the pixels changed";
        }
        // Adds 0 or 1 per byte. Only writable bytes can count, since a difference elsewhere has
        // already ended the test.
        changed += written[i] != original[i];
    }
    // Without this, an import that wrote nothing would pass the mask check.
    EXPECT_GT(changed, 0u);

    const RgbaImage source = loadRgbaPicture(picture);
    // Expected levels come from the program's own loader and resampler, so what the PSNR measures
    // is the loss of encoding and not a difference in scaling.
    const std::vector<RgbaImage> expected = makeLevelPictures(source, c.width, c.height, c.shape.levels);
    const TextureEntry texture = textureNamed(txd, where.dictionary, "tex");
    const bool alpha = r.hasAlpha();
    // Every level is decoded and judged by itself, so a small level still made from the old
    // picture cannot hide behind a good level 0.
    for (int k = 0; k < c.shape.levels; ++k) {
        RgbaImage want = expected[size_t(k)];
        RgbaImage got = rgbaOf(decodeTextureLevel(txd, texture, k));
        if (c.shape.layout == L::Lum8)
            want = greyOf(want);
        // One bit of alpha: the colours count where the pixel is kept, and
        // the bit follows the picture's alpha (where it is dithered, on
        // most pixels).
        const bool oneBit = c.shape.layout == L::Argb1555 || c.shape.oneBitAlpha;
        if (oneBit) {
            size_t agree = 0;
            for (size_t i = 0; i < got.pixelCount(); ++i) {
                agree += (want.rgba[4 * i + 3] >= 128) == (got.rgba[4 * i + 3] >= 128);
                // A pixel decoded as transparent takes the wanted colour, so it adds no error to
                // the PSNR below; its stored colour is not judged.
                if (got.rgba[4 * i + 3] < 128)
                    std::copy_n(&want.rgba[4 * i], 3, &got.rgba[4 * i]);
            }
            // Three quarters of the pixels must agree: 768 of 1024 at 32 x 32, and 12 of 16 at 4 x
            // 4.
            EXPECT_GE(double(agree), 0.75 * double(got.pixelCount())) << "level " << k;
        }
        // Alpha is left out for one-bit kinds, since the count above has judged it already and a
        // single bit cannot follow a smooth alpha closely.
        const double db = psnr(want, got, alpha && !oneBit);
        // The case's own threshold holds for level 0 only; smaller levels need 20 dB. So
        // pal4_packed needs 16 at level 0 but 20 at levels 1 and 2.
        EXPECT_GE(db, k == 0 ? c.level0Db : 20.0) << "level " << k;
    }

    const JournalContents journal = readJournal(txd);
    ASSERT_EQ(journal.edits.size(), 1u);
    EXPECT_EQ(journal.edits[0].label, "Import tex into k.txd");
    // One range is expected even where a palette and several levels were written.
    EXPECT_EQ(journal.edits[0].ranges.size(), 1u);
    undoNewestEdit(txd);
    EXPECT_EQ(fileBytes(txd), original);
}

// The name function has to return unique names of letters, digits and underscores, as GoogleTest
// accepts no others; this limits what the name field of a case may hold.
INSTANTIATE_TEST_SUITE_P(EveryKind, KindImportTest, ::testing::ValuesIn(Kinds),
                         [](const auto& info) { return std::string(info.param.name); });

struct AlphaCase {
    const char* name;
    sample::RecordShape shape;
    double colourDb; // least PSNR of level 0's colours against those stored before
};

class KindAlphaImportTest : public ::testing::TestWithParam<AlphaCase> {};

// --import-alpha: level 0 keeps its colours, takes the alpha picture's grey
// levels, and every smaller level is made from that.
TEST_P(KindAlphaImportTest, KeepsTheColoursAndTakesTheAlphaPicture)
{
    const AlphaCase& c = GetParam();
    const fs::path folder = freshFolder(std::string("alpha-") + c.name);
    const fs::path txd = folder / "a.txd";
    writeWholeFile(txd, sample::dictionary({sample::kindRecord("tex", 32, 32, c.shape, 5)}));
    const std::vector<uint8_t> original = fileBytes(txd);
    const TextureLocation where = locateTexture(txd, "a.txd", "tex");
    const RgbaImage before = rgbaOf(decodeTextureLevel(txd, where.texture, 0));
    // Neither the size nor the shape of the 32 x 32 texture, and saved without alpha: only its
    // grey levels can supply the new alpha.
    const fs::path alphaPicture = writePicture(folder, "alpha", 40, 24, false, 4);

    // The colour picture is absent, which selects the import of alpha alone.
    runHeadlessImport(where, std::nullopt, alphaPicture);

    const RgbaImage after = rgbaOf(decodeTextureLevel(txd, where.texture, 0));
    RgbaImage beforeOpaque = before, afterOpaque = after;
    // Both copies get full alpha, so the alpha that was meant to change cannot enter the
    // comparison of colours.
    for (size_t i = 0; i < after.pixelCount(); ++i)
        beforeOpaque.rgba[4 * i + 3] = afterOpaque.rgba[4 * i + 3] = 255;
    // The 99 dB asked of bgra8888 leaves no room for change: by the usual formula, one channel
    // value off by one among 32 * 32 * 3 gives about 83 dB. The other two kinds may lose a little.
    EXPECT_GE(psnr(beforeOpaque, afterOpaque, false), c.colourDb);
    // Resampled first and turned grey afterwards, the order the expected alpha is built in.
    const RgbaImage grey = greyOf(makeLevelPictures(loadRgbaPicture(alphaPicture), 32, 32, 1)[0]);
    RgbaImage wantAlpha(32, 32), gotAlpha(32, 32);
    for (size_t i = 0; i < after.pixelCount(); ++i)
        for (int ch = 0; ch < 3; ++ch) {
            // After greyOf the three channels are equal, so reading the first is enough. Both
            // alphas are spread over the colour channels because the PSNR below compares colours
            // only.
            wantAlpha.rgba[4 * i + ch] = grey.rgba[4 * i];
            gotAlpha.rgba[4 * i + ch] = after.rgba[4 * i + 3];
        }
    EXPECT_GE(psnr(wantAlpha, gotAlpha, false), 25.0);
    EXPECT_EQ(readJournal(txd).edits.back().label, "Import alpha of tex into a.txd");
    undoNewestEdit(txd);
    EXPECT_EQ(fileBytes(txd), original);
}

INSTANTIATE_TEST_SUITE_P(KindsWithAlpha, KindAlphaImportTest,
                         ::testing::Values(AlphaCase{"bgra8888", {L::Bgra8888, 3}, 99},
                                           AlphaCase{"dxt5", {L::Dxt5, 4}, 30},
                                           AlphaCase{"argb4444", {L::Argb4444, 2}, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// A kind without alpha refuses an alpha picture, a damaged record and an
// unknown kind refuse every picture; each with its reason and the file
// untouched.
TEST(KindImportRefusal, RefusesWithItsReasonAndWritesNothing)
{
    const fs::path folder = freshFolder("kind-refusal");
    const fs::path txd = folder / "r.txd";
    sample::RawRaster broken;
    broken.rasterFormat = RasterFormat::Format565;
    broken.depth = 16;
    // 8 x 8 pixels at 16 bits take 128 bytes, so 32 are too few even before the size field is
    // raised below.
    broken.levels = {sample::Bytes(32, 0)};
    sample::Bytes bad = sample::rasterRecord("broken", "", 8, 8, broken);
    putU32(&bad[TextureHeader::Size], 5000); // level 0 claims more than the record holds
    sample::RawRaster odd;
    odd.rasterFormat = 0x0700;
    odd.depth = 16;
    // This level has the full 128 bytes, which leaves the raster format as the only thing wrong
    // with the record.
    odd.levels = {sample::Bytes(128, 0)};
    // The damaged record stands before the odd one, so finding odd also requires getting past it.
    writeWholeFile(txd, sample::dictionary({sample::kindRecord("opaque", 16, 16, {L::Dxt1, 2}, 1), bad,
                                            sample::rasterRecord("odd", "", 8, 8, odd)}));
    const std::vector<uint8_t> original = fileBytes(txd);
    const fs::path picture = writePicture(folder, "pic", 16, 16, true, 2);

    const struct {
        const char* texture;
        bool alpha;
        const char* reason;
    } cases[] = {
        {"opaque", true, "The texture opaque is stored without alpha (DXT1)"},
        {"broken", false, "The texture broken is damaged ("},
        {"odd", false, "The texture odd is of a kind this editor cannot read (raster format 0x0700"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        const TextureLocation where = locateTexture(txd, "r.txd", c.texture);
        try {
            // Exactly one of the two pictures is passed: the alpha flag decides whether the file
            // goes in as alpha or as colour.
            runHeadlessImport(where, c.alpha ? std::nullopt : std::optional<fs::path>(picture),
                              c.alpha ? std::optional<fs::path>(picture) : std::nullopt);
            // Reached only if the import returns normally, which would otherwise count as a pass.
            ADD_FAILURE() << "no refusal";
        } catch (const Error& e) {
            // rfind from position 0 asks whether the message starts with the reason. The entry for
            // broken ends at the parenthesis, so the detail after it is free.
            EXPECT_EQ(std::string(e.what()).rfind(c.reason, 0), 0u) << e.what();
        }
        // Checked after each case, so that the trace names the texture whose refusal wrote
        // something.
        EXPECT_EQ(fileBytes(txd), original);
    }
    // A journal file may exist as long as it lists no edits. The existence test comes first, so
    // readJournal is not called for a missing file.
    EXPECT_FALSE(fs::exists(journalPathFor(txd)) && !readJournal(txd).edits.empty());
}

// The preview the window shows is the decoded level 0 of the very bytes the
// import writes.
TEST(KindImportPreview, ShowsTheBytesThatAreWritten)
{
    const fs::path folder = freshFolder("kind-preview");
    const fs::path txd = folder / "p.txd";
    writeWholeFile(txd, sample::dictionary({sample::kindRecord("tex", 32, 16, {L::Dxt5, 3}, 1)}));
    const TextureLocation where = locateTexture(txd, "p.txd", "tex");
    const KindImport import(txd, where.texture, where.dictionary);
    // Encoded once, and the same object goes to both preview and write; the null pointer stands
    // for no separate alpha picture.
    const EncodedTexture encoded =
        import.encode(loadRgbaPicture(writePicture(folder, "pic", 50, 20, true, 3)), nullptr);
    // Taken before the write, so the preview cannot get its pixels from the newly written file.
    const DecodedImage shown = import.preview(encoded);
    import.write(encoded);
    // Exact equality is right although DXT5 loses detail, because both sides decode the same
    // encoded bytes.
    EXPECT_EQ(decodeTextureLevel(txd, where.texture, 0).bgra, shown.bgra);
}

} // namespace
} // namespace tr
