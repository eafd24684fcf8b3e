// FillPlaceholders and Split, the file-name proposals of the export commands and the
// placement of the quick-search popup: plain functions, tested by tables.
#include "editor/core/export_commands.h"
#include "editor/window/quick_search_popup.h"
#include "editor/core/string_replace.h"
#include "editor/core/text_functions.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

// One row of the fill table: the value at index n of `values` fills the placeholder numbered n + 1
// in `format`. Two parameterised tests read the same rows, so a new row is checked against
// FillPlaceholders and, unless one of its strings holds a percent sign, against
// fillPlaceholdersOnce too.
struct FillCase {
    std::string format;
    std::vector<ParamValue> values;
    std::string expected;
};

class FillPlaceholdersTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillPlaceholdersTest, FillsPlaceholdersInOrder)
{
    EXPECT_EQ(FillPlaceholders(GetParam().format, GetParam().values), GetParam().expected);
}

// Strings and 16-bit or 32-bit integers come out as their text, while bool and double leave
// nothing behind: `true` in "%1|%2" yields "|-3". A placeholder that occurs twice is filled twice,
// and a value without a placeholder is ignored. In the "%2", "b" row the first step turns "%1 %2"
// into "%2 %2", which the second step turns into "b b".
INSTANTIATE_TEST_SUITE_P(
    Cases, FillPlaceholdersTest,
    ::testing::Values(FillCase{"%1;Pos", {std::string("Name")}, "Name;Pos"},
                      FillCase{"%1|%2", {std::string("road"), int32_t(7)}, "road|7"},
                      FillCase{"%1|%2", {true, int16_t(-3)}, "|-3"},
                      FillCase{"%1%1-%2", {std::string("x"), double(1.5)}, "xx-"},
                      FillCase{"%1|%2|%3|%4|%5|%6|%7",
                                {std::string("C:\\g\\gta3.img"), std::string("gta3.img"), std::string("a.txd"),
                                 std::string("t"), int32_t(8), int32_t(2076), int32_t(17524)},
                                "C:\\g\\gta3.img|gta3.img|a.txd|t|8|2076|17524"},
                      // Each step works on the result of the one before.
                      FillCase{"%1 %2", {std::string("%2"), std::string("b")}, "b b"},
                      // 8-bit and 64-bit integers count as empty text.
                      FillCase{"[%1][%2]", {int8_t(5), int64_t(5)}, "[][]"},
                      FillCase{"no placeholder", {int32_t(1)}, "no placeholder"}));

// The two functions may differ only where a filled-in value is itself scanned again, so such rows
// are left out here. Of the present table that is just the row whose first value is "%2"; it
// passes without comparing anything.
TEST_P(FillPlaceholdersTest, FillingOnceGivesTheSameWhereNoValueHoldsAPlaceholder)
{
    bool valueHoldsPlaceholder = false;
    // Only strings are searched, because get_if gives null for the other alternatives and the
    // numbers used here print no percent sign.
    for (const ParamValue& v : GetParam().values)
        if (auto* text = std::get_if<std::string>(&v))
            valueHoldsPlaceholder |= text->find('%') != std::string::npos;
    if (!valueHoldsPlaceholder) {
        EXPECT_EQ(fillPlaceholdersOnce(GetParam().format, GetParam().values), GetParam().expected);
    }
}

TEST(FillPlaceholdersOnce, KeepsAValueThatHoldsAPlaceholder)
{
    const std::vector<ParamValue> values = {std::string("D:\\Mods %20\\gta3.img"), std::string("gta3.img"),
                                            int32_t(8)};
    // Filling %1 brings "%20" into the text, and the next step takes its "%2" for a placeholder:
    // "Mods %20" becomes "Mods gta3.img0".
    EXPECT_EQ(FillPlaceholders("%1|%2|%3", values), "D:\\Mods gta3.img0\\gta3.img|gta3.img|8") << "what FillPlaceholders does";
    EXPECT_EQ(fillPlaceholdersOnce("%1|%2|%3", values), "D:\\Mods %20\\gta3.img|gta3.img|8");
    // A placeholder is one digit long, so "%10" is the first value followed by a 0. "%9" has no
    // value, "%0" is below the first number and the last percent sign has no digit; all three stay
    // as they are.
    EXPECT_EQ(fillPlaceholdersOnce("%1%10%9%0%", values), "D:\\Mods %20\\gta3.imgD:\\Mods %20\\gta3.img0%9%0%");
}

// `index` counts fields from 1, so index 2 of "a|b|c" is "b".
struct SplitCase {
    std::string data;
    int index;
    std::string expected;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, TakesTheNumberedField)
{
    EXPECT_EQ(Split(GetParam().data, '|', GetParam().index), GetParam().expected);
}

// An empty field and a missing one look alike to the caller: field 2 of "a||c" exists and is
// empty, field 2 of "whole" does not exist, and both give "". Index 0 and an index far past the
// end also give "" rather than failing.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTest,
                         ::testing::Values(SplitCase{"a|b|c", 2, "b"}, SplitCase{"a|b|c", 3, "c"},
                                           SplitCase{"whole", 1, "whole"}, SplitCase{"whole", 2, ""},
                                           SplitCase{"a||c", 2, ""}, SplitCase{"a||c", 3, "c"},
                                           SplitCase{"a|b|", 3, ""}, SplitCase{"a|b|", 4, ""},
                                           SplitCase{"", 1, ""}, SplitCase{"a|b", 0, ""},
                                           SplitCase{"a|b", 101, ""}));

TEST(ExportNames, ProposalsAndAlphaTargets)
{
    // The texture name loses what follows its last dot before ".tga" is added, so "x.y.z" gives
    // "x.y.tga". The alpha name keeps its dots, as in "m.n.tga", and is built from `desc`, falling
    // back to `name` when `desc` is empty.
    struct Proposal {
        std::string name, desc, texture, alpha;
    };
    for (const Proposal& p : std::vector<Proposal>{{"road", "roadm", "road.tga", "roadm.tga"},
                                                   {"a.b", "", "a.tga", "a.b.tga"},
                                                   {"noext", "", "noext.tga", "noext.tga"},
                                                   {"x.y.z", "m.n", "x.y.tga", "m.n.tga"}}) {
        EXPECT_EQ(proposeTextureFileName(p.name), p.texture) << p.name;
        EXPECT_EQ(proposeAlphaFileName(p.desc, p.name), p.alpha) << p.name;
    }
    // The extension is appended, not exchanged: "x.bmp" becomes "x.bmp.tga". A name that already
    // holds ".tga" in either case is left alone, even when it stands in the middle as in
    // "a.tga.png".
    for (auto [chosen, target] : std::vector<std::pair<std::string, std::string>>{
             {"x.bmp", "x.bmp.tga"}, {"X.TGA", "X.TGA"}, {"dir/a", "dir/a.tga"}, {"a.tga.png", "a.tga.png"}})
        EXPECT_EQ(alphaTargetFor(chosen).string(), target);
}

TEST(QuickSearchPlacement, BesideTheCellOrLeftOfItAtTheScreenEdge)
{
    // The popup's width decides the side; its top is the cell's top in each row below.
    const QSize popup(122, 21);
    struct Case {
        QRect cell;
        int screenWidth;
        QPoint expected;
    };
    // The popup goes to x + cell width if x + cell width + 122 is at most the screen width,
    // otherwise to x - 122. For x = 822 the sum is 1024 and it fits; for 823 it is 1025, so the
    // popup lands at 701. The expected 180 is 100 + 80, one more than QRect::right() would return.
    for (const Case& c : std::vector<Case>{
             {QRect(100, 50, 80, 18), 1024, QPoint(180, 50)},
             {QRect(900, 70, 80, 18), 1024, QPoint(778, 70)},
             // Exactly reaching the edge still fits.
             {QRect(822, 10, 80, 18), 1024, QPoint(902, 10)},
             {QRect(823, 10, 80, 18), 1024, QPoint(701, 10)},
         })
        EXPECT_EQ(quickSearchPosition(c.cell, popup, c.screenWidth), c.expected) << c.cell.x();
}

struct ReplaceCase {
    std::string text, from, to;
    bool caseSensitive;
    std::string expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

// The search goes on behind the inserted text. With "a" replaced by "aa" a rescan would find its
// own output again and never end.
TEST_P(ReplaceAllTest, ReplacesLeftToRightWithoutRescanning)
{
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(replaceAllOccurrences(c.text, c.from, c.to, c.caseSensitive), c.expected);
}

// In "aaa" the first two letters become "b" and the single one left over stays, giving "ba". In
// the byte strings each hex escape ends at the following x or backslash; a letter from a to f
// placed there would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"banana", "a", "aa", false, "baanaanaa"},
                      ReplaceCase{"aaaa", "aa", "b", true, "bb"},      // no overlaps
                      ReplaceCase{"aaa", "aa", "b", true, "ba"},
                      ReplaceCase{"xaby", "AB", "-", false, "x-y"},
                      ReplaceCase{"xaby", "AB", "-", true, "xaby"},
                      ReplaceCase{"XaBy", "Ab", "", false, "Xy"},
                      ReplaceCase{"abc", "", "x", false, "abc"},      // empty from: nothing
                      ReplaceCase{"", "a", "b", false, ""},
                      // Upper case under the locale covers letters beyond ASCII,
                      ReplaceCase{"x\xe9x", "\xc9", "E", false, "xEx"},
                      ReplaceCase{"x\xe9x", "\xc9", "E", true, "x\xe9x"},
                      // and a letter whose upper case is no single byte stays.
                      ReplaceCase{"\xdf\xff", "\xdf\xff", "ok", false, "ok"}));

} // namespace
} // namespace tr
