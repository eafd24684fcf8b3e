// Independent check of the "LZH" bit stream: the stream is that of the
// classic LZHUF coder, which LHA archivers store as method "-lh1-" (4 KB
// window, adaptive Huffman, spaces in the initial window). We wrap our
// streams in a minimal level-0 LHA header and let lhasa extract them; its
// own CRC check and a byte comparison must both pass. Tests skip where lhasa
// is not installed.
#include "container/rle_lzh_harness.h"

#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tr::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const char* const kLhasa = "/usr/bin/lhasa";

// CRC-16 of LHA (reflected polynomial 0xA001, starting at 0), over the
// original bytes.
uint16_t lhaCrc16(const Bytes& bytes)
{
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// Level-0 header: size and sum of the header bytes behind them, method,
// packed and original sizes, DOS time stamp, attribute, level, name, CRC;
// then the data and a zero byte that ends the archive.
Bytes lh1Archive(const std::string& name, const Bytes& packed, const Bytes& original)
{
    Bytes h(22 + name.size() + 2);
    const std::string method = "-lh1-";
    std::copy(method.begin(), method.end(), h.begin() + 2);
    putU32(&h[7], uint32_t(packed.size()));
    putU32(&h[11], uint32_t(original.size()));
    putU32(&h[15], 0x5A210000);   // 2025-01-01 00:00 in DOS date/time form
    h[19] = 0x20;                 // archive attribute
    h[20] = 0;                    // header level
    h[21] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), h.begin() + 22);
    putU16(&h[22 + name.size()], lhaCrc16(original));
    h[0] = uint8_t(h.size() - 2);
    uint8_t sum = 0;
    for (size_t i = 2; i < h.size(); ++i)
        sum = uint8_t(sum + h[i]);
    h[1] = sum;
    h.insert(h.end(), packed.begin(), packed.end());
    h.push_back(0);
    return h;
}

fs::path scratch()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    fs::path dir = tmp ? fs::path(tmp) : fs::temp_directory_path() / "lzh_lha_crosscheck";
    fs::create_directories(dir);
    return dir;
}

class LzhAgainstLha : public testing::TestWithParam<std::tuple<Sample, size_t>> {};

TEST_P(LzhAgainstLha, LhasaExtractsOurStream)
{
    if (!fs::exists(kLhasa))
        GTEST_SKIP() << "lhasa is not installed";
    const auto [kind, size] = GetParam();
    const Bytes source = makeSample(kind, size, 99);
    const Bytes packed = runCompress(methodLZH, source).bytes;

    const std::string tag = std::to_string(int(kind)) + "_" + std::to_string(size);
    const fs::path dir = scratch() / tag;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path archive = dir / "test.lzh";
    writeWholeFile(archive, lh1Archive("data.bin", packed, source));

    const std::string command = std::string(kLhasa) + " xqfw=" + (dir / "out").string() + " " + archive.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes extracted = readWholeFile(dir / "out" / "data.bin");
    ASSERT_EQ(extracted.size(), source.size());
    EXPECT_TRUE(extracted == source);
}

// Text-like and texture-like sources, runs into the initial spaces, and
// sources long enough to rebuild the adaptive tree many times.
INSTANTIATE_TEST_SUITE_P(
    Lh1, LzhAgainstLha,
    testing::Values(std::tuple{Sample::Flat, size_t(1)}, std::tuple{Sample::Flat, size_t(70000)},
                    std::tuple{Sample::FewSymbols, size_t(300000)}, std::tuple{Sample::Noise, size_t(120000)},
                    std::tuple{Sample::Texture16, size_t(400000)}, std::tuple{Sample::Texture32, size_t(65536)},
                    std::tuple{Sample::Paletted8, size_t(50000)}, std::tuple{Sample::FarRepeats, size_t(30000)}));

// The initial window: LZHUF fills it with spaces, so a source of spaces is
// one long match from the first byte on; lhasa must agree on that start.
TEST(LzhAgainstLhaWindow, SpacesMatchTheInitialWindow)
{
    if (!fs::exists(kLhasa))
        GTEST_SKIP() << "lhasa is not installed";
    const Bytes source(500, 0x20);
    const Bytes packed = runCompress(methodLZH, source).bytes;
    EXPECT_LT(packed.size(), 30u); // matches from the very first byte
    const fs::path dir = scratch() / "spaces";
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeWholeFile(dir / "test.lzh", lh1Archive("spaces.txt", packed, source));
    const std::string command = std::string(kLhasa) + " xqfw=" + (dir / "out").string() + " " + (dir / "test.lzh").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readWholeFile(dir / "out" / "spaces.txt"), source);
}

} // namespace
} // namespace tr::test
