// Peak signal-to-noise ratio: 10 log10(255^2 / MSE), the mean squared error
// taken over every channel compared of every pixel. It is the figure the
// encoders are tuned for and judged by; alpha counts only where the texture
// keeps it, as an opaque texture's alpha is never seen.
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

} // namespace tr
