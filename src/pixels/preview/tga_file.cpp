// TGA files
//
// The editor writes two kinds of Truevision TGA file. The texture file is
// the colour preview image exactly as preview_image.cpp builds it (18-byte
// header, pixels, no footer); saving it is only a matter of writing those
// bytes, built in full before the target is created so a texture that
// cannot be read leaves no half-made file behind.
//
// The alpha file is the picture of the alpha view turned to 256 grey levels:
//
//   0   1  0    no image identification field
//   1   1  1    a colour map follows
//   2   1  1    uncompressed colour-mapped image
//   3   2  0    first colour map entry
//   5   2  256  colour map entries
//   7   1  24   bits per colour map entry (B, G, R)
//   8   4  0    x and y origin
//   12  4       width and height in pixels, low byte first
//   16  1  8    bits per pixel
//   17  1  0    descriptor: bottom row first
//   18  768     colour map, entry i = (i, i, i)
//   786         one grey level per pixel, bottom row of the picture first
//
// The grey level is the usual luminance (299 R + 587 G + 114 B) / 1000 in
// integers. The alpha view shows each texel's alpha in R, G and B alike, so
// the level is the alpha itself; a 16-bit texture's alpha view shows its
// colours, and the file then carries their luminance.
//
// To build that file the picture the view shows is needed, so this file also
// reads the TGA kinds the program writes back into top-first B G R A rows,
// honouring the row origin the header declares, as the view does.
#include "pixels/preview/tga_file.h"

#include "io/error.h"
#include "io/file.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/tga_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tr {

namespace {

using namespace tga;
constexpr int GreyLevels = 256;
constexpr int GreyMapEntrySize = 3;     // B, G, R
constexpr int MaxTgaSide = 0xffff;      // width and height are 16-bit fields

[[noreturn]] void unreadable(const std::string& why) { throw Error("Cannot read the TGA image: " + why); }

// 5-bit channel to 8 bits, spreading the top bits into the low ones so white
// stays 255.
uint8_t expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

} // namespace

DecodedImage decodeTga(const std::vector<uint8_t>& tga)
{
    if (tga.size() < HeaderSize)
        unreadable("the header is cut short");
    const uint8_t* h = tga.data();
    const uint8_t idLength = h[IdLengthOffset];
    const uint8_t mapType = h[MapTypeOffset];
    const uint8_t imageType = h[ImageTypeOffset];
    const unsigned mapFirst = getU16(h + MapFirstOffset);
    const unsigned mapLength = getU16(h + MapLengthOffset);
    const uint8_t mapEntryBits = h[MapEntryBitsOffset];
    const int width = getU16(h + WidthOffset);
    const int height = getU16(h + HeightOffset);
    const uint8_t depth = h[DepthOffset];
    const uint8_t descriptor = h[DescriptorOffset];

    size_t offset = HeaderSize + idLength;
    std::vector<std::array<uint8_t, 4>> map;
    if (mapType == 1) {
        if (mapEntryBits != 24 && mapEntryBits != 32)
            unreadable("colour map entries of " + std::to_string(mapEntryBits) + " bits");
        const size_t entryBytes = mapEntryBits / 8;
        if (offset + size_t(mapLength) * entryBytes > tga.size())
            unreadable("the colour map is cut short");
        map.resize(mapLength);
        for (unsigned i = 0; i < mapLength; ++i) {
            const uint8_t* e = tga.data() + offset + i * entryBytes;
            map[i] = {e[0], e[1], e[2], entryBytes == 4 ? e[3] : uint8_t(255)};
        }
        offset += size_t(mapLength) * entryBytes;
    } else if (mapType != 0) {
        unreadable("colour map type " + std::to_string(mapType));
    }

    const bool supported = (imageType == TrueColourImage && (depth == 16 || depth == 24 || depth == 32)) ||
                           (imageType == ColourMappedImage && depth == 8 && mapType == 1) ||
                           (imageType == GreyImage && depth == 8);
    if (!supported)
        unreadable("image type " + std::to_string(imageType) + " with " + std::to_string(depth) + " bits");

    const size_t pixelBytes = depth / 8;
    const size_t count = size_t(width) * size_t(height);
    if (count > (tga.size() - std::min(tga.size(), offset)) / pixelBytes)
        unreadable("the pixel data end before the picture is complete");

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.bgra.resize(count * 4);
    const bool topFirst = descriptor & TopFirstBit;
    const bool rightFirst = descriptor & RightFirstBit;
    const bool attributeAlpha = (descriptor & AlphaBitsMask) != 0;
    const uint8_t* src = tga.data() + offset;
    for (int row = 0; row < height; ++row) {
        const int y = topFirst ? row : height - 1 - row;
        for (int col = 0; col < width; ++col, src += pixelBytes) {
            const int x = rightFirst ? width - 1 - col : col;
            uint8_t* out = &image.bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            switch (imageType) {
            case ColourMappedImage: {
                const unsigned index = *src;
                if (index < mapFirst || index - mapFirst >= map.size())
                    unreadable("a pixel names a colour the map does not hold");
                std::memcpy(out, map[index - mapFirst].data(), 4);
                break;
            }
            case GreyImage:
                out[0] = out[1] = out[2] = *src;
                out[3] = 255;
                break;
            default:
                if (depth == 16) {
                    const unsigned v = getU16(src);
                    out[0] = expand5(v & 0x1f);
                    out[1] = expand5((v >> 5) & 0x1f);
                    out[2] = expand5((v >> 10) & 0x1f);
                    out[3] = attributeAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
                } else {
                    out[0] = src[0];
                    out[1] = src[1];
                    out[2] = src[2];
                    out[3] = depth == 32 ? src[3] : 255;
                }
            }
        }
    }
    return image;
}

uint8_t greyLevel(uint8_t r, uint8_t g, uint8_t b)
{
    const unsigned level = (299u * r + 587u * g + 114u * b) / 1000u;
    return uint8_t(std::min(level, 255u));
}

std::vector<uint8_t> encodeGreyTga(const DecodedImage& picture)
{
    if (picture.width < 0 || picture.height < 0 || picture.width > MaxTgaSide || picture.height > MaxTgaSide)
        throw Error("A picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                    " pixels cannot be written as TGA");
    const size_t w = size_t(picture.width);
    const size_t h = size_t(picture.height);
    if (picture.bgra.size() < w * h * 4)
        throw Error("The picture holds fewer pixels than its size announces");

    std::vector<uint8_t> file(GreyTgaPixelOffset + w * h, 0);
    file[MapTypeOffset] = 1;
    file[ImageTypeOffset] = ColourMappedImage;
    putU16(&file[MapLengthOffset], GreyLevels);
    file[MapEntryBitsOffset] = GreyMapEntrySize * 8;
    putU16(&file[WidthOffset], uint16_t(w));
    putU16(&file[HeightOffset], uint16_t(h));
    file[DepthOffset] = 8; // one grey level per pixel
    for (int i = 0; i < GreyLevels; ++i)
        std::memset(&file[HeaderSize + size_t(i) * GreyMapEntrySize], i, GreyMapEntrySize);
    uint8_t* out = file.data() + GreyTgaPixelOffset;
    for (size_t row = h; row-- > 0;) {
        const uint8_t* px = picture.bgra.data() + row * w * 4;
        for (size_t x = 0; x < w; ++x, px += 4)
            *out++ = greyLevel(px[2], px[1], px[0]);
    }
    return file;
}

void SaveTGA(const std::filesystem::path& dataFile, const TextureEntry& texture, const std::filesystem::path& target)
{
    const std::vector<uint8_t> image = BuildColourImage(dataFile, texture);
    writeWholeFile(target, image);
}

void SaveGreyTGA(const DecodedImage& picture, const std::filesystem::path& target)
{
    const std::vector<uint8_t> file = encodeGreyTga(picture);
    writeWholeFile(target, file);
}

} // namespace tr
