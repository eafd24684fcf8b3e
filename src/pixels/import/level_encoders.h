#pragma once
// The encoders that turn a picture into the stored bytes of a texture's mip
// levels, for every pixel layout a texture record can hold: the levels'
// pictures, one encoder per family of layouts (direct colour, DXT blocks,
// paletted) and the measure their quality is judged by.
#include "formats/raster_layout.h"
#include "pixels/import/rgba_image.h"

#include <cstdint>
#include <vector>

namespace tr {

// What the levels' alpha is made for.
enum class LevelAlpha {
    Smooth,    // every alpha value kept as the resampling gives it
    CutAtHalf, // one bit: 0 or 255, level 0 cut at one half, every smaller
               // level cut where it keeps level 0's share of opaque pixels
};

// CutAtHalf for the layouts that keep one bit of alpha (Argb1555, and DXT1
// with oneBitAlpha), Smooth for every other.
LevelAlpha levelAlphaFor(RasterLayout layout, bool oneBitAlpha);

// levelCount pictures, level k of levelSide(width, k) x levelSide(height, k)
// pixels, each resampled straight from the picture with the cubic B-spline,
// colour weighted by alpha.
std::vector<RgbaImage> makeLevelPictures(const RgbaImage& picture, int width, int height, int levelCount,
                                         LevelAlpha alpha = LevelAlpha::Smooth);

// The alpha at or above which a share `coverage` (0..1) of the level's
// pixels lie, as near to that share as the level's values allow: between 1
// and 255, so a fully transparent pixel never turns opaque, nor a fully
// opaque one transparent.
int coverageThreshold(const RgbaImage& level, double coverage);

// The share of the level's pixels whose alpha is at least `threshold`.
double alphaCoverage(const RgbaImage& level, int threshold);

// The level's bytes in one of the direct-colour layouts (Argb1555, Rgb565,
// Argb4444, Rgb555, Lum8, Bgra8888, Bgr888): exactly levelBytes(layout,
// depth, width, height) bytes. Argb1555's alpha bit is set where alpha is
// 128 or more. Throws std::invalid_argument for another layout.
std::vector<uint8_t> encodeDirectLevel(const RgbaImage& level, RasterLayout layout, int depth);

// The level's DXT1, DXT3 or DXT5 blocks, whole 4x4 blocks for any size.
// oneBitAlpha applies to DXT1 only: pixels with alpha below 128 become its
// transparent colour; without it DXT1 is opaque. Throws
// std::invalid_argument for a layout that is not DXT.
std::vector<uint8_t> encodeDxtLevel(const RgbaImage& level, RasterLayout layout, bool oneBitAlpha);

struct PalettedLevels {
    std::vector<uint8_t> palette;             // paletteEntriesOf(layout) entries of R, G, B, A
    std::vector<std::vector<uint8_t>> levels; // each level's index bytes, levelBytes(layout, depth, w, h) each
};

// One palette chosen from level 0 (16 colours at most for Palette4, 256 for
// Palette8) and every level's indices into it. withAlpha: alpha takes part
// in the choice and is stored in the palette; otherwise every entry is
// opaque. Throws std::invalid_argument for a layout that is not paletted.
PalettedLevels encodePalettedLevels(const std::vector<RgbaImage>& levels, RasterLayout layout, int depth,
                                    bool withAlpha);

// Peak signal-to-noise ratio in dB of b against a over R, G, B (and A when
// withAlpha); infinity for equal pictures. Throws std::invalid_argument for
// pictures of different sizes.
double psnr(const RgbaImage& a, const RgbaImage& b, bool withAlpha);

// The quality figure of an import: the PSNR in dB of a texture's decoded
// level 0 against the picture brought to that size (level 0 as
// makeLevelPictures makes it). For a texture with alpha it counts each
// pixel's colour weighted by its alpha (R * A / 255 and so on, what is seen
// when the texture is drawn over black) and the alpha itself, so the colour
// behind transparent pixels costs nothing; for an opaque texture it counts
// R, G, B alone. Infinity for equal pictures; throws std::invalid_argument
// for pictures of different sizes.
double importedLevelPsnr(const RgbaImage& picture, const RgbaImage& level0, bool textureHasAlpha);

} // namespace tr
