// The game an archive or a dictionary is of, as the status bar words it:
// the library stamp of a dictionary's head decoded (packed and bare forms)
// and the first record's platform, either marking San Andreas; heads cut
// short give no word.
#include "formats/game_version.h"

#include "fixture_files.h"
#include "io/file.h"
#include "sample_game.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

// A dictionary head with the stamp, and when platform is not 0 the start
// of a first record carrying it.
std::vector<uint8_t> head(uint32_t stamp, uint32_t platform, size_t size = DictionaryGameBytes)
{
    std::vector<uint8_t> bytes(DictionaryGameBytes, 0);
    putU32(bytes.data(), 0x16);
    putU32(bytes.data() + 8, stamp);
    if (platform != 0) {
        putU32(bytes.data() + 28, 0x15);
        putU32(bytes.data() + 52, platform);
    }
    bytes.resize(size);
    return bytes;
}

struct GameCase {
    const char* what;
    std::vector<uint8_t> head;
    const char* text;
};

class DictionaryGameText : public ::testing::TestWithParam<GameCase> {};

TEST_P(DictionaryGameText, WordsTheGame)
{
    EXPECT_EQ(dictionaryGameText(dictionaryGameOf(GetParam().head)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, DictionaryGameText,
    ::testing::Values(
        GameCase{"SanAndreas", head(0x1803FFFF, 9), "San Andreas dictionary (RenderWare 3.6, platform 9)"},
        GameCase{"SanAndreasStampAlone", head(0x1803FFFF, 8), "San Andreas dictionary (RenderWare 3.6, platform 8)"},
        GameCase{"PlatformAlone", head(0x0800FFFF, 9), "San Andreas dictionary (RenderWare 3.2, platform 9)"},
        GameCase{"ViceCity", head(0x1003FFFF, 8), "GTA3/Vice City dictionary (RenderWare 3.4, platform 8)"},
        GameCase{"BareStamp", head(0x310, 8), "GTA3/Vice City dictionary (RenderWare 3.1, platform 8)"},
        GameCase{"NoRecord", head(0x0C02FFFF, 0), "GTA3/Vice City dictionary (RenderWare 3.3)"},
        GameCase{"RecordCutShort", head(0x1003FFFF, 9, 40), "GTA3/Vice City dictionary (RenderWare 3.4)"},
        GameCase{"HeadCutShort", head(0x1803FFFF, 9, 20), ""},
        GameCase{"NotADictionary", std::vector<uint8_t>(DictionaryGameBytes, 0x16), ""}),
    [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.what); });

TEST(GameVersion, ArchivesAndEntriesOfADataFile)
{
    EXPECT_EQ(archiveVersionText(1), "Archive version 1 (GTA3/Vice City)");
    EXPECT_EQ(archiveVersionText(2), "Archive version 2 (San Andreas)");

    std::vector<uint8_t> data(100, 0);
    const std::vector<uint8_t> sa = head(0x1803FFFF, 9);
    data.insert(data.end(), sa.begin(), sa.end());
    const auto file = testing::writeScratch("data.img", data);
    EXPECT_EQ(dictionaryGameText(file, ResourceEntry{1, "sa.txd", int64_t(sa.size()), 100, "txd"}),
              "San Andreas dictionary (RenderWare 3.6, platform 9)");
    // The entry bounds the bytes read; an entry past the file and a missing
    // file give no word.
    EXPECT_EQ(dictionaryGameText(file, ResourceEntry{1, "sa.txd", 40, 100, "txd"}),
              "San Andreas dictionary (RenderWare 3.6)");
    EXPECT_EQ(dictionaryGameText(file, ResourceEntry{1, "far.txd", 2048, 4096, "txd"}), "");
    EXPECT_EQ(dictionaryGameText(file.parent_path() / "absent.img", ResourceEntry{1, "a.txd", 56, 0, "txd"}), "");
}

} // namespace
} // namespace tr
