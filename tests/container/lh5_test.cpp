// The LH5 coder through the real frame: the format's fixed vectors, round
// trips over sizes around the buffer and block limits, decode tables with
// valid, incomplete and overfull length sets, and hand-built damaged streams.
#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "container/lh5_decode_table.h"
#include "container/lh5_format.h"
#include "concurrent_scenes.h"
#include "container/lh5_test_support.h"
#include "container/rle_lzh_harness.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Lh5Vectors, SingleByteIsSevenBytesBothWays)
{
    const Bytes packed = {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00};
    EXPECT_EQ(runCompress(methodLH5, {0x41}).bytes, packed);
    const CoderResult r = runExpand(methodLH5, packed, 1);
    EXPECT_EQ(r.bytes, Bytes{0x41});
    EXPECT_EQ(r.checksum, 0x41u);
}

TEST(Lh5Vectors, LimitedRunOfOneByteFailsAtTheSecondOutputByte)
{
    EXPECT_THROW(runCompress(methodLH5, {0x41}, /*limited=*/true), EUnableToCompress);
}

TEST(Lh5Vectors, EmptySourceAndZeroLengthDoNothing)
{
    const CoderResult c = runCompress(methodLH5, {});
    EXPECT_TRUE(c.bytes.empty());
    EXPECT_EQ(c.checksum, 0u);
    // Length 0 reads nothing: even garbage input gives no output and no error.
    EXPECT_TRUE(runExpand(methodLH5, {0xFF, 0xFF, 0xFF}, 0).bytes.empty());
}

// 1000 spaces: one block of five symbols (a literal, then matches at
// distance 1 of 256, 256, 256 and 231). Its tables: T single symbol, C
// lengths for 0x20, 484 and 509, P single symbol 0 (distance 1).
TEST(Lh5Vectors, ThousandSpacesAreOneBlockOfFiveSymbols)
{
    const Bytes source(1000, 0x20);
    const Bytes packed = runCompress(methodLH5, source).bytes;
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0] << 8 | packed[1], 5) << "block size field";
    EXPECT_EQ(packed.size(), 13u);
    EXPECT_EQ(runExpand(methodLH5, packed, 1000).bytes, source);
}

TEST(Lh5Vectors, MatchReachingBeforeTheFirstByteCopiesSpaces)
{
    BitBuilder b;
    b.put(16, 1);                   // block size: 1 symbol
    b.put(5, 0).put(5, 0);          // T: single symbol 0 (unused)
    b.put(9, 0).put(9, 256);        // C: single symbol 256, a match of 3 bytes
    b.put(4, 0).put(4, 3);          // P: single symbol 3, distances 5..8
    b.put(2, 0b01);                 // the 2 low bits of d = 4 + 1: distance 6
    EXPECT_EQ(runExpand(methodLH5, b.bytes(), 3).bytes, ascii("   "));
}

// T code with symbols 2 (a zero run of 20..531) and 3 (length 1), both one
// bit long; C lengths 1 for 'A' and 'B' only; P unused. `extraT` adds T
// lengths beyond the 19-symbol alphabet, `runPast` a zero run past the C
// alphabet: both must be read and dropped.
Bytes abaStream(int extraT, bool runPast)
{
    BitBuilder b;
    b.put(16, 3);                             // block size: 3 symbols
    b.put(5, 19 + extraT);                    // T: count of lengths
    b.put(3, 0).put(3, 0).put(3, 1);          // T0, T1 unused; T2 length 1
    b.put(2, 0);                              // no zero lengths skipped after the third
    b.put(3, 1);                              // T3 length 1
    for (int i = 4; i < 19; ++i)
        b.put(3, 0);                          // T4..T18 unused
    for (int i = 0; i < extraT; ++i)
        b.put(3, 7).put(1, 0);                // beyond the alphabet: length 7, ignored
    b.put(9, runPast ? 511 : 67);             // C: count of lengths
    b.put(1, 0).put(9, 65 - 20);              // T2: 65 zero lengths (0..64)
    b.put(1, 1);                              // T3: 'A' (65) length 1, code 0
    b.put(1, 1);                              // T3: 'B' (66) length 1, code 1
    if (runPast)
        b.put(1, 0).put(9, 511);              // T2: 531 zero lengths, past 510
    b.put(4, 0).put(4, 0);                    // P: single symbol 0
    b.put(1, 0).put(1, 1).put(1, 0);          // A B A
    return b.bytes();
}

TEST(Lh5HandBuilt, LengthsBeyondTheAlphabetAreReadAndDropped)
{
    for (int extraT : {0, 12}) {
        for (bool runPast : {false, true}) {
            SCOPED_TRACE(testing::Message() << "extra T lengths " << extraT << ", run past " << runPast);
            EXPECT_EQ(runExpand(methodLH5, abaStream(extraT, runPast), 3).bytes, ascii("ABA"));
        }
    }
}

struct BadStream {
    const char* what;
    Bytes bytes;
};

std::vector<BadStream> badStreams()
{
    std::vector<BadStream> v;
    {
        BitBuilder b;
        b.put(16, 1).put(5, 1).put(3, 7).ones(10).put(1, 0); // T length 7 + 10 = 17
        v.push_back({"T code length above 16", b.bytes()});
    }
    {
        BitBuilder b;
        b.put(16, 1).put(5, 0).put(5, 3);        // T: single symbol 3 (length 1)
        b.put(9, 3);                              // C: three lengths of 1: overfull
        v.push_back({"C lengths overfull", b.bytes()});
    }
    {
        BitBuilder b;
        b.put(16, 1).put(5, 0).put(5, 4);        // T: single symbol 4 (length 2)
        b.put(9, 3);                              // C: three lengths of 2: incomplete
        v.push_back({"C lengths incomplete", b.bytes()});
    }
    {
        BitBuilder b;
        b.put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 511); // C single symbol 511
        v.push_back({"single C symbol past the alphabet", b.bytes()});
    }
    {
        BitBuilder b;
        b.put(16, 1).put(5, 0).put(5, 25);       // T single symbol 25
        v.push_back({"single T symbol past the alphabet", b.bytes()});
    }
    {
        BitBuilder b;
        b.put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 300).put(4, 0).put(4, 15);
        v.push_back({"single P symbol past the alphabet", b.bytes()});
    }
    {
        BitBuilder b;
        b.put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 0x41);
        b.put(4, 3).put(3, 1).put(3, 1).put(3, 1); // P: three lengths of 1
        v.push_back({"P lengths overfull", b.bytes()});
    }
    return v;
}

TEST(Lh5HandBuilt, DamagedTablesRaiseBadDecodeTable)
{
    for (const BadStream& s : badStreams()) {
        SCOPED_TRACE(s.what);
        Bytes padded = s.bytes;
        padded.resize(padded.size() + 8); // real bits enough for a whole block header
        EXPECT_THROW(runExpand(methodLH5, padded, 100), ELZHBadDecodeTable);
    }
}

TEST(Lh5HandBuilt, HugeClaimedSizeStopsWhenRealBitsRunOut)
{
    const Bytes packed = {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00};
    EXPECT_EQ(runExpand(methodLH5, packed, INT32_MAX).bytes, Bytes{0x41});
    EXPECT_TRUE(runExpand(methodLH5, {}, INT32_MAX).bytes.empty());
    // A real stream cut in half, inside a block: the rest of that
    // block decodes from zero bits, and its symbols need more of them than
    // the frame hands out past the end, so the frame's bound ends the run
    // (no hang, no huge output).
    const Bytes text = makeText(50000);
    Bytes cut = runCompress(methodLH5, text).bytes;
    cut.resize(cut.size() / 2);
    EXPECT_THROW(runExpand(methodLH5, cut, INT32_MAX), ReadPastEndError);
}

// Decode tables straight from length sets.
struct LengthSet {
    const char* what;
    std::vector<uint8_t> lengths;
    bool valid;
};

TEST(Lh5DecodeTable, AcceptsExactlyTheSetsThatFillTheCodeSpace)
{
    std::vector<uint8_t> deep(19, 0);
    for (int i = 0; i < 16; ++i)
        deep[size_t(i)] = uint8_t(i + 1); // 1, 2, ..., 16, 16: longer than the 8-bit table
    deep[16] = 16;
    std::vector<uint8_t> deepMissing = deep;
    deepMissing[16] = 0;
    const std::vector<LengthSet> sets = {
        {"two codes of 1", {1, 1}, true},
        {"1, 2, 2", {1, 2, 2, 0, 0}, true},
        {"chain down to 16 (tree nodes)", deep, true},
        {"chain missing its last code", deepMissing, false},
        {"one code of 1 only", {1, 0, 0}, false},
        {"three codes of 1", {1, 1, 1}, false},
        {"all zero", {0, 0, 0, 0}, false},
    };
    for (const LengthSet& s : sets) {
        SCOPED_TRACE(s.what);
        uint16_t table[256];
        uint16_t left[2 * 19 - 1], right[2 * 19 - 1];
        const int n = int(s.lengths.size());
        if (!s.valid) {
            EXPECT_THROW(lh5::makeDecodeTable(n, s.lengths.data(), 8, table, left, right), ELZHBadDecodeTable);
            continue;
        }
        lh5::makeDecodeTable(n, s.lengths.data(), 8, table, left, right);
        // Walk every symbol's canonical code through table and tree.
        uint32_t code = 0;
        for (int len = 1; len <= 16; ++len, code <<= 1) {
            for (int sym = 0; sym < n; ++sym) {
                if (s.lengths[size_t(sym)] != len)
                    continue;
                const uint32_t bits16 = code << (16 - len);
                uint32_t j = table[bits16 >> 8];
                for (int at = 8; j >= uint32_t(n); ++at)
                    j = (bits16 >> (15 - at)) & 1 ? right[j] : left[j];
                EXPECT_EQ(int(j), sym) << "code of length " << len;
                ++code;
            }
        }
    }
}

// Round trips around the frame's 8 KB buffers and the 16 KB window slide.
TEST(Lh5RoundTrip, SizesAndKindsComeBackUnchanged)
{
    const size_t sizes[] = {0, 1, 2, 255, 256, 257, 8191, 8192, 8193, 16383, 16384, 16385, 65536, 200000};
    const Sample kinds[] = {Sample::Flat, Sample::Noise, Sample::Texture16, Sample::Texture32, Sample::Paletted8,
                            Sample::FarRepeats};
    constexpr size_t KindCount = std::size(kinds);
    struct Trip {
        Bytes source;
        CoderResult packed, unpacked;
    };
    // Scene size * (KindCount + 1) + k: kind k of that size, or the text
    // after the kinds; every trip runs on its own coder frames.
    const std::vector<Trip> trips = computeScenes(std::size(sizes) * (KindCount + 1), [&](size_t scene) {
        const size_t size = sizes[scene / (KindCount + 1)], k = scene % (KindCount + 1);
        Trip t;
        t.source = k < KindCount ? makeSample(kinds[k], size) : makeText(size);
        t.packed = runCompress(methodLH5, t.source);
        t.unpacked = runExpand(methodLH5, t.packed.bytes, int32_t(size));
        return t;
    });
    for (size_t s = 0; s < std::size(sizes); ++s) {
        const size_t size = sizes[s];
        for (size_t k = 0; k < KindCount; ++k) {
            SCOPED_TRACE(testing::Message() << "size " << size << " kind " << int(kinds[k]));
            const Trip& t = trips[s * (KindCount + 1) + k];
            EXPECT_EQ(t.packed.checksum, byteSum(t.source));
            ASSERT_EQ(t.unpacked.bytes, t.source);
            EXPECT_EQ(t.unpacked.checksum, t.packed.checksum);
        }
        SCOPED_TRACE(testing::Message() << "size " << size << " text");
        const Trip& text = trips[s * (KindCount + 1) + KindCount];
        EXPECT_EQ(text.unpacked.bytes, text.source);
    }
}

// A match whose source wraps round the end of the expander's ring and runs
// into the bytes it is writing (distance close to 8192, ring position small).
TEST(Lh5RoundTrip, FarMatchAcrossTheRingEnd)
{
    for (int distance : {8150, 8191, 8192}) {
        SCOPED_TRACE(distance);
        Bytes source = makeSample(Sample::Noise, 8192 + 400, uint32_t(distance));
        for (int k = 0; k < 250; ++k)
            source[size_t(8192 + 20 + k)] = source[size_t(8192 + 20 + k - distance)];
        const Bytes packed = runCompress(methodLH5, source).bytes;
        EXPECT_EQ(runExpand(methodLH5, packed, int32_t(source.size())).bytes, source);
    }
}

// One long stream whose kind of data changes three times. A megabyte and a
// quarter still gives each part 32 window slides and four of the expander's
// 64 KB stretches, and the text and the noise dozens of blocks each (the
// block buffer holds 16 KB of symbols, a literal taking a byte); three
// megabytes only repeated those many more times.
TEST(Lh5RoundTrip, FewMegabytesOfMixedData)
{
    Bytes source = makeText(1 << 19);
    for (Sample kind : {Sample::Texture32, Sample::Noise, Sample::Paletted8}) {
        const Bytes part = makeSample(kind, 1 << 18, 3);
        source.insert(source.end(), part.begin(), part.end());
    }
    const Bytes packed = runCompress(methodLH5, source).bytes;
    EXPECT_LT(packed.size(), source.size());
    EXPECT_EQ(runExpand(methodLH5, packed, int32_t(source.size())).bytes, source);
}

} // namespace
} // namespace tr::test
