/*
 * Checks how names become file names that stay in their folder. isSafeFileName only judges a name,
 * while safeFileComponent rewrites any name into a usable one and exportStems also keeps the
 * rewritten names apart. pathInside joins a single component to a folder and throws for anything
 * that is not one.
 */
#include "formats/safe_name.h"
#include "io/error.h"

#include <gtest/gtest.h>

#include <string>

namespace tr {
namespace {

TEST(SafeFileName, RefusesNamesThatLeaveTheFolder)
{
    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // end after the a.
    const std::pair<std::string, bool> cases[] = {
        {"wall_brick", true},     {"a.b", true},       {"GENERIC.TXD", true}, {".hidden", true},
        {"", false},              {"..", false},       {"../x", false},       {"a/b", false},
        {"a\\b", false},          {"..\\x", false},    {"x..", false},        {std::string("a\0b", 3), false},
        {"/etc/passwd", false},   {"C:\\x", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(isSafeFileName(name), safe) << name;
}

TEST(SafeFileComponent, MakesEveryNameOneFileNameInsideTheFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"wall_brick", "wall_brick"}, {"a.b", "a.b"},        {".hidden", ".hidden"},   {"", "_"},
        {".", "_"},                   {"..", "__"},          {"...", "___"},           {"../x", ".._x"},
        {"a/../../b", "a_.._.._b"},   {"a\\b", "a_b"},      {"/etc/pw", "_etc_pw"},   {"C:\\x", "C__x"},
        {"t\x01\x1f\x7f", "t___"},    {"end. .", "end___"},   {"CON", "_CON"},          {"nul.txt", "_nul.txt"},
        {"Com1.TXD", "_Com1.TXD"},    {"lpt9", "_lpt9"},     {"aux .x", "_aux .x"},    {"com0", "com0"},
        {"console", "console"},       {"a#2", "a_2"},        {"q?*<>|\"", "q______"}, {"\xe9t\xe9", "\xe9t\xe9"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(safeFileComponent(name), safe) << name;
}

TEST(SafeFileComponent, ExportStemsAreUniqueIgnoringCaseAndLeadBackByPlace)
{
    // Taken in order, a/b becomes a_b first, so the real a_b gets #2. Since # itself is replaced,
    // road#2 turns into road_2, which the third name already holds, and ends as road_2#2.
    EXPECT_EQ(exportStems({"road", "ROAD", "road_2", "Road", "a/b", "a_b", "road#2"}),
              (std::vector<std::string>{"road", "ROAD#2", "road_2", "Road#3", "a_b", "a_b#2", "road_2#2"}));
}

TEST(SafeFileComponent, PathInsideRefusesWhatLeavesTheFolder)
{
    const std::filesystem::path folder = "out/dir";
    EXPECT_EQ(pathInside(folder, "a.tga"), folder / "a.tga");
    EXPECT_EQ(pathInside("out/dir/", ".._x"), std::filesystem::path("out/dir/") / ".._x");
    // a/b stays below the folder but is refused too, because it is more than one component.
    for (const char* bad : {"..", ".", "", "../x", "a/../../x", "/etc/x", "a/b"})
        EXPECT_THROW(pathInside(folder, bad), Error) << bad;
}

} // namespace
} // namespace tr
