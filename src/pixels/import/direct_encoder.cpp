// Direct-colour levels: every pixel stored by itself, no palette, no blocks.
//
// The 16-bit layouts are little-endian words of bit fields:
//   Argb1555  A 15, R 14-10, G 9-5, B 4-0
//   Rgb565    R 15-11, G 10-5, B 4-0 (green gets the spare bit: the eye
//             tells green's shades apart best)
//   Argb4444  A 15-12, R 11-8, G 7-4, B 3-0
//   Rgb555    R 14-10, G 9-5, B 4-0, bit 15 unused and written 1 (opaque)
// The byte layouts: Lum8 one grey byte, Bgra8888 B, G, R, A, Bgr888 B, G, R
// and an unused byte written 0xff (only B, G, R when the depth byte says 24).
//
// A field of n bits holds q, read back as the level q * 255 / (2^n - 1)
// rounded; the other common reading, bit replication ((q << 3) | (q >> 2)
// for five bits), differs from it by at most 1. Rounding each pixel to its
// nearest level turns a smooth gradient into flat bands with visible steps.
// Floyd-Steinberg error diffusion instead passes each pixel's rounding error
// (wanted minus stored, per channel) on to its neighbours not yet visited,
// 7/16 right, 3/16 below left, 5/16 below, 1/16 below right, so the local
// mean of the stored levels follows the picture and the steps dissolve into
// fine noise: a little more squared error than rounding, far less seen.
// Alpha is diffused like the colours where the layout keeps four bits
// (4444). The one alpha bit of 1555 is not: a texture with one bit of alpha
// is drawn with alpha testing, its pixels there or not, and a dithered bit
// would turn every soft edge into a speckled fringe. The bit is the alpha
// cut at one half (128 and above is opaque), as DXT1's transparent index
// is. A channel stored with all 8 bits has nothing to diffuse.
//
// The grey of Lum8 is the luma (299 R + 587 G + 114 B) / 1000 of ITU-R
// BT.601, rounded; its 8 bits keep it whole.
#include "pixels/import/level_encoders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace tr {

namespace {

constexpr float Right = 7.0f / 16, BelowLeft = 3.0f / 16, Below = 5.0f / 16, BelowRight = 1.0f / 16;
constexpr int Channels = 4;           // R, G, B, A of the working picture
constexpr uint8_t Opaque = 0xff;      // the value of an unused alpha byte
constexpr int AlphaChannel = 3;
constexpr int HalfAlpha = 128;        // the least alpha a single alpha bit keeps as opaque
constexpr uint16_t UnusedTopBit = 0x8000; // Rgb555's bit 15, written 1
constexpr int LumaRed = 299, LumaGreen = 587, LumaBlue = 114, LumaScale = 1000; // BT.601, in thousandths

// Where one channel lives in a 16-bit word: `bits` wide from bit `shift`;
// 0 bits for a channel the layout drops.
struct Field {
    int bits = 0;
    int shift = 0;
};

// The R, G, B, A fields of a 16-bit layout, and the bits always set.
struct WordLayout {
    std::array<Field, Channels> fields;
    uint16_t fixedBits = 0;
};

WordLayout wordLayoutOf(RasterLayout layout)
{
    switch (layout) {
    case RasterLayout::Argb1555: return {{{{5, 10}, {5, 5}, {5, 0}, {1, 15}}}, 0};
    case RasterLayout::Rgb565:   return {{{{5, 11}, {6, 5}, {5, 0}, {0, 0}}}, 0};
    case RasterLayout::Argb4444: return {{{{4, 8}, {4, 4}, {4, 0}, {4, 12}}}, 0};
    case RasterLayout::Rgb555:   return {{{{5, 10}, {5, 5}, {5, 0}, {0, 0}}}, UnusedTopBit};
    default: break;
    }
    throw std::invalid_argument("not a 16-bit layout");
}

// The value a field of `bits` bits holding q reads back as.
float levelValue(int q, int bits)
{
    return float(std::lround(q * 255.0 / double((1 << bits) - 1)));
}

// Error rows of the current and next pixel row, one spare pixel at each
// side so the edges need no tests (what falls off the picture is dropped).
class ErrorRows {
public:
    explicit ErrorRows(int width) : current_(size_t(width + 2) * Channels), next_(current_.size()) {}
    const float* at(int x) const { return current_.data() + size_t(x + 1) * Channels; }
    void spread(int x, int c, float error)
    {
        current_[size_t(x + 2) * Channels + size_t(c)] += error * Right;
        next_[size_t(x) * Channels + size_t(c)] += error * BelowLeft;
        next_[size_t(x + 1) * Channels + size_t(c)] += error * Below;
        next_[size_t(x + 2) * Channels + size_t(c)] += error * BelowRight;
    }
    void nextRow()
    {
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), 0.0f);
    }

private:
    std::vector<float> current_, next_;
};

std::vector<uint8_t> encodeWords(const RgbaImage& level, RasterLayout layout)
{
    const WordLayout word = wordLayoutOf(layout);
    std::vector<uint8_t> out(level.pixelCount() * 2);
    ErrorRows errors(level.width);
    uint8_t* o = out.data();
    for (int y = 0; y < level.height; ++y) {
        const uint8_t* p = level.pixel(0, y);
        for (int x = 0; x < level.width; ++x, p += Channels, o += 2) {
            uint16_t value = word.fixedBits;
            for (int c = 0; c < Channels; ++c) {
                const Field& f = word.fields[size_t(c)];
                if (f.bits == 0)
                    continue;
                if (c == AlphaChannel && f.bits == 1) {
                    value = uint16_t(value | ((p[c] >= HalfAlpha ? 1 : 0) << f.shift));
                    continue;
                }
                const float want = std::clamp(p[c] + errors.at(x)[c], 0.0f, 255.0f);
                const int top = (1 << f.bits) - 1;
                const int q = std::clamp(int(std::lround(want * float(top) / 255.0f)), 0, top);
                errors.spread(x, c, want - levelValue(q, f.bits));
                value = uint16_t(value | (q << f.shift));
            }
            o[0] = uint8_t(value);
            o[1] = uint8_t(value >> 8);
        }
        errors.nextRow();
    }
    return out;
}

} // namespace

std::vector<uint8_t> encodeDirectLevel(const RgbaImage& level, RasterLayout layout, int depth)
{
    switch (layout) {
    case RasterLayout::Argb1555:
    case RasterLayout::Rgb565:
    case RasterLayout::Argb4444:
    case RasterLayout::Rgb555:
        return encodeWords(level, layout);
    case RasterLayout::Lum8: {
        std::vector<uint8_t> out(level.pixelCount());
        const uint8_t* p = level.rgba.data();
        for (uint8_t& o : out) {
            o = uint8_t((LumaRed * p[0] + LumaGreen * p[1] + LumaBlue * p[2] + LumaScale / 2) / LumaScale);
            p += Channels;
        }
        return out;
    }
    case RasterLayout::Bgra8888:
    case RasterLayout::Bgr888: {
        const bool alpha = layout == RasterLayout::Bgra8888;
        const size_t step = !alpha && depth == 24 ? 3 : 4;
        std::vector<uint8_t> out(level.pixelCount() * step);
        const uint8_t* p = level.rgba.data();
        for (uint8_t* o = out.data(); o != out.data() + out.size(); o += step, p += Channels) {
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
            if (step == 4)
                o[3] = alpha ? p[3] : Opaque;
        }
        return out;
    }
    default:
        break;
    }
    throw std::invalid_argument("not a direct-colour layout");
}

} // namespace tr
