// DXT blocks
//
// A DXT level is a grid of 4x4 pixel blocks, rows of blocks from the top,
// a level smaller than a block still taking a whole one. DXT1 blocks are 8
// bytes: two 565 colours and sixteen 2-bit indices choosing between them
// and two colours mixed from them; where the first colour is not the larger
// word, the third mixed colour is dropped and index 3 is transparent black
// (DXT1's 1-bit alpha). DXT3 puts 8 bytes of explicit 4-bit alpha before
// such a colour block, DXT5 8 bytes of interpolated alpha (two 8-bit ends,
// sixteen 3-bit indices). The blocks are decoded by libsquish, a maintained
// coder that implements the mixing as the hardware does; this file walks
// the grid, cuts the blocks at the level's edges and swaps R and B for the
// B G R A pictures the editor works in.
#include "pixels/preview/dxt_decoder.h"

#include <squish.h>

#include <algorithm>

namespace tr {

namespace {

int squishFlags(RasterLayout layout)
{
    switch (layout) {
    case RasterLayout::Dxt1: return squish::kDxt1;
    case RasterLayout::Dxt3: return squish::kDxt3;
    default: return squish::kDxt5;
    }
}

} // namespace

void decodeDxt(RasterLayout layout, const uint8_t* stored, int width, int height, uint8_t* bgra)
{
    const int flags = squishFlags(layout);
    const int blockBytes = layout == RasterLayout::Dxt1 ? Dxt1BlockBytes : Dxt35BlockBytes;
    const int across = (width + DxtBlockSide - 1) / DxtBlockSide;
    const int down = (height + DxtBlockSide - 1) / DxtBlockSide;
    uint8_t rgba[4 * DxtBlockSide * DxtBlockSide];
    for (int by = 0; by < down; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            squish::Decompress(rgba, stored + (size_t(by) * size_t(across) + size_t(bx)) * size_t(blockBytes), flags);
            const int rows = std::min(DxtBlockSide, height - by * DxtBlockSide);
            const int cols = std::min(DxtBlockSide, width - bx * DxtBlockSide);
            for (int y = 0; y < rows; ++y) {
                uint8_t* out = bgra + ((size_t(by) * DxtBlockSide + size_t(y)) * size_t(width) +
                                       size_t(bx) * DxtBlockSide) * 4;
                const uint8_t* in = rgba + size_t(y) * DxtBlockSide * 4;
                for (int x = 0; x < cols; ++x) {
                    out[4 * x] = in[4 * x + 2];
                    out[4 * x + 1] = in[4 * x + 1];
                    out[4 * x + 2] = in[4 * x];
                    out[4 * x + 3] = in[4 * x + 3];
                }
            }
        }
    }
}

} // namespace tr
