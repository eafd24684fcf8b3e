// "RLE" through the coder frame: the published vectors in both directions,
// the expander's reading of odd streams, the output limit, round trips.
#include "container/container_errors.h"
#include "container/rle_lzh_harness.h"

#include <gtest/gtest.h>

#include <string>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeated(size_t n, uint8_t b) { return Bytes(n, b); }

struct RleVector {
    std::string name;
    Bytes source;
    Bytes packed;
};

std::ostream& operator<<(std::ostream& os, const RleVector& v) { return os << v.name; }

class RleVectors : public testing::TestWithParam<RleVector> {};

// The writer's output is fixed byte for byte, and the expander must give the
// source back from exactly that output.
TEST_P(RleVectors, CompressAndExpand)
{
    const RleVector& v = GetParam();
    const CoderResult packed = runCompress(methodRLE, v.source);
    EXPECT_EQ(packed.bytes, v.packed);
    EXPECT_EQ(packed.checksum, byteSum(v.source));

    const CoderResult unpacked = runExpand(methodRLE, v.packed, int32_t(v.source.size()));
    EXPECT_EQ(unpacked.bytes, v.source);
    EXPECT_EQ(unpacked.checksum, byteSum(v.source));
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Rle, RleVectors,
    testing::Values(
        RleVector{"Empty", {}, {}},
        RleVector{"RunOfFour", {0x41, 0x41, 0x41, 0x41, 0x42}, {0x41, 0x94, 0x04, 0x42}},
        RleVector{"PairStaysPlain", {0x41, 0x41, 0x42}, {0x41, 0x41, 0x42}},
        RleVector{"SingleEscape", {0x94}, {0x94, 0x00}},
        RleVector{"EscapesNeverRun", {0x94, 0x94, 0x94}, {0x94, 0x00, 0x94, 0x00, 0x94, 0x00}},
        RleVector{"LongRunSplitsAt255", repeated(300, 0x41), {0x41, 0x94, 0xFF, 0x41, 0x94, 0x2D}},
        RleVector{"ExactlyLongestRun", repeated(255, 0x07), {0x07, 0x94, 0xFF}},
        RleVector{"FirstZeroIsNotARun", {0x00, 0x00, 0x00}, {0x00, 0x94, 0x03}},
        RleVector{"RunEndsAtSourceEnd", {0x10, 0x20, 0x20, 0x20}, {0x10, 0x20, 0x94, 0x03}},
        RleVector{"PairAtSourceEnd", {0x10, 0x20, 0x20}, {0x10, 0x20, 0x20}},
        RleVector{"EscapeEndsRun", {0x41, 0x41, 0x41, 0x94, 0x94}, {0x41, 0x94, 0x03, 0x94, 0x00, 0x94, 0x00}},
        RleVector{"RunAfterEscape", {0x94, 0x41, 0x41, 0x41}, {0x94, 0x00, 0x41, 0x94, 0x03}},
        RleVector{"RunRestartsAfterSplit", repeated(257, 0x00), {0x00, 0x94, 0xFF, 0x00, 0x00}},
        RleVector{"CountEqualsEscapeByte", repeated(148, 0x55), {0x55, 0x94, 0x94}}),
    [](const auto& info) { return info.param.name; });

// Streams the writer never makes but a file may hold: the expander's reading
// of them is part of the format.
TEST(RleExpand, ReadsStreamsTheWriterNeverMakes)
{
    const struct {
        const char* what;
        Bytes packed;
        Bytes expected;
    } cases[] = {
        {"run before any byte repeats the initial 0", {0x94, 0x03}, {0x00, 0x00}},
        {"count 1 adds nothing", {0x41, 0x94, 0x01, 0x42}, {0x41, 0x42}},
        {"count 2 adds one copy", {0x41, 0x94, 0x02}, {0x41, 0x41}},
        {"after an escape item the previous byte is 0x94", {0x41, 0x94, 0x04, 0x94, 0x03}, {0x41, 0x41, 0x41, 0x41, 0x94, 0x94}},
        {"a missing count reads as 0", {0x41, 0x94}, {0x41, 0x94}},
    };
    for (const auto& c : cases) {
        const CoderResult r = runExpand(methodRLE, c.packed, 0);
        EXPECT_EQ(r.bytes, c.expected) << c.what;
        EXPECT_EQ(r.checksum, byteSum(c.expected)) << c.what;
    }
}

// Every byte of the source costs two when it is the escape byte, so such a
// source fails as soon as the output passes the source's length.
TEST(RleCompress, OutputLimitStopsAGrowingStream)
{
    EXPECT_THROW(runCompress(methodRLE, repeated(100, 0x94), /*limited=*/true), EUnableToCompress);
    const Bytes half = cat({repeated(50, 0x94), repeated(100, 0x41)}); // 100 + 3 bytes out
    EXPECT_EQ(runCompress(methodRLE, half, true).bytes.size(), 103u);
}

class RleRoundTrip : public testing::TestWithParam<std::tuple<Sample, size_t>> {};

TEST_P(RleRoundTrip, ExpandGivesTheSourceBack)
{
    const auto [kind, size] = GetParam();
    const Bytes source = makeSample(kind, size, uint32_t(size));
    const CoderResult packed = runCompress(methodRLE, source);
    const CoderResult unpacked = runExpand(methodRLE, packed.bytes, int32_t(source.size()));
    ASSERT_EQ(unpacked.bytes, source);
    EXPECT_EQ(unpacked.checksum, packed.checksum);
    // Stated bound: a plain byte costs at most two (only 0x94 does).
    EXPECT_LE(packed.bytes.size(), 2 * source.size());
}

INSTANTIATE_TEST_SUITE_P(Rle, RleRoundTrip,
                         testing::Combine(testing::Values(Sample::Flat, Sample::Noise, Sample::Texture16,
                                                          Sample::Texture32, Sample::Paletted8, Sample::EscapeBytes),
                                          testing::Values(size_t(1), size_t(2), size_t(9000), size_t(70000))));

} // namespace
} // namespace tr::test
