// Paletted levels: a palette of R, G, B, A entries, then per pixel an index.
//
// Palette8 stores 256 entries and one index byte per pixel. Palette4 stores
// 32 entries of which 4-bit indices reach the first 16; with the depth byte
// at 4 two indices share a byte (the first pixel in the low nibble, each row
// padded to a whole byte), with the depth byte at 8 each index has a byte of
// its own. Entries no index can reach, or that the picture does not need,
// are written as zeros.
//
// All levels of a texture share one palette, and it is chosen from level 0:
// the largest level has the most pixels and holds every colour the smaller
// ones are made of, and it is the level seen up close. Every level is then
// mapped onto the palette with Floyd-Steinberg error diffusion, so shades
// between two entries come out as a fine mix of both. After a first
// diffusion of level 0 each entry is moved to the mean of the pixels that
// took it (the colour of least squared error for them) and the levels are
// diffused again onto the fitted palette.
//
// The palette is chosen by the colour quantiser of the classic import: over
// R, G, B for an opaque texture (alpha stored 255); with alpha over the four
// channels as one colour space, the same variance-minimising box split and
// k-means passes, then a diffusion that carries the alpha error like a
// colour error. With alpha the space is the one the pixels are seen in:
// R, G, B times alpha / 255, and alpha. A pixel of little alpha shows little
// of its colour, so it should pull the palette's colours as little; squared
// distance in that space is exactly what the import's quality figure counts.
// The entries are stored divided back by their alpha.
#include "pixels/import/colour_quantiser.h"
#include "pixels/import/error_diffusion.h"
#include "pixels/import/level_encoders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tr {

namespace {

constexpr int Channels = 4;               // R, G, B, A
constexpr int Palette4Reach = 16;         // entries a 4-bit index reaches
constexpr uint8_t Opaque = 0xff;
constexpr float ErrorReach = 0.5f;        // passed-on error, in distances to the nearest other entry
constexpr float Right = 7.0f / 16, BelowLeft = 3.0f / 16, Below = 5.0f / 16, BelowRight = 1.0f / 16;

using Rgba = std::array<uint8_t, Channels>;
using Centre = std::array<double, Channels>;

Rgba toRgba(const Centre& c)
{
    Rgba v;
    for (int k = 0; k < Channels; ++k)
        v[size_t(k)] = uint8_t(std::clamp(std::lround(c[size_t(k)]), 0L, 255L));
    return v;
}

template <typename Value>
int nearestEntry(const std::vector<Rgba>& palette, const Value* v)
{
    int best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t k = 0; k < palette.size(); ++k) {
        float d = 0;
        for (int c = 0; c < Channels; ++c) {
            const float e = float(v[c]) - float(palette[k][size_t(c)]);
            d += e * e;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = int(k);
        }
    }
    return best;
}

// Floyd-Steinberg onto an R, G, B, A palette. As in the colour diffusion of
// the classic import, the error passed on is at most half the distance from
// the chosen entry to its nearest other entry, so a region that no entry
// comes near does not pile up error that breaks out as speckles.
std::vector<uint8_t> diffuseToRgbaPalette(const RgbaImage& picture, const std::vector<Rgba>& palette)
{
    std::vector<float> limit(palette.size(), std::numeric_limits<float>::max());
    for (size_t k = 0; k < palette.size(); ++k)
        for (size_t j = 0; j < palette.size(); ++j) {
            if (j == k)
                continue;
            float d = 0;
            for (int c = 0; c < Channels; ++c) {
                const float e = float(palette[k][size_t(c)]) - float(palette[j][size_t(c)]);
                d += e * e;
            }
            limit[k] = std::min(limit[k], ErrorReach * std::sqrt(d));
        }
    std::vector<uint8_t> indices(picture.pixelCount());
    if (palette.empty())
        return indices;
    std::vector<float> current(size_t(picture.width + 2) * Channels), next(current.size());
    size_t i = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* p = picture.pixel(0, y);
        for (int x = 0; x < picture.width; ++x, p += Channels, ++i) {
            const float* carried = current.data() + size_t(x + 1) * Channels;
            float want[Channels];
            for (int c = 0; c < Channels; ++c)
                want[c] = std::clamp(p[c] + carried[c], 0.0f, 255.0f);
            const int k = nearestEntry(palette, want);
            indices[i] = uint8_t(k);
            float error[Channels];
            float length = 0;
            for (int c = 0; c < Channels; ++c) {
                error[c] = want[c] - palette[size_t(k)][size_t(c)];
                length += error[c] * error[c];
            }
            length = std::sqrt(length);
            const float shrink = length > limit[size_t(k)] ? limit[size_t(k)] / length : 1.0f;
            for (int c = 0; c < Channels; ++c) {
                const float e = error[c] * shrink;
                current[size_t(x + 2) * Channels + size_t(c)] += e * Right;
                next[size_t(x) * Channels + size_t(c)] += e * BelowLeft;
                next[size_t(x + 1) * Channels + size_t(c)] += e * Below;
                next[size_t(x + 2) * Channels + size_t(c)] += e * BelowRight;
            }
        }
        current.swap(next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
    return indices;
}

std::vector<Rgba> fitRgbaPalette(const RgbaImage& picture, const std::vector<Rgba>& palette,
                                 const std::vector<uint8_t>& indices)
{
    std::vector<std::array<double, Channels + 1>> acc(palette.size(), std::array<double, Channels + 1>{});
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= palette.size())
            continue;
        auto& a = acc[indices[i]];
        for (int c = 0; c < Channels; ++c)
            a[size_t(c)] += picture.rgba[4 * i + size_t(c)];
        a[Channels] += 1;
    }
    std::vector<Rgba> fitted = palette;
    for (size_t k = 0; k < palette.size(); ++k)
        if (acc[k][Channels] > 0) // an entry no pixel took keeps its value
            fitted[k] = toRgba({acc[k][0] / acc[k][Channels], acc[k][1] / acc[k][Channels], acc[k][2] / acc[k][Channels],
                                acc[k][3] / acc[k][Channels]});
    return fitted;
}

// The picture as it is seen: each colour times its alpha / 255, alpha kept.
RgbaImage premultiplied(const RgbaImage& level)
{
    RgbaImage out = level;
    for (size_t i = 0; i < out.rgba.size(); i += Channels)
        for (size_t c = 0; c < 3; ++c)
            out.rgba[i + c] = uint8_t((unsigned(level.rgba[i + c]) * level.rgba[i + 3] + Opaque / 2) / Opaque);
    return out;
}

// The stored entries of a palette chosen over premultiplied colours: each
// keeps its alpha and takes the alpha-weighted mean of the colours of the
// pixels that chose it (its seen colour divided back by its alpha, without
// the rounding of the premultiplied bytes, so a picture of few colours comes
// back exactly). An entry that only transparent pixels chose takes their
// plain mean colour, which filtering beside visible pixels may still show;
// one that no pixel chose is divided back as it stands.
std::vector<Rgba> straightEntries(const RgbaImage& level, const std::vector<Rgba>& seen,
                                  const std::vector<uint8_t>& indices)
{
    struct Acc {
        double weighted[3] = {}, plain[3] = {}, alpha = 0, count = 0;
    };
    std::vector<Acc> acc(seen.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        Acc& a = acc[indices[i]];
        const uint8_t* p = &level.rgba[4 * i];
        for (int c = 0; c < 3; ++c) {
            a.weighted[c] += double(p[c]) * p[3];
            a.plain[c] += p[c];
        }
        a.alpha += p[3];
        a.count += 1;
    }
    std::vector<Rgba> out = seen;
    for (size_t k = 0; k < seen.size(); ++k) {
        const Acc& a = acc[k];
        for (int c = 0; c < 3; ++c) {
            const double v = a.alpha > 0   ? a.weighted[c] / a.alpha
                             : a.count > 0 ? a.plain[c] / a.count
                             : seen[k][3] > 0 ? double(seen[k][size_t(c)]) * Opaque / seen[k][3]
                                              : 0.0;
            out[k][size_t(c)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return out;
}

// The index bytes of a level: one per pixel, or two per byte (first pixel
// in the low nibble, rows padded to whole bytes).
std::vector<uint8_t> packIndices(const std::vector<uint8_t>& indices, int width, int height, bool twoPerByte)
{
    if (!twoPerByte)
        return indices;
    const size_t rowBytes = size_t(width + 1) / 2;
    std::vector<uint8_t> out(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = indices[size_t(y) * size_t(width) + size_t(x)] & 0x0f;
            out[size_t(y) * rowBytes + size_t(x) / 2] |= uint8_t(x % 2 == 0 ? index : index << 4);
        }
    return out;
}

} // namespace

PalettedLevels encodePalettedLevels(const std::vector<RgbaImage>& levels, RasterLayout layout, int depth,
                                    bool withAlpha)
{
    if (!isPalette(layout))
        throw std::invalid_argument("not a paletted layout");
    const int maxColours = layout == RasterLayout::Palette4 ? Palette4Reach : Palette8Entries;
    const bool twoPerByte = layout == RasterLayout::Palette4 && depth == 4;
    PalettedLevels out;
    out.palette.assign(size_t(paletteEntriesOf(layout)) * PaletteEntryBytes, 0);
    if (levels.empty())
        return out;

    std::vector<std::vector<uint8_t>> indices;
    if (withAlpha) {
        std::vector<RgbaImage> seen;
        for (const RgbaImage& level : levels)
            seen.push_back(premultiplied(level));
        std::vector<Rgba> palette = chooseMedianCutPalette(seen[0], maxColours, Channels);
        palette = fitRgbaPalette(seen[0], palette, diffuseToRgbaPalette(seen[0], palette));
        for (const RgbaImage& level : seen)
            indices.push_back(diffuseToRgbaPalette(level, palette));
        palette = straightEntries(levels[0], palette, indices[0]);
        for (size_t k = 0; k < palette.size(); ++k)
            std::copy(palette[k].begin(), palette[k].end(), out.palette.begin() + std::ptrdiff_t(k * PaletteEntryBytes));
    } else {
        std::vector<Rgb> palette = choosePalette(levels[0], maxColours);
        palette = fitPaletteToIndices(levels[0], palette, diffuseToPalette(levels[0], palette));
        for (size_t k = 0; k < palette.size(); ++k) {
            uint8_t* e = out.palette.data() + k * PaletteEntryBytes;
            e[0] = palette[k].r;
            e[1] = palette[k].g;
            e[2] = palette[k].b;
            e[3] = Opaque;
        }
        for (const RgbaImage& level : levels)
            indices.push_back(diffuseToPalette(level, palette));
    }
    for (size_t k = 0; k < levels.size(); ++k)
        out.levels.push_back(packIndices(indices[k], levels[k].width, levels[k].height, twoPerByte));
    return out;
}

} // namespace tr
