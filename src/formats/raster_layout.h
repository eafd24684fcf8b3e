#pragma once
// How the pixels of one mip level of a texture are stored, by kind.
//
// A texture record of the PC games (GTA3 and Vice City: platform 8, San
// Andreas: platform 9) stores its levels as a size word and that many bytes
// each; what the bytes mean is decided by the raster format word, the depth
// byte and, for compressed rasters, the compression (platform 8) or the
// Direct3D format (platform 9). These are the layouts that occur:
//
//   Palette4   indices into a palette of 32 R G B A entries (only the first
//              16 are reachable); one index byte per pixel when the depth
//              byte says 8, two 4-bit indices per byte (first pixel in the
//              low nibble, rows padded to whole bytes) when it says 4
//   Palette8   one index byte per pixel into 256 R G B A entries
//   Argb1555   u16: A 15, R 14-10, G 9-5, B 4-0
//   Rgb565     u16: R 15-11, G 10-5, B 4-0
//   Argb4444   u16: A 15-12, R 11-8, G 7-4, B 3-0
//   Rgb555     u16: R 14-10, G 9-5, B 4-0; bit 15 unused (opaque)
//   Lum8       one grey byte per pixel (opaque)
//   Bgra8888   bytes B, G, R, A
//   Bgr888     bytes B, G, R and one unused byte (opaque); 3 bytes per
//              pixel when the depth byte says 24
//   Dxt1/3/5   4x4 blocks of 8 (DXT1) or 16 bytes, rows of blocks from the
//              top, a level always whole blocks
//
// All words are little-endian. Level k of a W x H texture is
// max(1, W >> k) x max(1, H >> k) pixels.
#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tr {

enum class RasterLayout {
    Palette4,
    Palette8,
    Argb1555,
    Rgb565,
    Argb4444,
    Rgb555,
    Lum8,
    Bgra8888,
    Bgr888,
    Dxt1,
    Dxt3,
    Dxt5,
};

constexpr int DxtBlockSide = 4;       // pixels per block edge
constexpr int Dxt1BlockBytes = 8;     // two 565 colours, 16 two-bit indices
constexpr int Dxt35BlockBytes = 16;   // 8 bytes of alpha, then a DXT1 colour block
constexpr int Palette4Entries = 32;   // entries stored; 16 reachable by 4-bit indices
constexpr int Palette8Entries = 256;
constexpr int PaletteEntryBytes = 4;  // R, G, B, A

inline bool isDxt(RasterLayout l) { return l == RasterLayout::Dxt1 || l == RasterLayout::Dxt3 || l == RasterLayout::Dxt5; }
inline bool isPalette(RasterLayout l) { return l == RasterLayout::Palette4 || l == RasterLayout::Palette8; }

// Entries of the stored palette (0 for direct colour and DXT).
inline int paletteEntriesOf(RasterLayout l)
{
    return l == RasterLayout::Palette4 ? Palette4Entries : l == RasterLayout::Palette8 ? Palette8Entries : 0;
}

// Mip levels a texture of these sides can have: halving the longer side
// until it is 1 pixel. A record claiming more is damaged, and no level
// number beyond this is ever shifted by.
inline int mostLevelsOf(int width, int height)
{
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// Width or height of mip level k of a side of `side` pixels (a shift of the
// word's width or more would be undefined; such a level is 1 pixel).
inline int levelSide(int side, int k) { return k >= 31 ? 1 : std::max(1, side >> k); }

// Bytes of one level of width w and height h: depth is the record's depth
// byte (it decides Palette4's packing and Bgr888's pixel size).
inline int64_t levelBytes(RasterLayout l, int depth, int w, int h)
{
    const int64_t pixels = int64_t(w) * h;
    switch (l) {
    case RasterLayout::Palette4:
        return depth == 4 ? int64_t((w + 1) / 2) * h : pixels;
    case RasterLayout::Palette8:
    case RasterLayout::Lum8:
        return pixels;
    case RasterLayout::Argb1555:
    case RasterLayout::Rgb565:
    case RasterLayout::Argb4444:
    case RasterLayout::Rgb555:
        return 2 * pixels;
    case RasterLayout::Bgra8888:
        return 4 * pixels;
    case RasterLayout::Bgr888:
        return depth == 24 ? 3 * pixels : 4 * pixels;
    case RasterLayout::Dxt1:
    case RasterLayout::Dxt3:
    case RasterLayout::Dxt5: {
        const int64_t blocks = int64_t((w + 3) / 4) * ((h + 3) / 4);
        return blocks * (l == RasterLayout::Dxt1 ? Dxt1BlockBytes : Dxt35BlockBytes);
    }
    }
    return 0;
}

// The short name a modder knows the layout by: "DXT1", "PAL4", "565", ...
std::string_view layoutName(RasterLayout l);

// True when the layout can store anything but opaque pixels.
bool layoutHasAlpha(RasterLayout l);

} // namespace tr
