// Palette choice in two stages, and a last fit to the dithered result.
//
// Stage one, a variance-minimising box split over the distinct colours at
// full 8-bit precision: a box is a range of the colour list with its pixel
// count and the sums of R, G, B and of R^2 + G^2 + B^2, so its squared error
// is (sum of squares - |sum|^2 / count). To plan a box's cut, one pass over
// its colours fills a 256-plane histogram of these sums per axis, and a scan
// of the prefix sums finds the plane that leaves the halves the least error.
// The cut that removes the most error is made next (the colours are
// partitioned in place), until there are N boxes; their mean colours are the
// first palette. Working on the real colours rather than a coarse grid
// matters for smooth artwork: its many close shades would share grid cells
// and could never be told apart.
//
// Stage two, k-means (Lloyd) passes over the distinct colours, weighted by
// their pixel counts: every colour goes to its nearest palette entry and
// each entry moves to the mean of its colours, a local minimum of the
// squared error, which is what the PSNR of the result measures.
//
// Once the picture has been dithered onto the palette, the entries the
// diffusion picked are known, and the entry that gives the least squared
// error over the pixels that took it is their mean colour. Moving each entry
// there and dithering again fits the palette to how it is really used.
#include "pixels/import/colour_quantiser.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tr {

namespace {

constexpr int Levels = 256;           // values per channel
constexpr int RefinementPasses = 8;   // k-means passes after the box split
constexpr double SettledShift = 0.05; // mean centre movement (levels) that ends refinement early

// Pixel count and the sums of R, G, B and of R^2 + G^2 + B^2 over a set of colours.
struct Sums {
    double w = 0, r = 0, g = 0, b = 0, squares = 0;
    void add(const Sums& o) { w += o.w; r += o.r; g += o.g; b += o.b; squares += o.squares; }
    Sums minus(const Sums& o) const { return {w - o.w, r - o.r, g - o.g, b - o.b, squares - o.squares}; }
    double spread() const { return (r * r + g * g + b * b) / w; }
    double error() const { return w > 0 ? std::max(0.0, squares - spread()) : 0; }
};

// A distinct colour (R, G, B) and its pixel count.
struct Colour {
    uint8_t v[3];
    double w;
};

// A box: the colours [begin, end) of the working list, and their sums.
struct Box {
    size_t begin, end;
    Sums sums;
};

Sums sumsOf(const Colour& c)
{
    const double r = c.v[0], g = c.v[1], b = c.v[2];
    return {c.w, c.w * r, c.w * g, c.w * b, c.w * (r * r + g * g + b * b)};
}

// The best cut of a box: colours with value <= plane on the axis go to the
// lower half. An axis below 0 means no cut separates any colours.
struct Plan {
    int axis = -1, plane = 0;
    Sums lower;
    double gain = 0; // squared error the cut removes
};

// Finds the axis and plane that leave the two halves the least error, from
// one 256-plane histogram of the box's sums per axis.
Plan plan(const std::vector<Colour>& list, const Box& first)
{
    double bestScore = -1;
    int bestAxis = -1, bestPlane = 0;
    Sums bestLower;
    std::array<Sums, Levels> planes;
    for (int axis = 0; axis < 3; ++axis) {
        planes.fill(Sums{});
        int lo = Levels, hi = -1;
        for (size_t i = first.begin; i < first.end; ++i) {
            const int v = list[i].v[axis];
            planes[size_t(v)].add(sumsOf(list[i]));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        Sums lower;
        for (int plane = lo; plane < hi; ++plane) {
            lower.add(planes[size_t(plane)]);
            if (lower.w <= 0)
                continue;
            const Sums upper = first.sums.minus(lower);
            if (upper.w <= 0)
                continue;
            // Minimising the halves' error is maximising sum |S|^2 / w.
            const double score = lower.spread() + upper.spread();
            if (score > bestScore) {
                bestScore = score;
                bestAxis = axis;
                bestPlane = plane;
                bestLower = lower;
            }
        }
    }
    Plan p;
    if (bestAxis < 0)
        return p;
    p.axis = bestAxis;
    p.plane = bestPlane;
    p.lower = bestLower;
    p.gain = first.sums.error() - bestLower.error() - first.sums.minus(bestLower).error();
    return p;
}

// Cuts the box as planned: its colours are partitioned in place, so the
// halves are again contiguous ranges of the list.
void apply(std::vector<Colour>& list, Box& first, Box& second, const Plan& p)
{
    const auto middle = std::partition(list.begin() + std::ptrdiff_t(first.begin), list.begin() + std::ptrdiff_t(first.end),
                                       [&](const Colour& c) { return c.v[p.axis] <= p.plane; });
    second = {size_t(middle - list.begin()), first.end, first.sums.minus(p.lower)};
    first = {first.begin, second.begin, p.lower};
}

std::vector<std::array<double, 3>> splitBoxes(const std::vector<ColourCount>& colours, int maxColours)
{
    std::vector<Colour> list;
    list.reserve(colours.size());
    Sums all;
    for (const ColourCount& c : colours) {
        list.push_back({{uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb)}, double(c.count)});
        all.add(sumsOf(list.back()));
    }
    std::vector<Box> boxes{{0, list.size(), all}};
    std::vector<Plan> plans{plan(list, boxes[0])};
    // The next cut is the one that removes the most error, not simply a cut
    // of the box with the most error: a wide box of few, far-apart colours
    // can gain less from one cut than a dense box gains.
    auto key = [&](size_t i) { return plans[i].axis < 0 ? -1.0 : plans[i].gain; };
    while (int(boxes.size()) < maxColours) {
        size_t next = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (key(i) > key(next))
                next = i;
        if (key(next) <= 0)
            break;
        Box second{};
        apply(list, boxes[next], second, plans[next]);
        boxes.push_back(second);
        plans[next] = plan(list, boxes[next]);
        plans.push_back(plan(list, second));
    }

    std::vector<std::array<double, 3>> centres;
    for (const Box& x : boxes)
        if (x.sums.w > 0)
            centres.push_back({x.sums.r / x.sums.w, x.sums.g / x.sums.w, x.sums.b / x.sums.w});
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

std::vector<ColourCount> countColours(const RgbaImage& picture)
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

std::vector<Rgb> fitPaletteToIndices(const RgbaImage& picture, const std::vector<Rgb>& palette,
                                     const std::vector<uint8_t>& indices)
{
    std::vector<std::array<double, 4>> acc(palette.size(), {0, 0, 0, 0});
    const uint8_t* p = picture.rgba.data();
    for (size_t i = 0; i < indices.size() && i < picture.pixelCount(); ++i, p += 4) {
        if (indices[i] >= palette.size())
            continue;
        auto& a = acc[indices[i]];
        a[0] += p[0];
        a[1] += p[1];
        a[2] += p[2];
        a[3] += 1;
    }
    std::vector<Rgb> fitted = palette;
    for (size_t k = 0; k < palette.size(); ++k)
        if (acc[k][3] > 0) // an entry no pixel took keeps its colour
            fitted[k] = toRgb({acc[k][0] / acc[k][3], acc[k][1] / acc[k][3], acc[k][2] / acc[k][3]});
    return fitted;
}

std::vector<Rgb> choosePalette(const RgbaImage& picture, int maxColours)
{
    const std::vector<ColourCount> colours = countColours(picture);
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
