// Texture records of every kind the PC games store.
//
// Beside the three classic kinds the games' dictionaries hold DXT1, DXT3
// and DXT5 blocks, 4-bit palettes (32 stored entries; indices a byte per
// pixel at depth 8, packed two to a byte at depth 4), the 16-bit layouts
// 565, 4444 and 555, grey LUM8, 888 without alpha, and nearly all of them
// with mip levels. San Andreas (platform 9) names the pixel format by its
// Direct3D code at header byte 100 and keeps flags at byte 111; GTA3 and
// Vice City (platform 8) keep an alpha flag at 100 and the DXT number at 111.
// Those words and the chunks around them come from the formats' record
// writer (formats/texture_record_writer.h), unchecked, so the generator
// can also build records that lie and the editor writes what it tests with.
//
// Each level here is drawn anew at its own size from the same seed (real
// textures' levels are resampled from one picture; drawing them is close
// enough and keeps the generator free of the import's resampler), then
// encoded by the plainest rule of its layout: bits cut, palette entries by
// nearest colour, DXT by libsquish.
#include "sample_game.h"

#include "formats/raster_layout.h"
#include "formats/texture_record.h"
#include "formats/texture_record_writer.h"
#include "io/file.h"

#include <squish.h>

#include <algorithm>
#include <cstring>

namespace tr::sample {

namespace {

constexpr uint32_t RenderWareVersion = 0x0800ffff;  // GTA3 PC
constexpr uint32_t RenderWareVersionSA = 0x1803ffff; // San Andreas PC

uint16_t pack(const uint8_t* bgra, RasterLayout layout)
{
    const uint32_t b = bgra[0], g = bgra[1], r = bgra[2], a = bgra[3];
    switch (layout) {
    case RasterLayout::Argb1555: return uint16_t((a >= 128) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    case RasterLayout::Rgb555: return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    case RasterLayout::Rgb565: return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    default: return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); // 4444
    }
}

// A palette of `entries` colours drawn from the picture (every n-th pixel),
// stored as R G B A in `stored` entries.
Bytes paletteFrom(const Bytes& bgra, int entries, int stored)
{
    Bytes palette(size_t(stored) * 4, 0);
    const size_t pixels = bgra.size() / 4;
    for (int i = 0; i < entries; ++i) {
        const uint8_t* p = &bgra[(size_t(i) * pixels / size_t(entries)) * 4];
        palette[size_t(i) * 4] = p[2];
        palette[size_t(i) * 4 + 1] = p[1];
        palette[size_t(i) * 4 + 2] = p[0];
        palette[size_t(i) * 4 + 3] = p[3];
    }
    return palette;
}

uint8_t nearest(const Bytes& palette, int entries, const uint8_t* bgra)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < entries; ++i) {
        const uint8_t* e = &palette[size_t(i) * 4];
        const int dr = e[0] - bgra[2], dg = e[1] - bgra[1], db = e[2] - bgra[0], da = e[3] - bgra[3];
        const int d = dr * dr + dg * dg + db * db + da * da;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return uint8_t(best);
}

// DXT blocks one by one, in rows from the top, the pixels past the
// picture's edge left out of a block by its mask. squish's whole-picture
// call gives the same blocks but hands each picture to a pool of OpenMP
// threads that spin while they wait, which costs far more than the small
// pictures here take to encode.
void encodeDxtBlocks(const Bytes& bgra, int w, int h, int flags, uint8_t* out, size_t blockBytes)
{
    constexpr int Side = DxtBlockSide;
    for (int by = 0; by < h; by += Side)
        for (int bx = 0; bx < w; bx += Side, out += blockBytes) {
            uint8_t rgba[Side * Side * 4] = {};
            int mask = 0;
            for (int py = 0; py < Side; ++py)
                for (int px = 0; px < Side; ++px) {
                    const int x = bx + px, y = by + py;
                    if (x >= w || y >= h)
                        continue;
                    const int i = py * Side + px;
                    mask |= 1 << i;
                    const uint8_t* p = &bgra[(size_t(y) * size_t(w) + size_t(x)) * 4];
                    rgba[4 * i] = p[2];
                    rgba[4 * i + 1] = p[1];
                    rgba[4 * i + 2] = p[0];
                    rgba[4 * i + 3] = p[3];
                }
            squish::CompressMasked(rgba, mask, out, flags);
        }
}

Bytes encodeLevel(const RecordShape& shape, int depth, const Bytes& bgra, int w, int h, const Bytes& palette)
{
    const size_t pixels = size_t(w) * size_t(h);
    Bytes out(size_t(levelBytes(shape.layout, depth, w, h)), 0);
    switch (shape.layout) {
    case RasterLayout::Dxt1:
    case RasterLayout::Dxt3:
    case RasterLayout::Dxt5: {
        const int flags = (shape.layout == RasterLayout::Dxt1 ? squish::kDxt1
                           : shape.layout == RasterLayout::Dxt3 ? squish::kDxt3
                                                                : squish::kDxt5) |
                          squish::kColourRangeFit;
        encodeDxtBlocks(bgra, w, h, flags, out.data(), shape.layout == RasterLayout::Dxt1 ? Dxt1BlockBytes : Dxt35BlockBytes);
        return out;
    }
    case RasterLayout::Palette4:
    case RasterLayout::Palette8: {
        const int entries = shape.layout == RasterLayout::Palette4 ? 16 : 256;
        if (shape.layout == RasterLayout::Palette4 && depth == 4) {
            const size_t stride = size_t(w + 1) / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t index = nearest(palette, entries, &bgra[(size_t(y) * size_t(w) + size_t(x)) * 4]);
                    out[size_t(y) * stride + size_t(x) / 2] |= uint8_t(x & 1 ? index << 4 : index);
                }
            return out;
        }
        for (size_t i = 0; i < pixels; ++i)
            out[i] = nearest(palette, entries, &bgra[4 * i]);
        return out;
    }
    case RasterLayout::Lum8:
        for (size_t i = 0; i < pixels; ++i)
            out[i] = uint8_t((299 * bgra[4 * i + 2] + 587 * bgra[4 * i + 1] + 114 * bgra[4 * i]) / 1000);
        return out;
    case RasterLayout::Bgra8888:
        std::memcpy(out.data(), bgra.data(), out.size());
        return out;
    case RasterLayout::Bgr888: {
        const size_t step = depth == 24 ? 3 : 4;
        for (size_t i = 0; i < pixels; ++i) {
            std::memcpy(&out[i * step], &bgra[4 * i], 3);
            if (step == 4)
                out[i * step + 3] = 255;
        }
        return out;
    }
    default:
        for (size_t i = 0; i < pixels; ++i)
            putU16(&out[2 * i], pack(&bgra[4 * i], shape.layout));
        return out;
    }
}

} // namespace

Bytes rasterRecord(const std::string& name, const std::string& mask, int width, int height, const RawRaster& raw)
{
    TextureRecordFields f;
    f.version = raw.platform == 9 ? RenderWareVersionSA : RenderWareVersion;
    f.platform = raw.platform;
    f.name = name;
    f.mask = mask;
    f.rasterFormat = raw.rasterFormat;
    f.alphaOrFormat = raw.alphaOrFormat;
    f.width = width;
    f.height = height;
    f.depth = raw.depth;
    f.levelCount = raw.levelCount;
    f.compression = raw.compression;
    f.palette = raw.palette;
    f.levels = raw.levels;
    f.extension = raw.extension;
    return assembleTextureRecord(f);
}

Bytes kindRecord(const std::string& name, int width, int height, const RecordShape& shape, int seed)
{
    const KindWords words =
        kindWordsFor(kindOfLayout(shape.layout, shape.oneBitAlpha), shape.platform, shape.levels, shape.depth);
    RawRaster raw;
    raw.platform = shape.platform;
    raw.rasterFormat = words.rasterFormat;
    raw.alphaOrFormat = words.alphaOrFormat;
    raw.depth = words.depth;
    raw.compression = words.compression;
    const bool alpha = layoutHasAlpha(shape.layout) && (shape.layout != RasterLayout::Dxt1 || shape.oneBitAlpha);
    const Bytes full = picture32(width, height, name, alpha, seed);
    if (isPalette(shape.layout)) {
        const int entries = shape.layout == RasterLayout::Palette4 ? 16 : 256;
        raw.palette = paletteFrom(full, entries, paletteEntriesOf(shape.layout));
    }
    for (int k = 0; k < shape.levels; ++k) {
        const int w = levelSide(width, k), h = levelSide(height, k);
        const Bytes bgra = k == 0 ? full : picture32(w, h, name, alpha, seed);
        raw.levels.push_back(encodeLevel(shape, words.depth, bgra, w, h, raw.palette));
    }
    return rasterRecord(name, "", width, height, raw);
}

} // namespace tr::sample
