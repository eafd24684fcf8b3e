#pragma once
// The encoders that turn pictures into a texture's new pixels: the classic
// block encoders below (prepared pictures into the bytes from a classic
// texture's ImagePos to the end of its pixels), and the one encoding step
// every import goes through, which takes a description of the texture to be
// made and gives its palette and the bytes of each level. Nothing here opens
// a file: what was stored comes in as bytes.
#include "formats/raster_layout.h"
#include "pixels/import/prepared_picture.h"
#include "pixels/import/rgba_image.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tr {

// Palette (256 x R, G, B, A with A = 255), size word W*H, W*H indices.
std::vector<uint8_t> EncodePaletted(const PreparedPicture& colour256, int width, int height);

// Size word W*H*4, then B, G, R, 255 per pixel.
std::vector<uint8_t> EncodeTrueColour(const PreparedPicture& trueColour, int width, int height);

// One palette for pairs of colour (from the 16-colour picture) and alpha
// (the grey picture's level), found by a linear search; when 255 entries are
// taken every further new pair replaces entry 255. Palette, size word W*H,
// W*H indices.
std::vector<uint8_t> MergeColourAndAlpha(const PreparedPicture& colour16, const PreparedPicture& grey, int width,
                                         int height);

// Writes into the stored block of a 32-bit texture (size word and W*H
// pixels of B, G, R, A, as read from the file): the size word W*H*4 and the
// fourth byte of every pixel; the colour bytes stay as they are.
void ReplaceAlpha(const PreparedPicture& grey, int width, int height, std::span<uint8_t> storedBlock);

// The texture an import makes: what the encoding step is asked for. Today's
// imports ask for the stored texture's own description; nothing here
// depends on that, so a target of another size, layout or level count
// encodes the same way.
struct TextureTarget {
    RasterLayout layout = RasterLayout::Bgra8888;
    int width = 0;
    int height = 0;
    int levelCount = 1;      // level k is levelSide(width, k) x levelSide(height, k)
    int depth = 32;          // bits per stored pixel; a Palette4 stored with a byte per index says 8
    int paletteEntries = 0;  // entries of R, G, B, A before the levels; 0 without a palette. The
                             // encoders make paletteEntriesOf(layout); an import checks the two agree
    bool oneBitAlpha = false; // DXT1 keeps a transparent colour
    bool keepsAlpha = true;   // false: every pixel is made opaque, as the game shows it
};

// A texture's new pixels: its palette (paletteEntries x R, G, B, A; empty
// without one) and each level's pixel bytes, without their size words.
struct EncodedPixels {
    std::vector<uint8_t> palette;
    std::vector<std::vector<uint8_t>> levels;
};

// Every level of the target encoded from its picture (levels[k] must be of
// level k's size: makeLevelPictures). The bytes are those of the layout's
// encoder; the caller checks them against what it will replace.
EncodedPixels encodeTexture(const TextureTarget& target, std::vector<RgbaImage> levels);

// The classic kinds (Palette8 or Bgra8888, one level, 256 palette entries
// for the former) from prepared pictures, with the classic encoders above:
// colour alone (EncodePaletted, EncodeTrueColour); colour and alpha into a
// palette (MergeColourAndAlpha); alpha alone into the stored 32-bit pixels
// of level 0, given as storedLevel0 (ReplaceAlpha). Throws
// std::invalid_argument for another target or a picture missing.
EncodedPixels encodeClassicTexture(const TextureTarget& target, const PreparedPicture* colour,
                                   const PreparedPicture* alpha, std::span<const uint8_t> storedLevel0);

} // namespace tr
