// Direct-colour pixels
//
// Every pixel stands for itself, packed into a little-endian word:
//
//   1555  A 15, R 14-10, G 9-5, B 4-0       (A is all or nothing)
//   565   R 15-11, G 10-5, B 4-0             (opaque)
//   4444  A 15-12, R 11-8, G 7-4, B 3-0
//   555   bit 15 unused, R 14-10, G 9-5, B 4-0 (opaque)
//   LUM8  one grey byte                      (opaque)
//   8888  bytes B, G, R, A
//   888   bytes B, G, R and one unused byte, or B, G, R alone at depth 24
//
// A field of n bits is widened to 8 by repeating its top bits below it
// (v << (8 - n) | v >> (2n - 8)), so 0 stays 0, the largest value becomes
// 255, and the steps between are as even as 8 bits allow. That is the
// widening graphics hardware applies, so the picture equals what the game
// shows.
#include "pixels/preview/direct_colour_decoder.h"

#include <cstring>

namespace tr {

namespace {

constexpr uint8_t Opaque = 255;

inline uint8_t widen5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
inline uint8_t widen6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }
inline uint8_t widen4(uint32_t v) { return uint8_t(v << 4 | v); }

inline void put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
}

template <typename Decode>
void eachWord(const uint8_t* stored, size_t count, uint8_t* bgra, Decode decode)
{
    for (size_t i = 0; i < count; ++i)
        decode(uint32_t(stored[2 * i] | stored[2 * i + 1] << 8), bgra + 4 * i);
}

} // namespace

void decodeDirectColour(RasterLayout layout, int depth, const uint8_t* stored, size_t count, uint8_t* bgra)
{
    switch (layout) {
    case RasterLayout::Argb1555:
        eachWord(stored, count, bgra, [](uint32_t w, uint8_t* out) {
            put(out, widen5(w >> 10 & 31), widen5(w >> 5 & 31), widen5(w & 31), (w & 0x8000) ? Opaque : 0);
        });
        return;
    case RasterLayout::Rgb555:
        eachWord(stored, count, bgra, [](uint32_t w, uint8_t* out) {
            put(out, widen5(w >> 10 & 31), widen5(w >> 5 & 31), widen5(w & 31), Opaque);
        });
        return;
    case RasterLayout::Rgb565:
        eachWord(stored, count, bgra, [](uint32_t w, uint8_t* out) {
            put(out, widen5(w >> 11 & 31), widen6(w >> 5 & 63), widen5(w & 31), Opaque);
        });
        return;
    case RasterLayout::Argb4444:
        eachWord(stored, count, bgra, [](uint32_t w, uint8_t* out) {
            put(out, widen4(w >> 8 & 15), widen4(w >> 4 & 15), widen4(w & 15), widen4(w >> 12 & 15));
        });
        return;
    case RasterLayout::Lum8:
        for (size_t i = 0; i < count; ++i)
            put(bgra + 4 * i, stored[i], stored[i], stored[i], Opaque);
        return;
    case RasterLayout::Bgra8888:
        std::memcpy(bgra, stored, 4 * count);
        return;
    case RasterLayout::Bgr888: {
        const size_t step = depth == 24 ? 3 : 4;
        for (size_t i = 0; i < count; ++i)
            put(bgra + 4 * i, stored[step * i + 2], stored[step * i + 1], stored[step * i], Opaque);
        return;
    }
    default:
        return; // paletted and block layouts have decoders of their own
    }
}

} // namespace tr
