// The one rule for matching names: ASCII letters fold, every other byte
// (Latin-1 letters of names from Windows included) compares as it is.
#include "io/text.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

TEST(TextNoCase, ComparesAsciiLettersFolded)
{
    EXPECT_EQ(compareTextNoCase("ABC", "abc"), 0);
    EXPECT_LT(compareTextNoCase("a_b", "aab"), 0) << "letters fold down, so '_' sorts before them";
    EXPECT_LT(compareTextNoCase("ab", "abc"), 0);
    EXPECT_TRUE(startsWithNoCase("Generic.TXD", "gen"));
    EXPECT_EQ(toLowerAscii("GTA3.Dir"), "gta3.dir");
}

TEST(TextNoCase, LeavesBytesBeyondAsciiAlone)
{
    EXPECT_FALSE(equalsNoCase("\xC4", "\xE4")) << "Ä and ä of Latin-1 are different bytes";
    EXPECT_EQ(toLowerAscii("\xC4X"), "\xC4x");
    EXPECT_GT(compareTextNoCase("\xE4", "z"), 0) << "bytes above 127 sort after every letter";
}

TEST(TextNoCase, FindsPartsAndEnds)
{
    EXPECT_TRUE(containsNoCase("texbak.TXD.old", ".txd"));
    EXPECT_FALSE(containsNoCase("model.dff", ".txd"));
    EXPECT_TRUE(containsNoCase("anything", ""));
    EXPECT_TRUE(endsWithNoCase("mytex.TXD", ".txd"));
    EXPECT_FALSE(endsWithNoCase("txd", ".txd"));
}

} // namespace
} // namespace tr
