// The coder frame around every coder: stored method, checksums, the output
// limit, progress reports and scrambling.
#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "container/rle_lzh_harness.h"

#include "container/lh5_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The sizes take in empty input, a single byte and both sides of 8192, so a mistake at a chunk
// edge of that size would show as a wrong byte or a wrong sum.
TEST(CoderFrame, StoredMethodCopiesAndSums)
{
    for (size_t size : {0u, 1u, 8191u, 8192u, 8193u, 40000u}) {
        SCOPED_TRACE(size);
        const Bytes data = makeSample(Sample::Noise, size);
        // A stored copy is exactly as long as its source, so with the limit on, output equal to
        // the input length still has to pass.
        const CoderResult c = runCompress(methodNON, data, /*limited=*/true);
        EXPECT_EQ(c.bytes, data);
        EXPECT_EQ(c.checksum, byteSum(data));
        const CoderResult e = runExpand(methodNON, data, 3); // the length given does not matter
        EXPECT_EQ(e.bytes, data);
        EXPECT_EQ(e.checksum, byteSum(data));
    }
}

TEST(CoderFrame, ExpansionReadsOnlyTheSourceLength)
{
    CoderFrame frame;
    MemoryStream in(Bytes{1, 2, 3, 4, 5}), out;
    uint32_t sum = 0;
    // Three of the five source bytes are asked for and a length of 100 is claimed. The stored
    // method goes by the source length alone: it returns 3 and leaves the stream at position 3,
    // where whatever follows can be read.
    EXPECT_EQ(frame.RunCoder(out, in, 3, 100, methodNON, CoderDirection::Expand, false, sum), 3);
    EXPECT_EQ(out.bytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(in.position(), 3);
}

TEST(CoderFrame, LimitCountsEveryByteEvenAcrossBufferFlushes)
{
    // Noise never shrinks under LH5: the run must fail, and nothing beyond
    // the source length may have reached the destination.
    for (size_t size : {300u, 8192u, 30000u}) {
        SCOPED_TRACE(size);
        const Bytes noise = makeSample(Sample::Noise, size, 11);
        CoderFrame frame;
        MemoryStream in(noise), out;
        uint32_t sum = 0;
        EXPECT_THROW(frame.RunCoder(out, in, int32_t(size), 0, methodLH5, CoderDirection::Compress, false, sum),
                     EUnableToCompress);
        // Some output may have been flushed before the limit was hit, so the check is an upper
        // bound and not emptiness.
        EXPECT_LE(out.bytes().size(), size);
    }
}

TEST(CoderFrame, ProgressStartsAtZeroEndsAtHundredAndCanCancel)
{
    const Bytes data = makeSample(Sample::Texture32, 50000);
    CoderFrame frame;
    std::vector<int> seen;
    // The handler receives the percentage by reference. Leaving it unchanged lets the run go on,
    // while setting it to -1, as the handlers below do, cancels.
    frame.OnShowProgress = [&](int& p) { seen.push_back(p); };
    MemoryStream in(data), out;
    uint32_t sum = 0;
    frame.RunCoder(out, in, int32_t(data.size()), 0, methodNON, CoderDirection::Compress, false, sum);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(out.bytes(), data);

    // -1 at the start: nothing read, nothing written, checksum untouched.
    frame.OnShowProgress = [](int& p) { p = -1; };
    MemoryStream in2(data), out2;
    // The start value is not zero, so a reset of the sum would be noticed as well as an addition
    // to it.
    uint32_t untouched = 12345;
    EXPECT_EQ(frame.RunCoder(out2, in2, int32_t(data.size()), 0, methodNON, CoderDirection::Compress, false,
                             untouched),
              0);
    EXPECT_EQ(untouched, 12345u);
    EXPECT_EQ(in2.position(), 0);
    EXPECT_TRUE(out2.bytes().empty());

    // -1 after the first chunk: the coder sees the end of its input.
    int calls = 0;
    // The first call leaves the percentage alone, so reading begins; the second cancels. The run
    // must then return normally, without an exception and without output.
    frame.OnShowProgress = [&](int& p) {
        if (++calls == 2)
            p = -1;
    };
    MemoryStream in3(data), out3;
    frame.RunCoder(out3, in3, int32_t(data.size()), 0, methodNON, CoderDirection::Compress, false, sum);
    EXPECT_TRUE(out3.bytes().empty());
}

TEST(CoderFrame, ScramblingWithAKeyIsUndoneByTheSameKey)
{
    const Bytes data = makeText(20000);
    CoderFrame frame;
    // The top bit is set, so the key is negative as an int32_t and has to be applied as plain
    // bits.
    frame.Key = int32_t(0xA1B2C3D4);
    MemoryStream in(data), packed;
    uint32_t sumIn = 0;
    // The flag before the sum is false, yet the output comes out scrambled: when compressing, a
    // nonzero Key is enough. The flag matters for expansion, as the last two runs show.
    frame.RunCoder(packed, in, int32_t(data.size()), 0, methodNON, CoderDirection::Compress, false, sumIn);
    EXPECT_EQ(sumIn, byteSum(data)) << "input sum taken before scrambling";
    ASSERT_EQ(packed.bytes().size(), data.size());
    // The key is applied low byte first and starts over after four bytes: index 0 meets 0xD4,
    // index 1 meets 0xC3, and index 4 meets 0xD4 again.
    EXPECT_EQ(packed.bytes()[0], uint8_t(data[0] ^ 0xD4));
    EXPECT_EQ(packed.bytes()[1], uint8_t(data[1] ^ 0xC3));
    EXPECT_EQ(packed.bytes()[4], uint8_t(data[4] ^ 0xD4));

    // Writing left the stream at its end, so it must be rewound before it can serve as a source.
    packed.seek(0);
    MemoryStream out;
    uint32_t sumOut = 0;
    frame.RunCoder(out, packed, int32_t(data.size()), int32_t(data.size()), methodNON, CoderDirection::Expand,
                   true, sumOut);
    EXPECT_EQ(out.bytes(), data);
    EXPECT_EQ(sumOut, byteSum(data));

    // Without the descramble request the bytes pass unchanged.
    packed.seek(0);
    MemoryStream raw;
    frame.RunCoder(raw, packed, int32_t(data.size()), 0, methodNON, CoderDirection::Expand, false, sumOut);
    EXPECT_EQ(raw.bytes(), packed.bytes());
}

TEST(CoderFrame, PercentOfStaysInsideThirtyTwoBits)
{
    EXPECT_EQ(PercentOf(50, 200), 25);
    EXPECT_EQ(PercentOf(150000, 300000), 50);
    // 2000000000 * 100 does not fit in 32 bits, so multiplying first in that width would give a
    // wrong result. The true quotient is 95.2, cut to 95.
    EXPECT_EQ(PercentOf(2000000000, 2100000000), 95);
}

TEST(CoderFrame, MethodTableNamesEveryIndex)
{
    // The position in this list is the method's index, so the order matters, and a new method
    // needs its id added here or the loop reads past the array.
    const char* ids[] = {"NON", "RLE", "LZH", "CUS", "LH5"};
    for (int i = 0; i < MethodCount; ++i) {
        // This has to be an ASSERT, since the next line dereferences the result.
        ASSERT_NE(coderMethodByIndex(i), nullptr);
        EXPECT_STREQ(coderMethodByIndex(i)->id, ids[i]);
        EXPECT_EQ(coderMethodById(ids[i])->index, i);
    }
    EXPECT_EQ(coderMethodByIndex(5), nullptr);
    // Ids are matched with their exact case, so "lh5" does not find "LH5".
    EXPECT_EQ(coderMethodById("lh5"), nullptr);
}

} // namespace
} // namespace tr::test
