// Separable resampling: every output pixel is a weighted mean of the source
// pixels whose centres lie within the kernel's reach of the output pixel's
// centre mapped into the source. Pixel i covers [i, i + 1), so its centre
// is i + 0.5 and output centre x + 0.5 maps to (x + 0.5) * source / target.
//
// When the picture shrinks, the kernel is stretched by the shrink factor so
// that every source pixel still contributes (otherwise a quarter-size
// picture would be point-sampled and alias); when it grows, the kernel keeps
// its unit width. Near the borders the kernel is cut at the picture's edge:
// taps outside the picture are dropped and the weights of the rest are
// normalised to sum 1 (as everywhere), so flat areas stay exactly flat and an
// edge pixel is not counted once for every tap that would lie beyond it. This
// is also how ImageMagick's resize treats borders, so the two agree closely.
//
// Rows are filtered first into a float buffer of target width, then columns,
// so each pass touches memory in order; only the final values are rounded.
//
// Colour is weighted by alpha: each pixel's R, G, B enter the sums
// multiplied by its alpha, and the result is divided by the summed alpha.
// Mixing the plain colours would pull the edge of a cut-out shape towards
// whatever colour its transparent surroundings happen to hold (mostly
// black), darkening exactly the partly transparent pixels that show it.
// Where every tap is fully transparent the weighted colour is undefined;
// those pixels take the evenly weighted colour, which an opaque texture
// made from the picture then shows. A picture opaque everywhere is filtered
// without the weighting at all, so its bytes do not depend on the float
// rounding of a multiplication and division by 255.
#include "pixels/import/bspline_resampler.h"

#include "io/error.h"

#include <algorithm>
#include <cmath>

namespace tr {

namespace {

constexpr double KernelSupport = 2.0; // the kernel is zero at and beyond |x| = 2 (pixels)
constexpr int Channels = 4;           // R, G, B, A
constexpr float Opaque = 255;         // alpha of a fully opaque pixel

// The taps of one output pixel along one axis: source indices (already
// the picture) and their normalised weights.
struct Taps {
    std::vector<int> first;      // per output position: offset into index/weight
    std::vector<int> count;      // per output position: number of taps
    std::vector<int> index;
    std::vector<float> weight;
};

Taps buildTaps(int sourceLength, int targetLength)
{
    Taps taps;
    taps.first.resize(size_t(targetLength));
    taps.count.resize(size_t(targetLength));
    const double factor = double(sourceLength) / double(targetLength);
    const double stretch = std::max(factor, 1.0); // kernel width in source pixels per kernel unit
    const double reach = KernelSupport * stretch;
    std::vector<double> w;
    for (int x = 0; x < targetLength; ++x) {
        const double centre = (x + 0.5) * factor;
        const int lo = int(std::floor(centre - reach - 0.5));
        const int hi = int(std::ceil(centre + reach - 0.5));
        w.clear();
        double sum = 0;
        taps.first[size_t(x)] = int(taps.index.size());
        for (int i = lo; i <= hi; ++i) {
            const double weight = bsplineWeight((i + 0.5 - centre) / stretch);
            if (weight <= 0 || i < 0 || i >= sourceLength)
                continue;
            taps.index.push_back(i);
            w.push_back(weight);
            sum += weight;
        }
        for (double v : w)
            taps.weight.push_back(float(v / sum));
        taps.count[size_t(x)] = int(w.size());
    }
    return taps;
}

uint8_t toByte(float v)
{
    return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

double bsplineWeight(double x)
{
    x = std::fabs(x);
    if (x < 1)
        return 0.5 * x * x * x - x * x + 2.0 / 3.0;
    if (x < 2) {
        const double t = 2 - x;
        return t * t * t / 6.0;
    }
    return 0;
}

namespace {

bool opaqueEverywhere(const RgbaImage& picture)
{
    for (size_t i = 3; i < picture.rgba.size(); i += Channels)
        if (picture.rgba[i] != Opaque)
            return false;
    return true;
}

// The filtered picture in floats, R, G, B, A per pixel; with byAlpha the
// colours are the alpha-weighted sums, not yet divided by the alpha.
std::vector<float> filtered(const RgbaImage& source, const Taps& across, const Taps& down, bool byAlpha)
{
    const int width = int(across.first.size()), height = int(down.first.size());

    // Rows: source height x target width, float.
    std::vector<float> rows(size_t(width) * size_t(source.height) * Channels);
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.pixel(0, y);
        float* out = rows.data() + size_t(y) * size_t(width) * Channels;
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const int first = across.first[size_t(x)];
            const int n = across.count[size_t(x)];
            for (int t = 0; t < n; ++t) {
                const uint8_t* p = in + size_t(across.index[size_t(first + t)]) * Channels;
                const float w = across.weight[size_t(first + t)];
                const float wc = byAlpha ? w * float(p[3]) * (1.0f / Opaque) : w;
                r += wc * p[0];
                g += wc * p[1];
                b += wc * p[2];
                a += w * p[3];
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
            out += Channels;
        }
    }

    // Columns: accumulate whole rows so memory is walked in order.
    const size_t rowFloats = size_t(width) * Channels;
    std::vector<float> result(rowFloats * size_t(height));
    for (int y = 0; y < height; ++y) {
        float* acc = result.data() + size_t(y) * rowFloats;
        const int first = down.first[size_t(y)];
        const int n = down.count[size_t(y)];
        for (int t = 0; t < n; ++t) {
            const float* in = rows.data() + size_t(down.index[size_t(first + t)]) * rowFloats;
            const float w = down.weight[size_t(first + t)];
            for (size_t i = 0; i < rowFloats; ++i)
                acc[i] += w * in[i];
        }
    }
    return result;
}

} // namespace

RgbaImage resampleBSpline(const RgbaImage& source, int width, int height, ColourWeight weight)
{
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0)
        throw Error("Cannot resample a picture to " + std::to_string(width) + "x" + std::to_string(height));

    const Taps across = buildTaps(source.width, width);
    const Taps down = buildTaps(source.height, height);
    const bool byAlpha = weight == ColourWeight::ByAlpha && !opaqueEverywhere(source);
    const std::vector<float> sums = filtered(source, across, down, byAlpha);

    RgbaImage result(width, height);
    bool unseen = false; // some pixel has no alpha to weight its colour by
    for (size_t i = 0; i < sums.size(); i += Channels) {
        uint8_t* out = result.rgba.data() + i;
        const float a = sums[i + 3];
        out[3] = toByte(a);
        if (!byAlpha) {
            for (int c = 0; c < 3; ++c)
                out[c] = toByte(sums[i + size_t(c)]);
        } else if (a > 0) {
            const float scale = Opaque / a;
            for (int c = 0; c < 3; ++c)
                out[c] = toByte(sums[i + size_t(c)] * scale);
        } else {
            unseen = true;
        }
    }
    if (unseen) {
        const std::vector<float> even = filtered(source, across, down, false);
        for (size_t i = 0; i < sums.size(); i += Channels)
            if (!(sums[i + 3] > 0))
                for (int c = 0; c < 3; ++c)
                    result.rgba[i + size_t(c)] = toByte(even[i + size_t(c)]);
    }
    return result;
}

} // namespace tr
