// Which alpha a texture gets from a colour import, through the headless
// import into every kind that keeps alpha (and one that keeps none): a
// picture with alpha gives its own, a picture without keeps the texture's.
// Each case reads the alpha back from the written texture, decoded.
#include "editor/editor_fixture.h"
#include "editor/core/texture_import.h"
#include "formats/texture_lookup.h"
#include "io/error.h"
#include "io/file.h"
#include "pixels/import/level_encoders.h"
#include "pixels/preview/texture_decoder.h"
#include "program_run.h"
#include "sample_game/sample_game.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace tr {
namespace {

using test::freshFolder;
using L = RasterLayout;
namespace fs = std::filesystem;

constexpr int Side = 32; // every texture's width and height

enum class Shape { Opaque, Soft, Hard };

const char* shapeName(Shape s) { return s == Shape::Opaque ? "opaque" : s == Shape::Soft ? "soft" : "hard"; }

// The sample drawing with an alpha of the given shape: soft fades from the
// middle outwards over the whole range, hard is a disc of 255 on 0.
RgbaImage drawing(int w, int h, Shape shape, int seed)
{
    const sample::Bytes bgra = sample::picture32(w, h, "Q", false, seed);
    RgbaImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &bgra[(size_t(y) * size_t(w) + size_t(x)) * 4];
            uint8_t* q = out.pixel(x, y);
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
            const double r = std::sqrt(dx * dx + dy * dy) / 0.5;
            q[3] = shape == Shape::Opaque ? 255
                   : shape == Shape::Soft ? uint8_t(std::clamp(255.0 * (1.0 - r), 0.0, 255.0))
                                          : (r < 0.6 ? 255 : 0);
        }
    return out;
}

fs::path save(const RgbaImage& image, const fs::path& file)
{
    QImage(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888)
        .copy()
        .save(QString::fromStdString(file.string()));
    return file;
}

// The image's alpha as a grey picture, as an alpha picture gives it.
RgbaImage alphaAsGrey(const RgbaImage& image)
{
    RgbaImage out = image;
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        uint8_t* p = &out.rgba[4 * i];
        p[0] = p[1] = p[2] = p[3];
        p[3] = 255;
    }
    return out;
}

RgbaImage level0(const fs::path& txd, const TextureEntry& texture)
{
    const DecodedImage d = decodeTextureLevel(txd, texture, 0);
    RgbaImage out(d.width, d.height);
    for (size_t i = 0; i < out.pixelCount(); ++i) {
        out.rgba[4 * i] = d.bgra[4 * i + 2];
        out.rgba[4 * i + 1] = d.bgra[4 * i + 1];
        out.rgba[4 * i + 2] = d.bgra[4 * i];
        out.rgba[4 * i + 3] = d.bgra[4 * i + 3];
    }
    return out;
}

// PSNR of b's alpha against a's alone; infinity when equal.
double alphaDb(const RgbaImage& a, const RgbaImage& b) { return psnr(alphaAsGrey(a), alphaAsGrey(b), false); }

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct KindCase {
    const char* name;
    sample::RecordShape shape;
    int classicBits;  // 8 or 32: the classic kind of that depth instead of shape
    bool keepsAlpha;  // false: the kind shows no alpha, every pixel comes out opaque
    double ownDb;     // least alpha PSNR against the picture's own alpha
    double keptDb;    // least alpha PSNR against the alpha stored before
};

// Thresholds a little under what the encoders give: a kept alpha comes back
// nearly exact (re-encoded from its own decoded values), a picture's alpha
// as near as the layout's bits allow; an alpha lost or left at 255 falls
// to a few dB.
const KindCase Kinds[] = {
    {"dxt1a", {L::Dxt1, 3, 8, 0, true}, 0, true, 30, 99},
    {"dxt3", {L::Dxt3, 3}, 0, true, 30, 99},
    {"dxt5", {L::Dxt5, 3}, 0, true, 35, 45},
    {"argb1555", {L::Argb1555, 2}, 0, true, 30, 99},
    {"argb4444", {L::Argb4444, 2}, 0, true, 30, 99},
    {"bgra8888", {L::Bgra8888, 3}, 0, true, 99, 99},
    {"pal8", {L::Palette8, 2}, 0, true, 30, 35},
    {"pal4", {L::Palette4, 1}, 0, true, 15, 20},
    {"rgb565", {L::Rgb565, 2}, 0, false, 99, 99},
    {"classic8", {}, 8, true, 30, 35},
    {"classic32", {}, 32, true, 99, 99},
};

struct Case {
    KindCase kind;
    Shape shape;
    bool own; // the picture's own alpha of that shape; else the texture's of that shape, kept
};

std::string caseName(const Case& c)
{
    return std::string(c.kind.name) + "_" + shapeName(c.shape) + (c.own ? "_own" : "_kept");
}

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << caseName(c); }

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const KindCase& k : Kinds) {
        for (Shape s : {Shape::Soft, Shape::Hard})
            out.push_back({k, s, true});
        for (Shape s : {Shape::Opaque, Shape::Soft, Shape::Hard})
            out.push_back({k, s, false});
    }
    return out;
}

sample::Bytes recordOf(const KindCase& k)
{
    if (k.classicBits == 32)
        return sample::colour32Record("tex", "", Side, Side, sample::picture32(Side, Side, "C", true, 5));
    if (k.classicBits == 8) {
        std::vector<sample::Rgba> palette;
        sample::Bytes indices;
        sample::picture8(Side, Side, "P", true, 3, palette, indices);
        return sample::paletted8Record("tex", "", Side, Side, palette, indices);
    }
    return sample::kindRecord("tex", Side, Side, k.shape, 3);
}

class ImportAlphaTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImportAlphaTest, TheTextureGetsThePicturesAlphaOrKeepsItsOwn)
{
    const Case& c = GetParam();
    const fs::path folder = freshFolder("alpha-origin-" + caseName(c));
    const fs::path txd = folder / "a.txd";
    writeWholeFile(txd, sample::dictionary({recordOf(c.kind)}));
    const TextureLocation where = locateTexture(txd, "a.txd", "tex");
    ASSERT_EQ(importsByKind(where.texture), c.kind.classicBits == 0) << where.texture.type;
    const bool oneBit = c.kind.shape.layout == L::Argb1555 || c.kind.shape.oneBitAlpha;

    RgbaImage want;
    std::vector<std::string> lines;
    if (c.own) {
        const RgbaImage picture = drawing(45, 40, c.shape, 7);
        lines = runHeadlessImport(where, save(picture, folder / "own.png"), std::nullopt);
        want = makeLevelPictures(picture, Side, Side, 1,
                                 c.kind.classicBits ? LevelAlpha::Smooth
                                                    : levelAlphaFor(c.kind.shape.layout, c.kind.shape.oneBitAlpha))
                   .front();
    } else {
        // The texture's alpha of that shape, put in by an alpha import; an
        // opaque kind keeps the one it has, none.
        if (c.kind.keepsAlpha) {
            const fs::path alpha = save(alphaAsGrey(drawing(Side, Side, c.shape, 2)), folder / "alpha.png");
            const std::optional<fs::path> colour =
                c.kind.classicBits == 32 ? std::nullopt
                                         : std::optional<fs::path>(save(drawing(Side, Side, Shape::Opaque, 4),
                                                                        folder / "colour.png"));
            runHeadlessImport(where, colour, alpha);
        }
        want = level0(txd, where.texture);
        lines = runHeadlessImport(where, save(drawing(45, 40, Shape::Opaque, 9), folder / "opaque.png"), std::nullopt);
    }
    const bool keptAlpha = !c.own && hasAlpha(want);
    if (!c.kind.keepsAlpha)
        for (size_t i = 0; i < want.pixelCount(); ++i)
            want.rgba[4 * i + 3] = 255;
    const RgbaImage got = level0(txd, where.texture);

    if (oneBit && c.own) {
        // One bit: the cut of the picture's alpha, but for a few pixels
        // along its edge where the encoder's block or rounding decides.
        size_t agree = 0;
        for (size_t i = 0; i < got.pixelCount(); ++i)
            agree += (want.rgba[4 * i + 3] >= 128) == (got.rgba[4 * i + 3] >= 128);
        EXPECT_GE(double(agree), 0.97 * double(got.pixelCount()));
    } else {
        EXPECT_GE(alphaDb(want, got), c.own ? c.kind.ownDb : c.kind.keptDb);
    }
    EXPECT_EQ(contains(lines, KeptAlphaNote), keptAlpha);
    EXPECT_EQ(hasAlpha(got), c.kind.keepsAlpha && c.shape != Shape::Opaque);
}

INSTANTIATE_TEST_SUITE_P(KindsAndPictures, ImportAlphaTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return caseName(info.param); });

// texrigger --import prints the texture as written and its figure; with
// a picture at the size of a 32-bit texture the import is lossless and
// reads "inf", and a picture without alpha says the texture keeps its own.
TEST(ImportQualityLine, NamesTheTextureAsWrittenWithItsFigure)
{
    const fs::path folder = freshFolder("quality-line");
    const fs::path txd = folder / "q.txd";
    const sample::Bytes translucent = sample::picture32(8, 8, "C", true, 5);
    writeWholeFile(txd, sample::dictionary({sample::colour32Record("c32", "", 8, 8, translucent),
                                            sample::kindRecord("dxt", 32, 16, {L::Dxt5, 3}, 1)}));
    const fs::path exact = save(drawing(8, 8, Shape::Opaque, 3), folder / "exact.png");
    const fs::path soft = save(drawing(40, 24, Shape::Soft, 3), folder / "soft.png");
    const auto run = [&](const char* texture, const fs::path& picture) {
        return testing_support::runProgram("texrigger", {"--import", QString::fromStdString(txd.string()), "q.txd",
                                                         texture, QString::fromStdString(picture.string())});
    };

    const testing_support::ProgramRun lossless = run("c32", exact);
    EXPECT_EQ(lossless.exitCode, 0) << lossless.err;
    EXPECT_EQ(lossless.out, std::string(KeptAlphaNote) +
                                "\nc32: 8x8 8888, 1 level, PSNR inf dB\n"
                                "Imported exact.png into c32 of q.txd (one edit; --undo takes it back)\n");

    const testing_support::ProgramRun lossy = run("dxt", soft);
    EXPECT_EQ(lossy.exitCode, 0) << lossy.err;
    // The quality line, then the line every writing command ends with.
    const std::string line = lossy.out.substr(0, lossy.out.find('\n') + 1);
    EXPECT_EQ(lossy.out.substr(line.size()), "Imported soft.png into dxt of q.txd (one edit; --undo takes it back)\n");
    const std::string head = "dxt: 32x16 DXT5, 3 levels, PSNR ", tail = " dB\n";
    ASSERT_GT(line.size(), head.size() + tail.size()) << lossy.out;
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string figure = line.substr(head.size(), line.size() - head.size() - tail.size());
    EXPECT_EQ(figure.size() - figure.find('.'), 2u) << figure; // one decimal
    EXPECT_GT(std::stod(figure), 25.0);
    EXPECT_LT(std::stod(figure), 99.0);
}

} // namespace
} // namespace tr
