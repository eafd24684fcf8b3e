#pragma once
// The small picture of a texture that the texture list shows beside its row:
// the first level, fitted into a square of `edge` pixels with its aspect
// ratio kept, its colours laid over a checkerboard weighed by their alpha
// (as the combined view draws it), every pixel opaque. Window-free: the
// window runs it on worker threads, each call on its own copy of the row.
#include "formats/texture_entry.h"
#include "pixels/preview/tga_file.h"

#include <filesystem>

namespace tr {

// The edge of a checkerboard square in a thumbnail, in thumbnail pixels,
// and the two greys of its squares (the light one at the top left corner).
inline constexpr int ThumbnailCheckSize = 4;
inline constexpr uint8_t ThumbnailLightCheck = 0xCC;
inline constexpr uint8_t ThumbnailDarkCheck = 0x99;

// The thumbnail of a decoded picture. A picture larger than the square is
// reduced by averaging the texels each thumbnail pixel covers (colours
// weighed by alpha); a smaller one is enlarged, each texel a sharp block.
// The longer side becomes `edge`, the shorter at least 1 pixel.
DecodedImage thumbnailOf(const DecodedImage& picture, int edge);

// The thumbnail of the texture's first level, read from the data file under
// a reader's lock (a half-written edit is never shown). Raises the errors of
// decodeTextureLevel (a damaged record, a kind no decoder knows, a file that
// cannot be read) and FileBusyError.
DecodedImage textureThumbnail(const std::filesystem::path& dataFile, const TextureEntry& texture, int edge);

} // namespace tr
