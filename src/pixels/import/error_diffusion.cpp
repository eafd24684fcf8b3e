// Floyd-Steinberg: each pixel takes the palette entry nearest to its value
// plus the error that earlier pixels passed on, and passes its own error
// (wanted minus taken) on to the pixels not yet visited: 7/16 to the right,
// 3/16 below left, 5/16 below, 1/16 below right. Rows run top to bottom,
// each left to right.
//
// Two clamps keep the errors from running away. The wanted value is clamped
// to the 0..255 cube before the choice. And the error passed on is at most
// half the distance from the chosen entry to its nearest other entry: a
// colour that lies between two neighbouring entries is at most that far
// from the nearer one, so the shading between neighbours (what dithering is
// for) passes on in full, while the large error of a colour that no entry
// comes near (outside the palette's hull, or between entries far apart) is
// cut back. Without this a region of such a colour keeps adding error that
// no entry can pay back, and the surplus comes out as speckles of far-off
// colours and streaks. The clamp only shortens the error vector; its
// direction and the four weights stay those of Floyd-Steinberg.
//
// The errors of the current and the next row live in two float rows with one
// spare cell on each side, so the neighbours at the picture's edges need no
// tests (what falls off the edge is dropped).
#include "pixels/import/error_diffusion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tr {

namespace {

constexpr float Right = 7.0f / 16, BelowLeft = 3.0f / 16, Below = 5.0f / 16, BelowRight = 1.0f / 16;
constexpr float ErrorReach = 0.5f; // passed-on error, in units of the distance to the nearest other entry
constexpr int GreyLevels = 16;  // levels 0, 17, ..., 255
constexpr float GreyStep = 17;  // 255 / (GreyLevels - 1)

template <int N>
struct ErrorRows {
    explicit ErrorRows(int width) : current(size_t(width + 2) * N), next(size_t(width + 2) * N) {}
    float* here(int x) { return current.data() + size_t(x + 1) * N; }
    void spread(int x, const float* error)
    {
        float* right = current.data() + size_t(x + 2) * N;
        float* below = next.data() + size_t(x + 1) * N;
        for (int k = 0; k < N; ++k) {
            right[k] += Right * error[k];
            below[k - N] += BelowLeft * error[k];
            below[k] += Below * error[k];
            below[k + N] += BelowRight * error[k];
        }
    }
    void nextRow()
    {
        current.swap(next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
    std::vector<float> current, next;
};

// Per entry, the largest error it passes on: ErrorReach times the distance
// to its nearest other entry (unbounded for a palette of one colour).
std::vector<float> errorLimits(const std::vector<Rgb>& palette)
{
    std::vector<float> limit(palette.size(), std::numeric_limits<float>::max());
    for (size_t a = 0; a < palette.size(); ++a) {
        float nearest = std::numeric_limits<float>::max();
        for (size_t b = 0; b < palette.size(); ++b) {
            const float dr = float(palette[a].r) - palette[b].r, dg = float(palette[a].g) - palette[b].g,
                        db = float(palette[a].b) - palette[b].b;
            const float d = dr * dr + dg * dg + db * db;
            if (b != a && d > 0)
                nearest = std::min(nearest, d);
        }
        if (nearest < std::numeric_limits<float>::max())
            limit[a] = ErrorReach * std::sqrt(nearest);
    }
    return limit;
}

} // namespace

std::vector<uint8_t> diffuseToPalette(const RgbaImage& picture, const std::vector<Rgb>& palette)
{
    std::vector<uint8_t> indices(picture.pixelCount());
    if (palette.empty())
        return indices;
    const PaletteSearch search(palette);
    const std::vector<float> limit = errorLimits(palette);
    ErrorRows<3> errors(picture.width);
    size_t i = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* p = picture.pixel(0, y);
        for (int x = 0; x < picture.width; ++x, p += 4, ++i) {
            const float* carried = errors.here(x);
            const float want[3] = {std::clamp(p[0] + carried[0], 0.0f, 255.0f),
                                   std::clamp(p[1] + carried[1], 0.0f, 255.0f),
                                   std::clamp(p[2] + carried[2], 0.0f, 255.0f)};
            const int k = search.nearest(want[0], want[1], want[2]);
            indices[i] = uint8_t(k);
            const Rgb& got = palette[size_t(k)];
            float error[3] = {want[0] - got.r, want[1] - got.g, want[2] - got.b};
            const float length = std::sqrt(error[0] * error[0] + error[1] * error[1] + error[2] * error[2]);
            if (length > limit[size_t(k)]) {
                const float shrink = limit[size_t(k)] / length;
                for (float& e : error)
                    e *= shrink;
            }
            errors.spread(x, error);
        }
        errors.nextRow();
    }
    return indices;
}

float greyOf(uint8_t r, uint8_t g, uint8_t b)
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

std::vector<uint8_t> diffuseToGreyLevels(const RgbaImage& picture)
{
    std::vector<uint8_t> levels(picture.pixelCount());
    ErrorRows<1> errors(picture.width);
    size_t i = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* p = picture.pixel(0, y);
        for (int x = 0; x < picture.width; ++x, p += 4, ++i) {
            const float want = std::clamp(greyOf(p[0], p[1], p[2]) + *errors.here(x), 0.0f, 255.0f);
            const int level = std::clamp(int(std::lround(want / GreyStep)), 0, GreyLevels - 1);
            const float got = level * GreyStep;
            levels[i] = uint8_t(got);
            const float error = want - got;
            errors.spread(x, &error);
        }
        errors.nextRow();
    }
    return levels;
}

} // namespace tr
