#pragma once
// Runs the "RLE" and "LZH" coders through the real coder frame on memory
// streams, and makes the small generated sources their tests share.
#include "container/coder_frame.h"
#include "container/stream.h"

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace tr::test {

struct CoderResult {
    std::vector<uint8_t> bytes;
    uint32_t checksum = 0;
};

// Compression runs without the output limit unless `limited` is set, so
// streams that grow (most short vectors) can be inspected too.
inline CoderResult runCompress(int method, const std::vector<uint8_t>& source, bool limited = false)
{
    CoderFrame frame;
    MemoryStream in(source), out;
    CoderResult r;
    frame.RunCoder(out, in, int32_t(source.size()), 0, method, CoderDirection::Compress, false, r.checksum,
                   limited);
    r.bytes = out.bytes();
    return r;
}

inline CoderResult runExpand(int method, const std::vector<uint8_t>& packed, int32_t destLength)
{
    CoderFrame frame;
    MemoryStream in(packed), out;
    CoderResult r;
    frame.RunCoder(out, in, int32_t(packed.size()), destLength, method, CoderDirection::Expand, false, r.checksum);
    r.bytes = out.bytes();
    return r;
}

inline uint32_t byteSum(const std::vector<uint8_t>& bytes)
{
    return std::accumulate(bytes.begin(), bytes.end(), uint32_t(0));
}

// Generated sources: each names the trait of texture or other data it
// stands for.
enum class Sample {
    Flat,         // one value: the longest runs and matches
    Noise,        // uniform random bytes: nothing to find
    FewSymbols,   // random bytes from 16 values: many symbols, short matches
    Texture16,    // 16-bit pixels of a smooth gradient with noise in the low bits
    Texture32,    // 32-bit pixels with an opaque alpha byte and repeating rows
    Paletted8,    // 8-bit indices in blocks, behind a 1024-byte palette
    EscapeBytes,  // dense with 0x94, the RLE escape byte, alone and in runs
    FarRepeats,   // a random block repeated 4000 bytes apart: window-edge matches
};

inline std::vector<uint8_t> makeSample(Sample kind, size_t size, uint32_t seed = 1)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) {
        const uint32_t x = rng();
        switch (kind) {
        case Sample::Flat: v[i] = 0x41; break;
        case Sample::Noise: v[i] = uint8_t(x); break;
        case Sample::FewSymbols: v[i] = uint8_t(0x30 + (x & 15)); break;
        case Sample::Texture16: {
            const size_t px = i / 2;
            const unsigned value = unsigned((px % 64) * 1000 + (px / 64) * 7) ^ (x & 3);
            v[i] = uint8_t(i % 2 ? value >> 8 : value);
            break;
        }
        case Sample::Texture32: {
            const size_t px = (i / 4) % 256; // rows of 256 pixels repeat
            v[i] = i % 4 == 3 ? 0xFF : uint8_t(px * (i % 4 + 1) + ((px / 32) & 1) * 40);
            break;
        }
        case Sample::Paletted8:
            v[i] = i < 1024 ? uint8_t(i / 4 + (i % 4) * 17) : uint8_t(((i - 1024) / 16) % 13 * 19 + (x % 5 == 0));
            break;
        case Sample::EscapeBytes: v[i] = (x % 3 == 0 || (i / 40) % 2) ? 0x94 : uint8_t(x >> 8); break;
        case Sample::FarRepeats: v[i] = i < 4000 ? uint8_t(x) : v[i - 4000]; break;
        }
    }
    return v;
}

} // namespace tr::test
