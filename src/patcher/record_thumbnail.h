#pragma once
// A small picture of a texture record: its full-size level decoded by the
// preview's decoders and fitted into a square, for lists that show many
// textures at once. Only the small picture is kept; the full-size one lives
// for the length of the call.
#include "pixels/preview/tga_file.h"

#include <cstdint>
#include <span>

namespace tr {

// The record's level 0 (the record's bytes from its first header byte)
// fitted into edge x edge pixels, its sides in the texture's proportion:
// each pixel is the texel under its centre, so texels stay sharp both when
// a large texture shrinks and when a small one grows. Raises a tr::Error
// saying why when the record is damaged, of a kind no decoder knows, or
// holds fewer pixel bytes than its size needs.
DecodedImage recordThumbnail(std::span<const uint8_t> record, int edge);

// The texel of a width x height picture under the centre of pixel `at` of
// its thumbnail `side` pixels long in that direction.
inline int texelUnder(int at, int side, int length) { return int((int64_t(2 * at + 1) * length) / (2 * int64_t(side))); }

} // namespace tr
