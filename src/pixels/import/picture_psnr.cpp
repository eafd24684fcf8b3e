// Peak signal-to-noise ratio: 10 log10(255^2 / MSE), the mean squared error
// taken over every channel compared of every pixel. It is the figure the
// encoders are tuned for and judged by; alpha counts only where the texture
// keeps it, as an opaque texture's alpha is never seen.
//
// The import's quality figure compares, for a texture with alpha, what is
// seen: a pixel drawn over black shows its colour times its alpha, so the
// colour of a transparent pixel, which nothing shows, costs nothing, and the
// colour of a half-transparent one counts half. The alpha counts as a fourth
// channel of its own, as it decides how the pixel blends over anything else.
#include "pixels/import/level_encoders.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tr {

namespace {
constexpr double Peak = 255.0; // largest channel value
}

double psnr(const RgbaImage& a, const RgbaImage& b, bool withAlpha)
{
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument("pictures of different sizes have no PSNR");
    const int channels = withAlpha ? 4 : 3;
    double sum = 0;
    for (size_t i = 0; i < a.pixelCount(); ++i)
        for (int c = 0; c < channels; ++c) {
            const double d = double(a.rgba[4 * i + size_t(c)]) - double(b.rgba[4 * i + size_t(c)]);
            sum += d * d;
        }
    const double count = double(a.pixelCount()) * channels;
    if (sum <= 0 || count <= 0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(Peak * Peak / (sum / count));
}

double importedLevelPsnr(const RgbaImage& picture, const RgbaImage& level0, bool textureHasAlpha)
{
    if (!textureHasAlpha)
        return psnr(picture, level0, false);
    if (picture.width != level0.width || picture.height != level0.height)
        throw std::invalid_argument("pictures of different sizes have no PSNR");
    double sum = 0;
    for (size_t i = 0; i < picture.pixelCount(); ++i) {
        const uint8_t* a = &picture.rgba[4 * i];
        const uint8_t* b = &level0.rgba[4 * i];
        for (int c = 0; c < 3; ++c) {
            const double d = (double(a[c]) * a[3] - double(b[c]) * b[3]) / Peak;
            sum += d * d;
        }
        const double d = double(a[3]) - double(b[3]);
        sum += d * d;
    }
    const double count = double(picture.pixelCount()) * 4;
    if (sum <= 0 || count <= 0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(Peak * Peak / (sum / count));
}

} // namespace tr
