// Palette choice in two stages, and a last fit to the dithered result.
//
// Stage one, a variance-minimising box split over the distinct colours at
// full 8-bit precision: a box is a range of the colour list with its pixel
// count and the sums of R, G, B and of R^2 + G^2 + B^2, so its squared error
// is (sum of squares - |sum|^2 / count). A palette with alpha runs the same
// steps with A as a fourth channel, one colour space with the others. To plan a box's cut, one pass over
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
#include <limits>
#include <optional>
#include <stdexcept>

namespace tr {

namespace {

constexpr int Levels = 256;           // values per channel
constexpr int MaxChannels = 4;        // R, G, B, A
constexpr int RefinementPasses = 8;   // k-means passes after the box split
constexpr double SettledShift = 0.05; // mean centre movement (levels) that ends refinement early

using Centre = std::array<double, MaxChannels>;

// Pixel count, the sums of each channel and of the squared channels over a
// set of colours. Every sum is of whole numbers far below 2^53, so it is
// exact whatever the order of adding.
struct Sums {
    double w = 0;
    std::array<double, MaxChannels> s{};
    double squares = 0;
    void add(const Sums& o)
    {
        w += o.w;
        for (int c = 0; c < MaxChannels; ++c)
            s[size_t(c)] += o.s[size_t(c)];
        squares += o.squares;
    }
    Sums minus(const Sums& o) const
    {
        Sums d = *this;
        d.w -= o.w;
        for (int c = 0; c < MaxChannels; ++c)
            d.s[size_t(c)] -= o.s[size_t(c)];
        d.squares -= o.squares;
        return d;
    }
    double spread() const
    {
        double sum = 0;
        for (double v : s)
            sum += v * v;
        return sum / w;
    }
    double error() const { return w > 0 ? std::max(0.0, squares - spread()) : 0; }
};

// A distinct colour (unused channels 0) and its pixel count.
struct Colour {
    PaletteEntry v;
    double w;
};

// A box: the colours [begin, end) of the working list, and their sums.
struct Box {
    size_t begin, end;
    Sums sums;
};

Sums sumsOf(const Colour& c, int channels)
{
    Sums s;
    s.w = c.w;
    double squares = 0;
    for (int k = 0; k < channels; ++k) {
        const double v = c.v[size_t(k)];
        s.s[size_t(k)] = c.w * v;
        squares += v * v;
    }
    s.squares = c.w * squares;
    return s;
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
Plan plan(const std::vector<Colour>& list, const Box& first, int channels)
{
    double bestScore = -1;
    int bestAxis = -1, bestPlane = 0;
    Sums bestLower;
    std::array<Sums, Levels> planes;
    for (int axis = 0; axis < channels; ++axis) {
        planes.fill(Sums{});
        int lo = Levels, hi = -1;
        for (size_t i = first.begin; i < first.end; ++i) {
            const int v = list[i].v[size_t(axis)];
            planes[size_t(v)].add(sumsOf(list[i], channels));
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
                                       [&](const Colour& c) { return c.v[size_t(p.axis)] <= p.plane; });
    second = {size_t(middle - list.begin()), first.end, first.sums.minus(p.lower)};
    first = {first.begin, second.begin, p.lower};
}

std::vector<Centre> splitBoxes(std::vector<Colour> list, int maxColours, int channels)
{
    Sums all;
    for (const Colour& c : list)
        all.add(sumsOf(c, channels));
    std::vector<Box> boxes{{0, list.size(), all}};
    std::vector<Plan> plans{plan(list, boxes[0], channels)};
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
        plans[next] = plan(list, boxes[next], channels);
        plans.push_back(plan(list, second, channels));
    }

    std::vector<Centre> centres;
    for (const Box& x : boxes)
        if (x.sums.w > 0) {
            Centre c{};
            for (int k = 0; k < channels; ++k)
                c[size_t(k)] = x.sums.s[size_t(k)] / x.sums.w;
            centres.push_back(c);
        }
    return centres;
}

PaletteEntry toEntry(const Centre& c, int channels)
{
    PaletteEntry v{};
    for (int k = 0; k < channels; ++k)
        v[size_t(k)] = uint8_t(std::clamp(std::lround(c[size_t(k)]), 0L, 255L));
    return v;
}

Rgb toRgb(const std::array<double, 3>& c)
{
    auto q = [](double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    return {q(c[0]), q(c[1]), q(c[2])};
}

// The entry nearest to v over the first `channels` channels; ties go to the
// lower index. Three channels use the pruned search, four look at every entry.
class NearestEntry {
public:
    NearestEntry(const std::vector<PaletteEntry>& palette, int channels) : palette_(palette), channels_(channels)
    {
        if (channels == 3) {
            std::vector<Rgb> rgb;
            for (const PaletteEntry& e : palette)
                rgb.push_back({e[0], e[1], e[2]});
            search_.emplace(rgb);
        }
    }
    int operator()(const PaletteEntry& v) const
    {
        if (search_)
            return search_->nearest(float(v[0]), float(v[1]), float(v[2]));
        int best = 0;
        float bestDistance = std::numeric_limits<float>::max();
        for (size_t k = 0; k < palette_.size(); ++k) {
            float d = 0;
            for (int c = 0; c < channels_; ++c) {
                const float e = float(v[size_t(c)]) - float(palette_[k][size_t(c)]);
                d += e * e;
            }
            if (d < bestDistance) {
                bestDistance = d;
                best = int(k);
            }
        }
        return best;
    }

private:
    const std::vector<PaletteEntry>& palette_;
    int channels_;
    std::optional<PaletteSearch> search_;
};

void refine(std::vector<Centre>& centres, const std::vector<Colour>& colours, int channels)
{
    for (int pass = 0; pass < RefinementPasses; ++pass) {
        std::vector<PaletteEntry> palette;
        for (const Centre& c : centres)
            palette.push_back(toEntry(c, channels));
        const NearestEntry nearest(palette, channels);
        std::vector<std::array<double, MaxChannels + 1>> acc(centres.size(), std::array<double, MaxChannels + 1>{});
        for (const Colour& c : colours) {
            auto& a = acc[size_t(nearest(c.v))];
            for (int k = 0; k < channels; ++k)
                a[size_t(k)] += c.w * double(c.v[size_t(k)]);
            a[MaxChannels] += c.w;
        }
        double shift = 0;
        for (size_t k = 0; k < centres.size(); ++k) {
            if (acc[k][MaxChannels] <= 0)
                continue; // an entry no colour chose keeps its place
            double moved = 0;
            for (int c = 0; c < channels; ++c) {
                const double m = acc[k][size_t(c)] / acc[k][MaxChannels];
                moved += std::fabs(m - centres[k][size_t(c)]);
                centres[k][size_t(c)] = m;
            }
            shift += moved;
        }
        if (shift / double(centres.size()) < SettledShift)
            break;
    }
}

// The distinct colours over the first `channels` channels with their pixel
// counts, ascending by their packed value (0xRRGGBB, or 0xRRGGBBAA).
std::vector<Colour> distinctColours(const RgbaImage& picture, int channels)
{
    std::vector<uint32_t> packed(picture.pixelCount());
    const uint8_t* p = picture.rgba.data();
    for (uint32_t& v : packed) {
        v = 0;
        for (int k = 0; k < channels; ++k)
            v = v << 8 | p[k];
        p += 4;
    }
    std::sort(packed.begin(), packed.end());
    std::vector<Colour> colours;
    for (size_t i = 0; i < packed.size();) {
        size_t j = i;
        while (j < packed.size() && packed[j] == packed[i])
            ++j;
        Colour c{{}, double(j - i)};
        for (int k = 0; k < channels; ++k)
            c.v[size_t(k)] = uint8_t(packed[i] >> (8 * (channels - 1 - k)));
        colours.push_back(c);
        i = j;
    }
    return colours;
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

std::vector<PaletteEntry> chooseMedianCutPalette(const RgbaImage& picture, int maxColours, int channels)
{
    if (channels != 3 && channels != MaxChannels)
        throw std::invalid_argument("a palette has 3 or 4 channels");
    std::vector<Colour> colours = distinctColours(picture, channels);
    std::vector<PaletteEntry> palette;
    if (int(colours.size()) <= maxColours) {
        for (const Colour& c : colours)
            palette.push_back(c.v);
        return palette;
    }
    std::vector<Centre> centres = splitBoxes(colours, maxColours, channels);
    refine(centres, colours, channels);
    for (const Centre& c : centres) {
        const PaletteEntry v = toEntry(c, channels);
        if (std::find(palette.begin(), palette.end(), v) == palette.end())
            palette.push_back(v);
    }
    return palette;
}

std::vector<Rgb> choosePalette(const RgbaImage& picture, int maxColours)
{
    std::vector<Rgb> palette;
    for (const PaletteEntry& e : chooseMedianCutPalette(picture, maxColours, 3))
        palette.push_back({e[0], e[1], e[2]});
    return palette;
}

} // namespace tr
