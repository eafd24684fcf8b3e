// Throughput of the "RLE", "LZH" and "LH5" coders, both directions, on
// generated texture records of the three kinds the games store (8-bit
// paletted, 16-bit, 32-bit), each smooth ("flat": large areas of one colour,
// gradients) and noisy (dithered or photographic low bits). Every coder runs
// through the real coder frame over memory streams, as the container runs
// it, with the output limit lifted so a stream that grows is still timed.
//
// Usage: bench-coders-rle-lzh [MEGABYTES-PER-SAMPLE] [REPEATS]
// Prints MB/s of source bytes per direction (best of REPEATS) and the size
// of the compressed stream in percent of the source, then the ratio of LZH
// to LH5 expansion speed over all samples.
#include "container/coder_frame.h"
#include "container/stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kTextureHeaderBytes = 112;  // the record header before palette and pixels
constexpr int kPaletteBytes = 1024;       // 256 RGBA entries of an 8-bit texture
constexpr int kSizeWordBytes = 4;        // the pixel data's size in front of the pixels
constexpr int kSide = 256;                // texels per row and column of one record
constexpr int kNameOffset = 8;            // texture name field in the header
constexpr int kTypeWordOffset = 108;      // the word that tells the pixel kind

// One texture record: header, palette for 8-bit, size word, pixels; records
// are repeated (each with fresh noise) until `size` bytes are filled.
Bytes makeRecords(int bits, bool noisy, size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + kSide * kSide * 4 + 2048);
    while (out.size() < size) {
        Bytes header(kTextureHeaderBytes, 0);
        const char name[] = "bench_texture";
        std::copy(name, name + sizeof name - 1, header.begin() + kNameOffset);
        header[kTypeWordOffset] = uint8_t(bits);
        out.insert(out.end(), header.begin(), header.end());
        if (bits == 8)
            for (int i = 0; i < kPaletteBytes; ++i)
                out.push_back(i % 4 == 3 ? 0xFF : uint8_t((i / 4) * (i % 4 + 1)));
        const uint32_t pixelBytes = uint32_t(kSide * kSide * bits / 8);
        for (int i = 0; i < kSizeWordBytes; ++i)
            out.push_back(uint8_t(pixelBytes >> (8 * i)));
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Flat: blocks of one colour with a soft gradient; noisy: the
                // same picture with random low bits in every channel.
                const bool inBlock = ((x / 32) + (y / 32)) % 3 == 0;
                unsigned r = inBlock ? 200 : unsigned(x), g = inBlock ? 40 : unsigned(y), b = inBlock ? 90 : unsigned(x + y) / 2;
                if (noisy) {
                    const uint32_t n = rng();
                    r = (r & ~7u) | (n & 7);
                    g = (g & ~7u) | (n >> 3 & 7);
                    b = (b & ~7u) | (n >> 6 & 7);
                }
                switch (bits) {
                case 8: // dithered indices: neighbours differ in the low bits
                    out.push_back(uint8_t(inBlock ? 7 : x / 8 + y / 32) ^ uint8_t(noisy ? rng() & 3 : 0));
                    break;
                case 16: {
                    const unsigned v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
                    out.push_back(uint8_t(v));
                    out.push_back(uint8_t(v >> 8));
                    break;
                }
                default:
                    out.push_back(uint8_t(b));
                    out.push_back(uint8_t(g));
                    out.push_back(uint8_t(r));
                    out.push_back(0xFF);
                }
            }
        }
    }
    out.resize(size);
    return out;
}

struct Timing {
    double seconds;
    Bytes output;
};

Timing runOnce(int method, tr::CoderDirection direction, const Bytes& input, int32_t destLength)
{
    tr::CoderFrame frame;
    tr::MemoryStream in(input), out;
    uint32_t checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    frame.RunCoder(out, in, int32_t(input.size()), destLength, method, direction, false, checksum, false);
    const auto stop = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(stop - start).count(), out.bytes()};
}

Timing best(int method, tr::CoderDirection direction, const Bytes& input, int32_t destLength, int repeats)
{
    Timing b = runOnce(method, direction, input, destLength);
    for (int i = 1; i < repeats; ++i) {
        Timing t = runOnce(method, direction, input, destLength);
        if (t.seconds < b.seconds)
            b = std::move(t);
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const size_t size = size_t(megabytes * 1024 * 1024);
    const struct {
        int method;
        const char* id;
    } methods[] = {{tr::methodRLE, "RLE"}, {tr::methodLZH, "LZH"}, {tr::methodLH5, "LH5"}};

    std::printf("%-10s %-4s %10s %14s %14s\n", "sample", "id", "packed %", "compress MB/s", "expand MB/s");
    double lzhExpandSeconds = 0, lh5ExpandSeconds = 0;
    double worstRatio = 1e9; // lowest per-sample LZH / LH5 expansion speed
    std::string worstSample;
    bool failed = false;
    for (int bits : {8, 16, 32}) {
        for (bool noisy : {false, true}) {
            const Bytes source = makeRecords(bits, noisy, size, uint32_t(bits * 2 + noisy));
            const std::string name = std::to_string(bits) + "-bit " + (noisy ? "noisy" : "flat");
            double sampleLzh = 0, sampleLh5 = 0;
            for (const auto& m : methods) {
                const Timing packed = best(m.method, tr::CoderDirection::Compress, source, 0, repeats);
                const Timing unpacked =
                    best(m.method, tr::CoderDirection::Expand, packed.output, int32_t(source.size()), repeats);
                if (unpacked.output != source) {
                    std::printf("%s %s: round trip FAILED\n", name.c_str(), m.id);
                    failed = true;
                }
                const double mb = double(source.size()) / (1024.0 * 1024.0);
                std::printf("%-10s %-4s %10.1f %14.1f %14.1f\n", name.c_str(), m.id,
                            100.0 * double(packed.output.size()) / double(source.size()), mb / packed.seconds,
                            mb / unpacked.seconds);
                if (m.method == tr::methodLZH)
                    sampleLzh = unpacked.seconds;
                if (m.method == tr::methodLH5)
                    sampleLh5 = unpacked.seconds;
            }
            lzhExpandSeconds += sampleLzh;
            lh5ExpandSeconds += sampleLh5;
            if (sampleLh5 > 0 && sampleLh5 / sampleLzh < worstRatio) {
                worstRatio = sampleLh5 / sampleLzh;
                worstSample = name;
            }
        }
    }
    if (lh5ExpandSeconds > 0)
        std::printf("\nLZH expansion speed / LH5 expansion speed, all samples: %.2f (must be at least 0.25)\n",
                    lh5ExpandSeconds / lzhExpandSeconds);
    if (!worstSample.empty())
        std::printf("lowest for one sample: %.2f (%s)\n", worstRatio, worstSample.c_str());
    return failed ? 1 : 0;
}
