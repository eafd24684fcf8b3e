#pragma once
// Field offsets of the 18-byte Truevision TGA header, shared by the
// preview builder, the TGA writer and its reader. Multi-byte fields are
// little-endian.
namespace tr::tga {

constexpr int HeaderSize = 18;
constexpr int IdLengthOffset = 0;       // u8: bytes of image identification after the header
constexpr int MapTypeOffset = 1;        // u8: 1 when a colour map follows
constexpr int ImageTypeOffset = 2;      // u8: 1 colour-mapped, 2 true colour, 3 grey
constexpr int MapFirstOffset = 3;       // u16: index of the first colour map entry
constexpr int MapLengthOffset = 5;      // u16: number of colour map entries
constexpr int MapEntryBitsOffset = 7;   // u8: bits per colour map entry
constexpr int WidthOffset = 12;         // u16: pixels
constexpr int HeightOffset = 14;        // u16: pixels
constexpr int DepthOffset = 16;         // u8: bits per pixel
constexpr int DescriptorOffset = 17;    // u8: attribute bits and row order

constexpr unsigned char ColourMappedImage = 1;
constexpr unsigned char TrueColourImage = 2;
constexpr unsigned char GreyImage = 3;

constexpr unsigned char TopFirstBit = 0x20;   // descriptor: first row at the top
constexpr unsigned char RightFirstBit = 0x10; // descriptor: first pixel at the right
constexpr unsigned char AlphaBitsMask = 0x0f; // descriptor: attribute (alpha) bits per pixel

} // namespace tr::tga
