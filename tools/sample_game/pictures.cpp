// Pixel content for generated textures. Real textures have smooth areas,
// hard edges, small detail and (for masks) alpha that varies; the pictures
// here have all of those (a two-colour gradient, a disc, a frame, a line of
// text), so previews look like something and coders and quantisers meet
// data with real structure rather than noise or flat fill. The seed picks
// the colours and shape positions, so different textures look different
// and the same seed always gives the same bytes.
#include "bitmap_font.h"
#include "sample_game.h"

#include <algorithm>
#include <cmath>

namespace tr::sample {

namespace {

// Colour-cube palette: 6 levels per channel, 216 opaque entries; the last
// 40 entries are greys whose alpha rises from 0 to 255.
constexpr int CubeLevels = 6;
constexpr int CubeEntries = CubeLevels * CubeLevels * CubeLevels;
constexpr int AlphaEntries = 256 - CubeEntries;

Rgba seedColour(int seed, int which)
{
    const uint32_t h = uint32_t(seed + 1) * 2654435761u + uint32_t(which) * 40503u;
    return {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), 255};
}

uint8_t mix(uint8_t a, uint8_t b, int t, int range) { return uint8_t((a * (range - t) + b * t) / std::max(range, 1)); }

int cubeLevel(uint8_t v) { return (v * (CubeLevels - 1) + 127) / 255; }

} // namespace

Bytes picture32(int width, int height, const std::string& label, bool withAlpha, int seed)
{
    const Rgba top = seedColour(seed, 0);
    const Rgba bottom = seedColour(seed, 1);
    const Rgba disc = seedColour(seed, 2);
    Bytes px(size_t(width) * size_t(height) * 4);
    const int cx = width / 3 + seed % std::max(1, width / 3);
    const int cy = height / 2;
    const int radius = std::max(1, std::min(width, height) / 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
            Rgba c{mix(top.r, bottom.r, y, height), mix(top.g, bottom.g, y, height),
                   mix(top.b, bottom.b, y, height), 255};
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius)
                c = disc;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                c = {0, 0, 0, 255};
            if (withAlpha) {
                // Opaque in the middle, fading towards the edges.
                const double ex = std::abs(2.0 * x / std::max(1, width - 1) - 1.0);
                const double ey = std::abs(2.0 * y / std::max(1, height - 1) - 1.0);
                c.a = uint8_t(std::clamp(255.0 * (1.0 - std::max(ex, ey)) * 1.5, 0.0, 255.0));
            }
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    }
    const int scale = std::max(1, width / (GlyphAdvance * int(std::max<size_t>(label.size(), 1)) + 4));
    drawText(label, 2, std::max(1, height / 8), scale, [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = 255;
    });
    return px;
}

void picture8(int width, int height, const std::string& label, bool withAlpha, int seed, std::vector<Rgba>& palette,
              Bytes& indices)
{
    palette.assign(256, Rgba{});
    for (int i = 0; i < CubeEntries; ++i)
        palette[size_t(i)] = {uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51), 255};
    for (int i = 0; i < AlphaEntries; ++i) {
        const uint8_t level = uint8_t(i * 255 / (AlphaEntries - 1));
        palette[size_t(CubeEntries + i)] = {level, level, level, level};
    }
    const Bytes px = picture32(width, height, label, withAlpha, seed);
    indices.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t* p = &px[i * 4];
        if (withAlpha && p[3] < 255)
            indices[i] = uint8_t(CubeEntries + p[3] * (AlphaEntries - 1) / 255);
        else
            indices[i] = uint8_t(cubeLevel(p[2]) * 36 + cubeLevel(p[1]) * 6 + cubeLevel(p[0]));
    }
}

Bytes picture16(int width, int height, const std::string& label, int seed)
{
    const Bytes px = picture32(width, height, label, false, seed);
    Bytes out(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const uint8_t* p = &px[i * 4];
        const unsigned v = 0x8000u | unsigned(p[2] >> 3) << 10 | unsigned(p[1] >> 3) << 5 | unsigned(p[0] >> 3);
        out[i * 2] = uint8_t(v);
        out[i * 2 + 1] = uint8_t(v >> 8);
    }
    return out;
}

} // namespace tr::sample
