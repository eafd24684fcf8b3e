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
#include "io/replacing_file.h"
#include "pixels/preview/preview_image.h"
#include "pixels/preview/tga_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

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

// The header fields the reader acts on.
struct Header {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 0;
    unsigned mapFirst = 0;
    unsigned mapLength = 0;
    uint8_t mapEntryBits = 0;
    int width = 0;
    int height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

// Colour map entries as B G R A, the first one being entry mapFirst.
using ColourMap = std::vector<std::array<uint8_t, 4>>;

size_t mapEntryBytes(const Header& h) { return h.mapType == 1 ? h.mapEntryBits / 8 : 0; }
size_t mapStart(const Header& h) { return HeaderSize + size_t(h.idLength); }
size_t pixelStart(const Header& h) { return mapStart(h) + size_t(h.mapLength) * mapEntryBytes(h); }

// Only the colour map's own fields are judged here; whether the pixels are of
// a kind this reader knows is left until the map has been read, so a file
// with faults in both keeps reporting its map.
Header readHeader(const std::vector<uint8_t>& tga)
{
    if (tga.size() < HeaderSize)
        unreadable("the header is cut short");
    const uint8_t* b = tga.data();
    Header h;
    h.idLength = b[IdLengthOffset];
    h.mapType = b[MapTypeOffset];
    h.imageType = b[ImageTypeOffset];
    h.mapFirst = getU16(b + MapFirstOffset);
    h.mapLength = getU16(b + MapLengthOffset);
    h.mapEntryBits = b[MapEntryBitsOffset];
    h.width = getU16(b + WidthOffset);
    h.height = getU16(b + HeightOffset);
    h.depth = b[DepthOffset];
    h.descriptor = b[DescriptorOffset];
    if (h.mapType == 1) {
        if (h.mapEntryBits != 24 && h.mapEntryBits != 32)
            unreadable("colour map entries of " + std::to_string(h.mapEntryBits) + " bits");
    } else if (h.mapType != 0) {
        unreadable("colour map type " + std::to_string(h.mapType));
    }
    return h;
}

// A 24-bit map is opaque; a 32-bit one carries its own alpha.
ColourMap readColourMap(const std::vector<uint8_t>& tga, const Header& h)
{
    if (h.mapType != 1)
        return {};
    if (pixelStart(h) > tga.size())
        unreadable("the colour map is cut short");
    const size_t entryBytes = mapEntryBytes(h);
    ColourMap map(h.mapLength);
    for (unsigned i = 0; i < h.mapLength; ++i) {
        const uint8_t* e = tga.data() + mapStart(h) + i * entryBytes;
        map[i] = {e[0], e[1], e[2], entryBytes == 4 ? e[3] : uint8_t(255)};
    }
    return map;
}

bool isReadableKind(const Header& h)
{
    return (h.imageType == TrueColourImage && (h.depth == 16 || h.depth == 24 || h.depth == 32)) ||
           (h.imageType == ColourMappedImage && h.depth == 8 && h.mapType == 1) ||
           (h.imageType == GreyImage && h.depth == 8);
}

// Visits the stored pixels in the order the descriptor declares (bottom or
// top row first, left or right pixel first) and has convert(stored, out)
// write each one at its place in the top-first, left-first picture.
template <typename Convert>
void placePixels(const uint8_t* src, size_t pixelBytes, const Header& h, uint8_t* bgra, Convert convert)
{
    const int width = h.width;
    const int height = h.height;
    const bool topFirst = h.descriptor & TopFirstBit;
    const bool rightFirst = h.descriptor & RightFirstBit;
    for (int row = 0; row < height; ++row) {
        const int y = topFirst ? row : height - 1 - row;
        for (int col = 0; col < width; ++col, src += pixelBytes) {
            const int x = rightFirst ? width - 1 - col : col;
            convert(src, bgra + (size_t(y) * size_t(width) + size_t(x)) * 4);
        }
    }
}

// The pixel kind is chosen once per picture rather than once per pixel, so
// each conversion below runs in a loop of its own.
DecodedImage readPixels(const std::vector<uint8_t>& tga, const Header& h, const ColourMap& colourMap)
{
    if (!isReadableKind(h))
        unreadable("image type " + std::to_string(h.imageType) + " with " + std::to_string(h.depth) + " bits");
    const size_t pixelBytes = h.depth / 8;
    const size_t count = size_t(h.width) * size_t(h.height);
    const size_t offset = pixelStart(h);
    if (count > (tga.size() - std::min(tga.size(), offset)) / pixelBytes)
        unreadable("the pixel data end before the picture is complete");

    DecodedImage image;
    image.width = h.width;
    image.height = h.height;
    image.bgra.resize(count * 4);
    const uint8_t* src = tga.data() + offset;
    uint8_t* bgra = image.bgra.data();
    switch (h.imageType) {
    case ColourMappedImage: {
        const std::span<const std::array<uint8_t, 4>> map(colourMap);
        const unsigned first = h.mapFirst;
        placePixels(src, pixelBytes, h, bgra, [map, first](const uint8_t* in, uint8_t* out) {
            const unsigned index = *in;
            if (index < first || index - first >= map.size())
                unreadable("a pixel names a colour the map does not hold");
            std::memcpy(out, map[index - first].data(), 4);
        });
        break;
    }
    case GreyImage:
        placePixels(src, pixelBytes, h, bgra, [](const uint8_t* in, uint8_t* out) {
            out[0] = out[1] = out[2] = *in;
            out[3] = 255;
        });
        break;
    default:
        if (h.depth == 16) {
            // The top bit is alpha only when the descriptor announces
            // attribute bits; otherwise it is padding.
            const bool attributeAlpha = (h.descriptor & AlphaBitsMask) != 0;
            placePixels(src, pixelBytes, h, bgra, [attributeAlpha](const uint8_t* in, uint8_t* out) {
                const unsigned v = getU16(in);
                out[0] = expand5(v & 0x1f);
                out[1] = expand5((v >> 5) & 0x1f);
                out[2] = expand5((v >> 10) & 0x1f);
                out[3] = attributeAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
            });
        } else {
            const bool withAlpha = h.depth == 32;
            placePixels(src, pixelBytes, h, bgra, [withAlpha](const uint8_t* in, uint8_t* out) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = withAlpha ? in[3] : 255;
            });
        }
    }
    return image;
}

} // namespace

DecodedImage decodeTga(const std::vector<uint8_t>& tga)
{
    const Header header = readHeader(tga);
    const ColourMap map = readColourMap(tga, header);
    return readPixels(tga, header, map);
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
    refuseToOverwriteSource(target, dataFile);
    requireSavableSize(texture);
    const std::vector<uint8_t> image = BuildColourImage(dataFile, texture);
    replaceWholeFile(target, image.data(), image.size());
}

void saveGreyTga(const DecodedImage& picture, const std::filesystem::path& target)
{
    const std::vector<uint8_t> file = encodeGreyTga(picture);
    replaceWholeFile(target, file.data(), file.size());
}

} // namespace tr
