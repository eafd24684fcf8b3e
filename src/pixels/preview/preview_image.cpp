// Preview images
//
// The editor shows a texture by building an uncompressed TGA file in memory
// and handing it to its image view; "Save Texture" writes the same bytes to
// disk. TGA is used because a texture's stored pixels already are TGA pixels
// (32-bit textures keep B G R A, 16-bit ones keep the 5-5-5 words), so most
// kinds pass through unchanged and only the palette needs a lookup.
//
// Both images open with an 18-byte header:
//
//   0   1  0   no image identification field
//   1   1  0   no colour map
//   2   1  2   uncompressed true colour
//   3   5  0   colour map fields (first entry, length, entry size)
//   8   4  0   x and y origin
//   12  2  width in pixels, low byte first
//   14  2  height in pixels, low byte first
//   16  1  bits per pixel: 32, or 16 for a 16-bit texture
//   17  1  descriptor: 0x28 (8 alpha bits, top row first), or 0 for a
//          16-bit texture (no alpha bits, bottom row first)
//
// and the pixels follow, with no footer. The 16-bit image is declared with a
// bottom-left origin although its rows are stored top first; the editor has
// always shown 16-bit textures that way, and saved files are kept byte for
// byte alike.
//
// Every kind beyond the three classic ones (palettes of 16 colours, DXT
// blocks, the other 16-bit layouts, mip levels) is decoded into B G R A by
// its decoder and carried in the same 32-bit image, top row first, so a
// user sees the same file whatever the kind, and the classic kinds keep the
// bytes they have always had.
//
// A classic 8-bit texture whose raster format says its palette is 888 is
// shown opaque, as the game draws it: the entries' fourth bytes are padding.
// Every other classic texture keeps its bytes as described above.
//
// The pixel count of a classic image comes from the size word S in the file, not from
// width x height: the image carries what the record holds, and a reader of
// the image sees any disagreement. The alpha image repeats each texel's
// alpha in all four channels, so it reads as a grey picture; a 16-bit
// texture has no alpha worth showing and its alpha image is its colour image.
#include "pixels/preview/preview_image.h"

#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"
#include "pixels/preview/tga_file.h"
#include "pixels/preview/tga_layout.h"
#include "pixels/preview/texture_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tr {

namespace {

constexpr uint8_t TopFirstWithAlpha = tga::TopFirstBit | 8; // 8 alpha bits, first row at the top
constexpr uint8_t BottomFirstNoAlpha = 0x00;

// The stored bytes of one texture: palette (8 bits only) and pixel data.
struct StoredTexture {
    std::array<uint8_t, PaletteSize> palette{};
    bool opaquePalette = false; // the raster format says 888: the fourth bytes are padding
    // Read straight from the file into storage nobody fills first: for a
    // large texture the zero fill of a vector costs as much as the read.
    std::unique_ptr<uint8_t[]> pixels;
    size_t size = 0;
};

StoredTexture readStoredTexture(const std::filesystem::path& dataFile, const TextureEntry& texture)
{
    File file(dataFile, File::Mode::Read);
    file.seek(*texture.imagePos);
    StoredTexture stored;
    if (texture.paletted.value_or(false)) {
        file.read(stored.palette.data(), stored.palette.size());
        const uint32_t format = rasterFormatOf(file, texture);
        stored.opaquePalette = (format & RasterFormat::PixelFormatMask) == RasterFormat::Format888;
        file.seek(*texture.imagePos + PaletteSize);
    }
    const uint32_t size = file.readU32();
    // The size word is checked against the bytes that are there before any
    // buffer is sized by it.
    if (int64_t(size) > file.size() - file.position())
        throwReadError();
    stored.pixels.reset(new uint8_t[size]);
    stored.size = size;
    file.read(stored.pixels.get(), size);
    return stored;
}

// The header alone, with room reserved for the pixels that follow, so they
// are written once rather than over a zero fill.
std::vector<uint8_t> headerFor(const TextureEntry& texture, uint8_t bitsPerPixel, uint8_t descriptor,
                               size_t pixelBytes)
{
    std::vector<uint8_t> image(PreviewHeaderSize, 0);
    image.reserve(PreviewHeaderSize + pixelBytes);
    image[tga::ImageTypeOffset] = tga::TrueColourImage;
    putU16(&image[tga::WidthOffset], uint16_t(texture.width));
    putU16(&image[tga::HeightOffset], uint16_t(texture.height));
    image[tga::DepthOffset] = bitsPerPixel;
    image[tga::DescriptorOffset] = descriptor;
    return image;
}

// Appends count output pixels of four bytes, made by convert(first, out, n)
// for pixels first .. first + n - 1, through a small buffer that stays in the
// first-level cache.
template <typename Convert>
void appendPixels(std::vector<uint8_t>& image, size_t count, Convert convert)
{
    constexpr size_t Chunk = 4096; // pixels per pass
    uint8_t buffer[4 * Chunk];
    for (size_t done = 0; done < count; done += Chunk) {
        const size_t n = std::min(Chunk, count - done);
        convert(done, buffer, n);
        image.insert(image.end(), buffer, buffer + 4 * n);
    }
}

bool isPaletted(const TextureEntry& texture) { return texture.paletted.value_or(false); }
bool is32Bit(const TextureEntry& texture) { return texture.bits.value_or(0) == 32; }

// For a 16-bit texture both images are the stored pixels behind a 16-bit header.
std::vector<uint8_t> passThrough16(const TextureEntry& texture, const StoredTexture& stored)
{
    std::vector<uint8_t> image = headerFor(texture, 16, BottomFirstNoAlpha, stored.size);
    image.insert(image.end(), stored.pixels.get(), stored.pixels.get() + stored.size);
    return image;
}

} // namespace

std::vector<uint8_t> decodedTga(const DecodedImage& picture)
{
    std::vector<uint8_t> image(PreviewHeaderSize, 0);
    image.reserve(PreviewHeaderSize + picture.bgra.size());
    image[tga::ImageTypeOffset] = tga::TrueColourImage;
    putU16(&image[tga::WidthOffset], uint16_t(picture.width));
    putU16(&image[tga::HeightOffset], uint16_t(picture.height));
    image[tga::DepthOffset] = 32;
    image[tga::DescriptorOffset] = TopFirstWithAlpha;
    image.insert(image.end(), picture.bgra.begin(), picture.bgra.end());
    return image;
}

std::vector<uint8_t> BuildColourImage(const std::filesystem::path& dataFile, const TextureEntry& texture, int level)
{
    if (!texture.recognised() || level != 0)
        return decodedTga(decodeTextureLevel(dataFile, texture, level));
    const StoredTexture stored = readStoredTexture(dataFile, texture);
    const size_t count = stored.size;
    if (isPaletted(texture)) {
        // Each palette entry R G B A becomes the TGA pixel B G R A once, so
        // the per-pixel work is one four-byte copy.
        std::array<std::array<uint8_t, 4>, PaletteEntries> bgra;
        for (int i = 0; i < PaletteEntries; ++i) {
            const uint8_t* e = &stored.palette[size_t(i) * PaletteEntrySize];
            bgra[size_t(i)] = {e[2], e[1], e[0], stored.opaquePalette ? uint8_t(255) : e[3]};
        }
        std::vector<uint8_t> image = headerFor(texture, 32, TopFirstWithAlpha, 4 * count);
        appendPixels(image, count, [&](size_t first, uint8_t* out, size_t n) {
            const uint8_t* in = stored.pixels.get() + first;
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + 4 * i, bgra[in[i]].data(), 4);
        });
        return image;
    }
    if (is32Bit(texture)) {
        std::vector<uint8_t> image = headerFor(texture, 32, TopFirstWithAlpha, count);
        image.insert(image.end(), stored.pixels.get(), stored.pixels.get() + count);
        return image;
    }
    return passThrough16(texture, stored);
}

std::vector<uint8_t> BuildAlphaImage(const std::filesystem::path& dataFile, const TextureEntry& texture, int level)
{
    if (!texture.recognised() || level != 0) {
        DecodedImage picture = decodeTextureLevel(dataFile, texture, level);
        for (size_t i = 0; i < picture.bgra.size(); i += 4)
            std::memset(&picture.bgra[i], picture.bgra[i + 3], 3);
        return decodedTga(picture);
    }
    const StoredTexture stored = readStoredTexture(dataFile, texture);
    const size_t count = stored.size;
    if (isPaletted(texture)) {
        std::array<uint32_t, PaletteEntries> grey;
        for (int i = 0; i < PaletteEntries; ++i)
            grey[size_t(i)] = 0x01010101u * (stored.opaquePalette ? 255u : stored.palette[size_t(i) * PaletteEntrySize + 3]);
        std::vector<uint8_t> image = headerFor(texture, 32, TopFirstWithAlpha, 4 * count);
        appendPixels(image, count, [&](size_t first, uint8_t* out, size_t n) {
            const uint8_t* in = stored.pixels.get() + first;
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + 4 * i, &grey[in[i]], 4);
        });
        return image;
    }
    if (is32Bit(texture)) {
        const size_t texels = count / 4; // a cut-off last texel has no alpha byte
        std::vector<uint8_t> image = headerFor(texture, 32, TopFirstWithAlpha, 4 * texels);
        appendPixels(image, texels, [&](size_t first, uint8_t* out, size_t n) {
            const uint8_t* in = stored.pixels.get() + 4 * first;
            for (size_t i = 0; i < n; ++i)
                std::memset(out + 4 * i, in[4 * i + 3], 4);
        });
        return image;
    }
    return passThrough16(texture, stored);
}

std::vector<uint8_t> buildAlphaGreyImage(const std::filesystem::path& dataFile, const TextureEntry& texture)
{
    return encodeGreyTga(decodeTga(BuildAlphaImage(dataFile, texture)));
}

void requireSavableSize(const TextureEntry& texture)
{
    if (!texture.problem.empty())
        throw Error("Texture " + escapedCell(texture.name) + " is damaged: " + texture.problem);
    if (!texture.recognised()) {
        if (!texture.shown())
            throw Error("Texture " + escapedCell(texture.name) + " has a kind this editor cannot show");
        return; // its level is checked against its dimensions as it is decoded
    }
    const int64_t pixels = int64_t(texture.width) * texture.height;
    const int64_t needed = pixels * *texture.bits / 8;
    const int64_t stored = texture.size.value_or(0);
    if (pixels == 0 || stored != needed)
        throw Error("Texture " + escapedCell(texture.name) + " cannot be saved: it is " + std::to_string(texture.width) + "x" +
                    std::to_string(texture.height) + " pixels at " + std::to_string(*texture.bits) +
                    " bits, which take " + std::to_string(needed) + " bytes, but it stores " +
                    std::to_string(stored) + " bytes of pixels");
}

} // namespace tr
