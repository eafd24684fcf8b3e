// Palette choice in two stages.
//
// Stage one, Wu's variance-minimising box split: the colours are binned into
// a 64 x 64 x 64 grid that records, per cell, the pixel count and the sums
// of R, G, B and of R^2 + G^2 + B^2. Prefix sums over the grid give these
// moments for any box in constant time, so a box's squared error
// (sum of squares - |sum|^2 / count) and the best plane to cut it at are
// cheap to find. The box with the largest error is cut, along the axis and
// at the plane that leaves the two halves with the least error, until there
// are N boxes; their mean colours are the first palette.
//
// Stage two, k-means (Lloyd) passes over the distinct colours at full 8-bit
// precision, weighted by their pixel counts: every colour goes to its
// nearest palette entry and each entry moves to the mean of its colours.
// The grid of stage one is coarse (2 bits lost per channel); these passes
// undo that and pull the palette to a local minimum of the squared error,
// which is exactly what the PSNR of the result measures.
#include "pixels/colour_quantiser.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tr {

namespace {

constexpr int GridBits = 6;                   // bits per channel kept by the grid
constexpr int GridSide = (1 << GridBits) + 1; // 64 cells plus a zero border for prefix sums
constexpr int RefinementPasses = 8;           // k-means passes after the box split
constexpr double SettledShift = 0.05;         // mean centre movement (levels) that ends refinement early

struct Moments {
    std::vector<double> weight, r, g, b, squares;
    Moments()
        : weight(size_t(GridSide) * GridSide * GridSide), r(weight.size()), g(weight.size()), b(weight.size()),
          squares(weight.size())
    {
    }
};

size_t cell(int r, int g, int b) { return (size_t(r) * GridSide + size_t(g)) * GridSide + size_t(b); }

// A box of grid cells: lower bounds exclusive, upper bounds inclusive.
struct Box {
    int lo[3];
    int hi[3];
};

double volume(const Box& x, const std::vector<double>& m)
{
    const int r0 = x.lo[0], r1 = x.hi[0], g0 = x.lo[1], g1 = x.hi[1], b0 = x.lo[2], b1 = x.hi[2];
    return m[cell(r1, g1, b1)] - m[cell(r1, g1, b0)] - m[cell(r1, g0, b1)] + m[cell(r1, g0, b0)]
           - m[cell(r0, g1, b1)] + m[cell(r0, g1, b0)] + m[cell(r0, g0, b1)] - m[cell(r0, g0, b0)];
}

struct BoxSums {
    double w, r, g, b;
};

BoxSums sums(const Box& x, const Moments& m)
{
    return {volume(x, m.weight), volume(x, m.r), volume(x, m.g), volume(x, m.b)};
}

double squaredError(const Box& x, const Moments& m)
{
    const BoxSums s = sums(x, m);
    if (s.w <= 0)
        return 0;
    return volume(x, m.squares) - (s.r * s.r + s.g * s.g + s.b * s.b) / s.w;
}

// Cuts the box in two along the axis and plane that leave the least error;
// false when no cut separates any pixels.
bool cut(Box& first, Box& second, const Moments& m)
{
    const BoxSums whole = sums(first, m);
    double bestScore = -1;
    int bestAxis = -1, bestPlane = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (int plane = first.lo[axis] + 1; plane < first.hi[axis]; ++plane) {
            Box lower = first;
            lower.hi[axis] = plane;
            const BoxSums a = sums(lower, m);
            const BoxSums b = {whole.w - a.w, whole.r - a.r, whole.g - a.g, whole.b - a.b};
            if (a.w <= 0 || b.w <= 0)
                continue;
            // Minimising the halves' error is maximising sum |S|^2 / w.
            const double score = (a.r * a.r + a.g * a.g + a.b * a.b) / a.w + (b.r * b.r + b.g * b.g + b.b * b.b) / b.w;
            if (score > bestScore) {
                bestScore = score;
                bestAxis = axis;
                bestPlane = plane;
            }
        }
    }
    if (bestAxis < 0)
        return false;
    second = first;
    first.hi[bestAxis] = bestPlane;
    second.lo[bestAxis] = bestPlane;
    return true;
}

std::vector<std::array<double, 3>> splitBoxes(const std::vector<ColourCount>& colours, int maxColours)
{
    Moments m;
    for (const ColourCount& c : colours) {
        const int r = int(c.rgb >> 16) & 255, g = int(c.rgb >> 8) & 255, b = int(c.rgb) & 255;
        const size_t i = cell((r >> (8 - GridBits)) + 1, (g >> (8 - GridBits)) + 1, (b >> (8 - GridBits)) + 1);
        const double w = c.count;
        m.weight[i] += w;
        m.r[i] += w * r;
        m.g[i] += w * g;
        m.b[i] += w * b;
        m.squares[i] += w * double(r * r + g * g + b * b);
    }
    // Prefix sums along each axis in turn.
    for (std::vector<double>* v : {&m.weight, &m.r, &m.g, &m.b, &m.squares}) {
        auto& a = *v;
        for (int r = 1; r < GridSide; ++r)
            for (int g = 1; g < GridSide; ++g)
                for (int b = 1; b < GridSide; ++b)
                    a[cell(r, g, b)] += a[cell(r, g, b - 1)];
        for (int r = 1; r < GridSide; ++r)
            for (int g = 1; g < GridSide; ++g)
                for (int b = 1; b < GridSide; ++b)
                    a[cell(r, g, b)] += a[cell(r, g - 1, b)];
        for (int r = 1; r < GridSide; ++r)
            for (int g = 1; g < GridSide; ++g)
                for (int b = 1; b < GridSide; ++b)
                    a[cell(r, g, b)] += a[cell(r - 1, g, b)];
    }

    std::vector<Box> boxes{{{0, 0, 0}, {GridSide - 1, GridSide - 1, GridSide - 1}}};
    std::vector<double> error{squaredError(boxes[0], m)};
    while (int(boxes.size()) < maxColours) {
        const size_t next = size_t(std::max_element(error.begin(), error.end()) - error.begin());
        if (error[next] <= 0)
            break;
        Box second{};
        if (!cut(boxes[next], second, m)) {
            error[next] = 0;
            continue;
        }
        boxes.push_back(second);
        error[next] = squaredError(boxes[next], m);
        error.push_back(squaredError(second, m));
    }

    std::vector<std::array<double, 3>> centres;
    for (const Box& x : boxes) {
        const BoxSums s = sums(x, m);
        if (s.w > 0)
            centres.push_back({s.r / s.w, s.g / s.w, s.b / s.w});
    }
    return centres;
}

Rgb toRgb(const std::array<double, 3>& c)
{
    auto q = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    return {q(c[0]), q(c[1]), q(c[2])};
}

void refine(std::vector<std::array<double, 3>>& centres, const std::vector<ColourCount>& colours)
{
    for (int pass = 0; pass < RefinementPasses; ++pass) {
        std::vector<Rgb> palette;
        for (const auto& c : centres)
            palette.push_back(toRgb(c));
        const PaletteSearch search(palette);
        std::vector<std::array<double, 4>> acc(centres.size(), {0, 0, 0, 0});
        for (const ColourCount& c : colours) {
            const float r = float((c.rgb >> 16) & 255), g = float((c.rgb >> 8) & 255), b = float(c.rgb & 255);
            auto& a = acc[size_t(search.nearest(r, g, b))];
            a[0] += c.count * double(r);
            a[1] += c.count * double(g);
            a[2] += c.count * double(b);
            a[3] += c.count;
        }
        double shift = 0;
        for (size_t k = 0; k < centres.size(); ++k) {
            if (acc[k][3] <= 0)
                continue; // an entry no colour chose keeps its place
            const std::array<double, 3> moved = {acc[k][0] / acc[k][3], acc[k][1] / acc[k][3], acc[k][2] / acc[k][3]};
            shift += std::fabs(moved[0] - centres[k][0]) + std::fabs(moved[1] - centres[k][1])
                     + std::fabs(moved[2] - centres[k][2]);
            centres[k] = moved;
        }
        if (shift / double(centres.size()) < SettledShift)
            break;
    }
}

} // namespace

std::vector<ColourCount> CountColours(const RgbaImage& picture)
{
    std::vector<uint32_t> packed(picture.pixelCount());
    const uint8_t* p = picture.rgba.data();
    for (size_t i = 0; i < packed.size(); ++i, p += 4)
        packed[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    std::sort(packed.begin(), packed.end());
    std::vector<ColourCount> counts;
    for (size_t i = 0; i < packed.size();) {
        size_t j = i;
        while (j < packed.size() && packed[j] == packed[i])
            ++j;
        counts.push_back({packed[i], uint32_t(j - i)});
        i = j;
    }
    return counts;
}

std::vector<Rgb> ChoosePalette(const RgbaImage& picture, int maxColours)
{
    const std::vector<ColourCount> colours = CountColours(picture);
    std::vector<Rgb> palette;
    if (int(colours.size()) <= maxColours) {
        for (const ColourCount& c : colours)
            palette.push_back({uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb)});
        return palette;
    }
    std::vector<std::array<double, 3>> centres = splitBoxes(colours, maxColours);
    refine(centres, colours);
    for (const auto& c : centres) {
        const Rgb rgb = toRgb(c);
        if (std::find(palette.begin(), palette.end(), rgb) == palette.end())
            palette.push_back(rgb);
    }
    return palette;
}

} // namespace tr
