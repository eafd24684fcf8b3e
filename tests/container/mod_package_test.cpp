// Texture mod packages: the name rules of the file list, and readers facing
// damaged lists. Writing a package is Create Mod's (tests/editor).
#include "container/mod_package.h"
#include "container/rle_lzh_harness.h"

#include <gtest/gtest.h>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ModPackage, IMGNameRule)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Games\\GTA3\\models\\GTA3.IMG", "GTA3.dir"},
        {"/games/gta3/models/gta3.img", "gta3.dir"},
        {"/games/mytex.TXD", "mytex.TXD"},
        {"/games/a.b.txd", "a.b.txd"},
        {"/games/noext", "noext.dir"},
        {"cuts.img", "cuts.dir"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(modIMGName(in), out) << in;
    EXPECT_EQ(modArcName(17), "pos17");
}

TEST(ModPackage, FileListCutsNamesAndReusesTheRecordBuffer)
{
    const std::string longName(45, 'x');
    const std::string name32(32, 'n');
    const std::vector<ModFileRecord> in = {
        {longName + ".txd", "long.txd", name32, "pos1", 8},
        {"a.dir", "b", "c", "pos2", 0},
    };
    const Bytes bytes = encodeFileList(in);
    ASSERT_EQ(bytes.size(), 4u + 2 * 168u);
    EXPECT_EQ(getU32(bytes.data()), 2u);
    EXPECT_EQ(bytes[4], 40);
    EXPECT_EQ(bytes[4 + 168 + 1 + 5], 'x') << "bytes behind a short value keep the earlier record's";
    const std::vector<ModFileRecord> out = decodeFileList(bytes);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].IMGName, longName.substr(0, 40));
    EXPECT_EQ(out[0].ImageName, name32);
    EXPECT_EQ(out[1], in[1]);
}

TEST(ModPackage, ReadersStayInsideFieldsAndWholeRecords)
{
    const std::vector<ModFileRecord> in = {{"a.dir", "b.txd", "c", "pos1", 8}, {"d.dir", "e.txd", "f", "pos2", 16}};
    const Bytes good = encodeFileList(in);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        size_t records;
    };
    const std::vector<Case> cases = {
        {"count 0", [](Bytes& b) { putU32(b.data(), 0); }, 0},
        {"negative count", [](Bytes& b) { putU32(b.data(), uint32_t(-3)); }, 0},
        {"count above the records held", [](Bytes& b) { putU32(b.data(), 1000000); }, 2},
        {"last record cut", [](Bytes& b) { b.resize(b.size() - 1); }, 1},
        {"only part of the count", [](Bytes& b) { b.resize(3); }, 0},
        {"junk behind the lengths", [](Bytes& b) { std::fill(b.begin() + 4 + 1 + 5, b.begin() + 4 + 41, 'Z'); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.change(b);
        const std::vector<ModFileRecord> out = decodeFileList(b);
        ASSERT_EQ(out.size(), c.records);
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_EQ(out[k], in[k]);
    }
    // A length byte above 40 reads 40 characters of its own field only.
    Bytes b = good;
    b[4 + 41] = 255;
    const std::vector<ModFileRecord> out = decodeFileList(b);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].TXDName.size(), 40u);
    EXPECT_EQ(out[0].TXDName.substr(0, 5), "b.txd");
    EXPECT_EQ(out[0].ImageName, "c");
}

TEST(ModPackage, ChecksumIsTheStandardCrc32AtEveryLengthAndAlignment)
{
    EXPECT_EQ(crc32Of(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of(nullptr, 0), 0u);
    // Against the sum bit by bit: every length around the eight-byte steps,
    // from every alignment, so the tail and the head of each step count;
    // beyond 64 bytes the folding path too, with 16-byte pieces and a tail
    // of every length behind its 64-byte steps.
    const Bytes data = makeSample(Sample::Noise, 1200);
    const auto bitwise = [](const uint8_t* p, size_t n) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k)
                crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return crc ^ 0xFFFFFFFFu;
    };
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; offset + length <= data.size(); length += length < 40 ? 1 : 37)
            ASSERT_EQ(crc32Of(data.data() + offset, length), bitwise(data.data() + offset, length))
                << "offset " << offset << ", length " << length;
}

} // namespace
} // namespace tr::test
