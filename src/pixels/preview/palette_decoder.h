#pragma once
// Decoding of paletted pixels (4-bit and 8-bit indices into an R G B A
// palette) into B G R A pixels; see palette_decoder.cpp.
#include <cstddef>
#include <cstdint>

namespace tr {

// palette: entries x R, G, B, A. stored holds either one index byte per
// pixel (size >= w * h) or, for a 16-colour palette, two 4-bit indices per
// byte, first pixel in the low nibble, each row padded to a whole byte.
// An index past the stored entries wraps around them, so a damaged index
// never reads outside the palette. opaque: every pixel's alpha is 255,
// whatever the entries' fourth bytes hold (a palette of R, G, B colours).
void decodePaletted(const uint8_t* palette, int entries, const uint8_t* stored, size_t size, int width,
                    int height, uint8_t* bgra, bool opaque = false);

} // namespace tr
