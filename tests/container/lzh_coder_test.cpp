// "LZH" through the coder frame: the position prefix code, empty and tiny
// sources, round trips across window and tree-rebuild boundaries, the output
// limit, and damaged streams that must still end after exactly L bytes.
#include "container/container_errors.h"
#include "container/lzh_format.h"
#include "container/outcome.h"
#include "container/rle_lzh_harness.h"

#include <gtest/gtest.h>

#include <string>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::string bitsOf(LzhPositionPrefix p)
{
    std::string s;
    for (int i = p.length - 1; i >= 0; --i)
        s += (p.code >> i & 1) ? '1' : '0';
    return s;
}

TEST(LzhPositionPrefix, CanonicalCodes)
{
    const struct {
        int u;
        const char* bits;
    } vectors[] = {
        {0, "000"},     {1, "0010"},     {3, "0100"},      {4, "01010"},     {11, "10001"},
        {12, "100100"}, {23, "101111"},  {24, "1100000"},  {47, "1110111"},  {48, "11110000"},
        {63, "11111111"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(bitsOf(lzhPositionPrefix(v.u)), v.bits) << "u = " << v.u;
}

// A decoder peeks 8 bits; that only works if no code is a prefix of another.
TEST(LzhPositionPrefix, IsPrefixFree)
{
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            if (a == b)
                continue;
            const std::string x = bitsOf(lzhPositionPrefix(a)), y = bitsOf(lzhPositionPrefix(b));
            EXPECT_NE(y.rfind(x, 0), 0u) << x << " is a prefix of " << y;
        }
    }
}

TEST(LzhCompress, EmptySourceGivesEmptyStream)
{
    const CoderResult r = runCompress(methodLZH, {}, true);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.checksum, 0u);
}

TEST(LzhExpand, ZeroOrNegativeLengthReadsNothing)
{
    for (int32_t length : {0, -5}) {
        CoderFrame frame;
        MemoryStream in(Bytes{0x12, 0x34, 0x56}), out;
        uint32_t checksum = 1;
        EXPECT_EQ(frame.RunCoder(out, in, 3, length, methodLZH, CoderDirection::Expand, false, checksum), 0);
        EXPECT_EQ(in.position(), 0) << length;
        EXPECT_EQ(checksum, 0u);
    }
}

// Literal sources shorter than the first match threshold, the 60-byte look-
// ahead, the initial spaces that text may match, and one symbol after the
// other until the tree has been rebuilt several times.
class LzhRoundTrip : public testing::TestWithParam<std::tuple<Sample, size_t>> {};

TEST_P(LzhRoundTrip, ExpandGivesTheSourceBack)
{
    const auto [kind, size] = GetParam();
    const Bytes source = makeSample(kind, size, uint32_t(size) + 7);
    const CoderResult packed = runCompress(methodLZH, source);
    EXPECT_EQ(packed.checksum, byteSum(source));
    const CoderResult unpacked = runExpand(methodLZH, packed.bytes, int32_t(source.size()));
    ASSERT_EQ(unpacked.bytes.size(), source.size());
    ASSERT_TRUE(unpacked.bytes == source);
    EXPECT_EQ(unpacked.checksum, packed.checksum);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, LzhRoundTrip,
    testing::Combine(testing::Values(Sample::Flat, Sample::Noise, Sample::FewSymbols, Sample::Texture32,
                                     Sample::FarRepeats),
                     testing::Values(size_t(1), size_t(2), size_t(3), size_t(59), size_t(60), size_t(61),
                                     size_t(4036), size_t(4097), size_t(9000))));

// Long enough for tens of thousands of symbols: every one of these crosses
// the halving rebuild at root frequency 32768 at least once (the first after
// about 32450 symbols, each next one at most 16384 later). Bytes per symbol:
// the noise and the 16-bit texture 1 (no pixel value comes back within the
// window), few symbols 2.3, escape bytes 2.4, palette indices 8.3, the 32-bit
// rows 58. The last three are just past the first rebuild; the 16-bit
// texture's 120000 bytes rebuild six times, as the noise does.
INSTANTIATE_TEST_SUITE_P(
    Rebuild, LzhRoundTrip,
    testing::Values(std::tuple{Sample::Noise, size_t(120000)}, std::tuple{Sample::FewSymbols, size_t(300000)},
                    std::tuple{Sample::Texture16, size_t(120000)}, std::tuple{Sample::Paletted8, size_t(300000)},
                    std::tuple{Sample::EscapeBytes, size_t(100000)},
                    std::tuple{Sample::Texture32, size_t(2 << 20)}));

// Matches must really be found: a flat source is almost all 60-byte matches;
// in a source that repeats its first 4000 random bytes over and over, those
// cost about their own size and the 36000 repeated ones next to nothing.
TEST(LzhCompress, FindsLongAndFarMatches)
{
    EXPECT_LT(runCompress(methodLZH, makeSample(Sample::Flat, 100000)).bytes.size(), 100000u / 40);
    EXPECT_LT(runCompress(methodLZH, makeSample(Sample::FarRepeats, 40000)).bytes.size(), 6000u);
}

TEST(LzhCompress, OutputLimitStopsAGrowingStream)
{
    EXPECT_THROW(runCompress(methodLZH, makeSample(Sample::Noise, 5000), /*limited=*/true), EUnableToCompress);
    EXPECT_NO_THROW(runCompress(methodLZH, makeSample(Sample::Texture32, 5000), true));
}

// Damaged streams: expansion either ends after exactly the destination
// length, with a checksum that differs from the source's when bytes were
// lost, or, when the stream is far too short for its length, with the
// frame's ReadPastEndError - never with more or fewer bytes.
TEST(LzhExpand, DamagedStreamsEndAtTheDestinationLengthOrFail)
{
    const Bytes source = makeSample(Sample::Texture16, 50000);
    const Bytes packed = runCompress(methodLZH, source).bytes;
    auto expand = [&](size_t keep, int32_t length, CoderResult& r) {
        return [&r, &packed, keep, length] {
            r = runExpand(methodLZH, Bytes(packed.begin(), packed.begin() + long(keep)), length);
            return r.bytes;
        };
    };
    struct Cut {
        const char* what;
        size_t keep; // bytes of the stream left
        Outcome outcome;
    };
    const Cut cuts[] = {
        // Zero bits keep decoding to symbols of one or a few bytes: 50000
        // bytes of them need more zero bits than the frame hands out past
        // the end.
        {"nothing left", 0, raises<ReadPastEndError>()},
        {"one byte left", 1, raises<ReadPastEndError>()},
        {"half left", packed.size() / 2, raises<ReadPastEndError>()},
        // Zero bits stand in for the last byte's: the length is reached.
        {"all but the last byte", packed.size() - 1, succeedsWithSize(source.size())},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        CoderResult r;
        expectOutcome(expand(c.keep, int32_t(source.size()), r), c.outcome);
        if (!c.outcome.raises) {
            EXPECT_NE(r.checksum, byteSum(source));
        }
    }
    // A destination shorter than the stream's content cuts it, also inside
    // a match; a slightly longer one is filled from zero bits.
    for (int32_t length : {1, 333, 49999, 50001, 50100}) {
        SCOPED_TRACE(length);
        CoderResult r;
        const Bytes out = expectOutcome(expand(packed.size(), length, r), succeedsWithSize(size_t(length)));
        ASSERT_EQ(out.size(), size_t(length));
        const size_t common = std::min(source.size(), size_t(length));
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + long(common), out.begin()));
    }
    // Noise claiming a length far beyond what its bits can describe: a
    // symbol costs at least 1 bit and a match of 60 bytes 10 bits, so the
    // 3000 bytes and the 4096 zero bytes the frame allows past the end give
    // at most 340 KB, not 2 MB.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        expectOutcome([&] { return runExpand(methodLZH, makeSample(Sample::Noise, 3000, seed), 2000000).bytes; },
                      raises<ReadPastEndError>());
    }
}

} // namespace
} // namespace tr::test
