#include "formats/safe_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tr {
namespace {

TEST(SafeFileName, RefusesNamesThatLeaveTheFolder)
{
    const std::pair<std::string, bool> cases[] = {
        {"wall_brick", true},     {"a.b", true},       {"GENERIC.TXD", true}, {".hidden", true},
        {"", false},              {"..", false},       {"../x", false},       {"a/b", false},
        {"a\\b", false},          {"..\\x", false},    {"x..", false},        {std::string("a\0b", 3), false},
        {"/etc/passwd", false},   {"C:\\x", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(isSafeFileName(name), safe) << name;
}

} // namespace
} // namespace tr
