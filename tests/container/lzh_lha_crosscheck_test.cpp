// Independent check of the "LZH" bit stream: the stream is that of the
// classic LZHUF coder, which LHA archivers store as method "-lh1-" (4 KB
// window, adaptive Huffman, spaces in the initial window). We wrap our
// streams in a minimal level-0 LHA header and let lhasa extract them; its
// own CRC check and a byte comparison must both pass. Tests skip where lhasa
// is not installed.
#include "container/rle_lzh_harness.h"

#include "container/lha_member.h"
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

Bytes lh1Archive(const std::string& name, const Bytes& packed, const Bytes& original)
{
    return tr::lha::level0Archive("-lh1-", name, packed, original);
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
// sources long enough to rebuild the adaptive tree many times (after about
// 32450 symbols, then at most every 16384): the noise and the 16-bit texture
// take a literal per byte, so their 120000 bytes rebuild it six times, and
// the few symbols' 300000 bytes (2.3 a symbol) seven.
INSTANTIATE_TEST_SUITE_P(
    Lh1, LzhAgainstLha,
    testing::Values(std::tuple{Sample::Flat, size_t(1)}, std::tuple{Sample::Flat, size_t(70000)},
                    std::tuple{Sample::FewSymbols, size_t(300000)}, std::tuple{Sample::Noise, size_t(120000)},
                    std::tuple{Sample::Texture16, size_t(120000)}, std::tuple{Sample::Texture32, size_t(65536)},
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
