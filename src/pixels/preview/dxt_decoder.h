#pragma once
// Decoding of DXT1, DXT3 and DXT5 blocks into B G R A pixels; see
// dxt_decoder.cpp.
#include "formats/raster_layout.h"

#include <cstdint>

namespace tr {

// stored holds the level's whole 4x4 blocks (levelBytes of the layout);
// bgra receives width x height pixels, rows top first.
void decodeDxt(RasterLayout layout, const uint8_t* stored, int width, int height, uint8_t* bgra);

} // namespace tr
