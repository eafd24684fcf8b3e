// Prints, per picture, the quality figure of a classic 8-bit import of a
// picture with soft alpha (the palette chosen in R, G, B, A, dithered
// premultiplied) beside ImageMagick's 256-colour reduction of the same
// resampled picture with its alpha, both scored by the import's figure
// (colour weighted by alpha plus alpha). Each photograph gets a soft alpha
// of its own: a radial fade and a ramp across, so every level of alpha
// occurs.
//
// Usage: bench-alpha-import-quality SCRATCH_DIR PICTURE...
// ImageMagick's real "convert" must be at /usr/bin/convert.
#include "pixels/import/level_encoders.h"
#include "pixels/import/picture_loader.h"
#include "pixels/import/prepared_picture.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int Side = 256; // the texture's width and height

void giveSoftAlpha(tr::RgbaImage& image)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const double dx = (x + 0.5) / image.width - 0.5, dy = (y + 0.5) / image.height - 0.5;
            const double fade = std::clamp(1.4 - std::sqrt(dx * dx + dy * dy) * 2.4, 0.0, 1.0);
            const double ramp = 0.25 + 0.75 * (x + 0.5) / image.width;
            image.pixel(x, y)[3] = uint8_t(std::lround(255.0 * fade * ramp));
        }
}

QImage toQImage(const tr::RgbaImage& image)
{
    QImage out(image.width, image.height, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixel(0, y), size_t(image.width) * 4, out.scanLine(y));
    return out;
}

// The ARGB palette indices of level 0 decoded back to R, G, B, A.
tr::RgbaImage decodePaletted(const tr::PalettedLevels& encoded, int w, int h)
{
    tr::RgbaImage out(w, h);
    for (size_t i = 0; i < out.pixelCount(); ++i)
        std::copy_n(&encoded.palette[4 * size_t(encoded.levels.front()[i])], 4, &out.rgba[4 * i]);
    return out;
}

std::string quote(const fs::path& p)
{
    std::string quoted(1, '\'');
    quoted += p.string();
    quoted += '\'';
    return quoted;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SCRATCH_DIR PICTURE...\n", argv[0]);
        return 2;
    }
    const fs::path scratch = argv[1];
    fs::create_directories(scratch);
    std::printf("%-26s | %7s %7s | %6s\n", "picture", "our256a", "IM256a", "diff");
    double sumOurs = 0, sumIm = 0;
    int n = 0;
    for (int a = 2; a < argc; ++a) {
        tr::RgbaImage picture;
        try {
            picture = tr::toRgba(tr::loadPicture(argv[a]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "skipped %s: %s\n", argv[a], e.what());
            continue;
        }
        giveSoftAlpha(picture);
        const tr::RgbaImage reference = tr::makeLevelPictures(picture, Side, Side, 1).front();
        const tr::PalettedLevels ours = tr::encodePalettedLevels({reference}, tr::RasterLayout::Palette8, 8, true);
        const double oursDb = tr::importedLevelPsnr(reference, decodePaletted(ours, Side, Side), true);

        const fs::path in = scratch / "alpha-reference.png", out = scratch / "alpha-im256.png";
        toQImage(reference).save(QString::fromStdString(in.string()));
        const std::string command = "/usr/bin/convert " + quote(in) + " -dither FloydSteinberg -colors 256 " +
                                    quote(out) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ImageMagick failed on %s\n", argv[a]);
            return 1;
        }
        const double imDb = tr::importedLevelPsnr(reference, tr::toRgba(tr::loadPicture(out)), true);
        std::printf("%-26s | %7.2f %7.2f | %+6.2f\n", fs::path(argv[a]).filename().string().substr(0, 26).c_str(),
                    oursDb, imDb, oursDb - imDb);
        sumOurs += oursDb;
        sumIm += imDb;
        ++n;
    }
    if (n > 0)
        std::printf("%-26s | %7.2f %7.2f | %+6.2f\n", "MEAN", sumOurs / n, sumIm / n, (sumOurs - sumIm) / n);
    return 0;
}
