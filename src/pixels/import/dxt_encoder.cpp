// DXT levels: the picture cut into 4x4 blocks, rows of blocks from the top,
// each block stored in a fixed number of bytes.
//
// A DXT1 block (8 bytes) is two 565 colours and sixteen 2-bit indices; the
// indices pick one of four colours on the line between the two (the ends and
// the points at 1/3 and 2/3), or, when the first colour word is not above the
// second, one of three (the ends and the midpoint) and transparent black. A
// DXT3 block (16 bytes) puts 16 explicit 4-bit alphas before such a colour
// block; a DXT5 block (16 bytes) puts two 8-bit alpha ends and sixteen 3-bit
// indices between them before it. The colour block of DXT3/5 always has four
// colours.
//
// The block coder is libsquish's cluster fit: it tries every ordering of the
// block's colours along their principal axis and every split of that order
// into the four index groups, solving each for its best end points by least
// squares. That is the standard trade between the quick range fit (ends from
// the bounding box, visibly blocky on gradients) and the iterative fit,
// which on gradients, noise, photographs and cartoons gains at most 0.03 dB
// for 1.1 to 3 times the time, and so does not pay. The error it minimises is plain
// R, G, B squared error (an even metric rather than squish's default luma
// weights), as that is what PSNR measures. Where the texture keeps alpha the
// colour error of each pixel is weighted by its alpha, so the end points are
// spent on what is seen rather than on the colour behind transparent areas.
//
// A level whose sides are not multiples of 4 (every level below 4x4 among
// them) still fills whole blocks: the pixels beyond the picture are masked
// out of the fit, and a decoder crops them.
//
// DXT1 without alpha must not make any pixel transparent, and squish treats
// alpha below 128 as transparent in DXT1, so such a level is coded as if
// opaque. With one-bit alpha, pixels below 128 take the transparent index.
#include "pixels/import/level_encoders.h"

#include <squish.h>

#include <stdexcept>

namespace tr {

namespace {

constexpr uint8_t Opaque = 0xff;
constexpr int Channels = 4;

} // namespace

std::vector<uint8_t> encodeDxtLevel(const RgbaImage& level, RasterLayout layout, bool oneBitAlpha)
{
    int flags = squish::kColourClusterFit;
    bool opaque = false;
    switch (layout) {
    case RasterLayout::Dxt1:
        flags |= squish::kDxt1;
        opaque = !oneBitAlpha;
        break;
    case RasterLayout::Dxt3: flags |= squish::kDxt3; break;
    case RasterLayout::Dxt5: flags |= squish::kDxt5; break;
    default: throw std::invalid_argument("not a DXT layout");
    }
    if (!opaque)
        flags |= squish::kWeightColourByAlpha;
    // Squish weights the channels' errors by this metric; even weights make
    // its error the squared error that PSNR counts.
    float evenMetric[3] = {1.0f, 1.0f, 1.0f};

    const int blocksAcross = (level.width + DxtBlockSide - 1) / DxtBlockSide;
    const int blocksDown = (level.height + DxtBlockSide - 1) / DxtBlockSide;
    const size_t blockBytes = layout == RasterLayout::Dxt1 ? Dxt1BlockBytes : Dxt35BlockBytes;
    std::vector<uint8_t> out(size_t(blocksAcross) * size_t(blocksDown) * blockBytes);
    uint8_t* o = out.data();
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx, o += blockBytes) {
            uint8_t block[DxtBlockSide * DxtBlockSide * Channels] = {};
            int mask = 0;
            for (int py = 0; py < DxtBlockSide; ++py)
                for (int px = 0; px < DxtBlockSide; ++px) {
                    const int x = bx * DxtBlockSide + px, y = by * DxtBlockSide + py;
                    if (x >= level.width || y >= level.height)
                        continue;
                    const int i = py * DxtBlockSide + px;
                    mask |= 1 << i;
                    const uint8_t* p = level.pixel(x, y);
                    uint8_t* b = block + i * Channels;
                    b[0] = p[0];
                    b[1] = p[1];
                    b[2] = p[2];
                    b[3] = opaque ? Opaque : p[3];
                }
            squish::CompressMasked(block, mask, o, flags, evenMetric);
        }
    return out;
}

} // namespace tr
