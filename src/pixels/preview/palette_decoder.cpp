// Paletted pixels
//
// The palette is a list of R G B A entries: 256 for PAL8, and for PAL4 32
// on the PC (the games store twice the 16 entries a 4-bit index reaches).
// Indices come one byte per pixel, also for most PAL4 textures of the PC
// games, whose depth byte then says 8; a PAL4 raster of depth 4 packs two
// indices per byte with the first pixel in the low nibble and each row
// starting on a byte. Which of the two a level holds is told by its size
// word: a byte per pixel needs width x height bytes.
//
// Where the raster format says the palette's colours are 888, the entries
// still take four bytes, but the fourth is padding the game never reads: it
// draws such a texture opaque, so the decoder does too, whatever the
// padding holds.
#include "pixels/preview/palette_decoder.h"

#include <cstring>

namespace tr {

namespace {

constexpr int EntryBytes = 4; // R, G, B, A
constexpr uint8_t Opaque = 255;

} // namespace

void decodePaletted(const uint8_t* palette, int entries, const uint8_t* stored, size_t size, int width, int height,
                    uint8_t* bgra, bool opaque)
{
    // Each entry turned into its B G R A pixel once, so a pixel is one copy.
    uint8_t lookup[256][4];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = palette + (i % entries) * EntryBytes;
        lookup[i][0] = e[2];
        lookup[i][1] = e[1];
        lookup[i][2] = e[0];
        lookup[i][3] = opaque ? Opaque : e[3];
    }
    const size_t pixels = size_t(width) * size_t(height);
    if (size >= pixels) {
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(bgra + 4 * i, lookup[stored[i]], 4);
        return;
    }
    const size_t stride = (size_t(width) + 1) / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = stored + size_t(y) * stride;
        uint8_t* out = bgra + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t index = (x & 1) ? row[x / 2] >> 4 : row[x / 2] & 0x0f;
            std::memcpy(out + 4 * x, lookup[index], 4);
        }
    }
}

} // namespace tr
