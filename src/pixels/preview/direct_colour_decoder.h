#pragma once
// Decoding of the direct-colour layouts (16-bit words, grey bytes, 24- and
// 32-bit pixels) into B G R A pixels. The layouts are explained in
// direct_colour_decoder.cpp.
#include "formats/raster_layout.h"

#include <cstddef>
#include <cstdint>

namespace tr {

// Decodes count pixels of layout from stored into bgra (4 bytes each);
// depth is the record's depth byte (24 means three bytes per 888 pixel).
// The caller has checked that stored holds count pixels of the layout.
void decodeDirectColour(RasterLayout layout, int depth, const uint8_t* stored, size_t count, uint8_t* bgra);

} // namespace tr
