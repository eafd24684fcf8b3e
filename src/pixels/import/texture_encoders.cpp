// Stored pixel blocks, from a texture's ImagePos on:
//
//   8-bit paletted:  palette, 256 entries of R, G, B, A (1024 bytes)
//                    size word (u32 LE) = W * H
//                    W * H index bytes, top row first
//   32-bit:          size word (u32 LE) = W * H * 4
//                    W * H pixels of B, G, R, A, top row first
//
// A prepared picture holds its colour map as B, G, R (the order of a TGA
// colour map), so the palette entries are written with R and B swapped. The
// import writes opaque textures (alpha 255) except where an alpha picture
// gives the levels.
//
// MergeColourAndAlpha searches the entries taken so far linearly for each
// pixel. Its rule for a 257th distinct pair (overwrite entry 255, so earlier
// pixels that point there change colour) is kept as it is because stored
// textures made by this editor depend on it; with 16 colours and 16 alpha
// levels at most 256 pairs exist and the rule never applies.
//
// encodeTexture gives every other layout its encoder's bytes. A target
// whose alpha does not show is made opaque first, so the encoders never
// spend precision on an alpha nobody sees.
#include "pixels/import/texture_encoders.h"

#include "io/error.h"
#include "io/file.h"
#include "pixels/import/level_encoders.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace tr {

namespace {

constexpr size_t PaletteEntries = 256;
constexpr size_t PaletteBytes = PaletteEntries * 4; // R, G, B, A per entry
constexpr size_t SizeWordBytes = 4;
constexpr uint8_t Opaque = 255;
constexpr size_t LastEntry = 255; // the entry that new pairs overwrite once the others are taken

size_t pixelCount(int width, int height) { return size_t(width) * size_t(height); }

void expectPicture(const PreparedPicture& p, PictureForm form, int width, int height)
{
    const size_t bytes = pixelCount(width, height) * (form == PictureForm::TrueColour ? 3 : 1);
    if (p.form != form || p.width != width || p.height != height || p.pixels.size() != bytes)
        throw Error("The prepared picture does not match the texture's size or kind");
}

} // namespace

std::vector<uint8_t> EncodePaletted(const PreparedPicture& colour256, int width, int height)
{
    expectPicture(colour256, PictureForm::Colour256, width, height);
    const size_t n = pixelCount(width, height);
    std::vector<uint8_t> out(PaletteBytes + SizeWordBytes + n);
    const uint8_t* map = colour256.colourMap.data();
    for (size_t k = 0; k < PaletteEntries; ++k) {
        out[4 * k] = map[3 * k + 2];
        out[4 * k + 1] = map[3 * k + 1];
        out[4 * k + 2] = map[3 * k];
        out[4 * k + 3] = Opaque;
    }
    putU32(out.data() + PaletteBytes, uint32_t(n));
    std::memcpy(out.data() + PaletteBytes + SizeWordBytes, colour256.pixels.data(), n);
    return out;
}

std::vector<uint8_t> EncodeTrueColour(const PreparedPicture& trueColour, int width, int height)
{
    expectPicture(trueColour, PictureForm::TrueColour, width, height);
    const size_t n = pixelCount(width, height);
    std::vector<uint8_t> out(SizeWordBytes + 4 * n);
    putU32(out.data(), uint32_t(4 * n));
    const uint8_t* p = trueColour.pixels.data();
    uint8_t* q = out.data() + SizeWordBytes;
    for (size_t i = 0; i < n; ++i, p += 3, q += 4) {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = Opaque;
    }
    return out;
}

std::vector<uint8_t> MergeColourAndAlpha(const PreparedPicture& colour16, const PreparedPicture& grey, int width,
                                         int height)
{
    expectPicture(colour16, PictureForm::Colour256, width, height);
    expectPicture(grey, PictureForm::Grey256, width, height);
    const size_t n = pixelCount(width, height);
    std::vector<uint8_t> out(PaletteBytes + SizeWordBytes + n, 0);
    uint8_t* palette = out.data();
    uint8_t* indices = out.data() + PaletteBytes + SizeWordBytes;
    const uint8_t* c = colour16.colourMap.data();
    const uint8_t* g = grey.colourMap.data();
    size_t count = 0;
    for (size_t p = 0; p < n; ++p) {
        const size_t ci = colour16.pixels[p];
        const size_t ai = grey.pixels[p];
        const std::array<uint8_t, 4> wanted = {c[3 * ci + 2], c[3 * ci + 1], c[3 * ci], g[3 * ai]};
        size_t found = count;
        for (size_t k = 0; k < count; ++k) {
            if (std::memcmp(palette + 4 * k, wanted.data(), 4) == 0) {
                found = k;
                break;
            }
        }
        if (found == count) {
            std::memcpy(palette + 4 * count, wanted.data(), 4);
            if (count < LastEntry)
                ++count;
        }
        indices[p] = uint8_t(found);
    }
    putU32(out.data() + PaletteBytes, uint32_t(n));
    return out;
}

void ReplaceAlpha(const PreparedPicture& grey, int width, int height, std::span<uint8_t> storedBlock)
{
    expectPicture(grey, PictureForm::Grey256, width, height);
    const size_t n = pixelCount(width, height);
    if (storedBlock.size() != SizeWordBytes + 4 * n)
        throw Error("The stored pixel block does not match the texture's size");
    putU32(storedBlock.data(), uint32_t(4 * n));
    uint8_t* q = storedBlock.data() + SizeWordBytes;
    for (size_t p = 0; p < n; ++p, q += 4)
        q[3] = grey.pixels[p];
}

EncodedPixels encodeTexture(const TextureTarget& target, std::vector<RgbaImage> levels)
{
    if (int(levels.size()) != target.levelCount)
        throw std::invalid_argument("encodeTexture: a picture for every level is needed");
    if (!target.keepsAlpha)
        for (RgbaImage& level : levels)
            for (size_t i = 0; i < level.pixelCount(); ++i)
                level.rgba[4 * i + 3] = Opaque;
    EncodedPixels out;
    if (isDxt(target.layout)) {
        for (const RgbaImage& level : levels)
            out.levels.push_back(encodeDxtLevel(level, target.layout, target.oneBitAlpha));
    } else if (isPalette(target.layout)) {
        PalettedLevels paletted = encodePalettedLevels(levels, target.layout, target.depth, target.keepsAlpha);
        out.palette = std::move(paletted.palette);
        out.levels = std::move(paletted.levels);
    } else {
        for (const RgbaImage& level : levels)
            out.levels.push_back(encodeDirectLevel(level, target.layout, target.depth));
    }
    return out;
}

EncodedPixels encodeClassicTexture(const TextureTarget& target, const PreparedPicture* colour,
                                   const PreparedPicture* alpha, std::span<const uint8_t> storedLevel0)
{
    const int w = target.width, h = target.height;
    const bool paletted = target.layout == RasterLayout::Palette8;
    if ((!paletted && target.layout != RasterLayout::Bgra8888) || target.levelCount != 1
        || target.paletteEntries != (paletted ? int(PaletteEntries) : 0))
        throw std::invalid_argument("encodeClassicTexture: not a classic target");
    std::vector<uint8_t> block;
    if (paletted && colour)
        block = alpha ? MergeColourAndAlpha(*colour, *alpha, w, h) : EncodePaletted(*colour, w, h);
    else if (!paletted && alpha) {
        block.resize(SizeWordBytes + storedLevel0.size());
        std::copy(storedLevel0.begin(), storedLevel0.end(), block.begin() + SizeWordBytes);
        ReplaceAlpha(*alpha, w, h, block);
    } else if (!paletted && colour)
        block = EncodeTrueColour(*colour, w, h);
    else
        throw std::invalid_argument("encodeClassicTexture: the picture it needs is missing");
    // The block's size word is the stored one (W x H x depth / 8 either way),
    // so only the palette and the pixels are new.
    const size_t paletteBytes = paletted ? PaletteBytes : 0;
    EncodedPixels out;
    out.palette.assign(block.begin(), block.begin() + ptrdiff_t(paletteBytes));
    out.levels.emplace_back(block.begin() + ptrdiff_t(paletteBytes + SizeWordBytes), block.end());
    return out;
}

} // namespace tr
