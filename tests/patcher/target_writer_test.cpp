// The one road of in-place writes: bytes land where they are asked to, a
// write that would lengthen the file is refused whole, reads are exact.
#include "patcher_fixture.h"

#include "io/error.h"
#include "io/file.h"
#include "patcher/target_writer.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TargetWriter, WritesInPlaceAndNeverChangesTheLength)
{
    const auto file = test::caseFolder("w") / "data.img";
    writeWholeFile(file, Bytes(100, 7));
    {
        TargetWriter target(file, 100);
        target.writeAt(10, Bytes{1, 2, 3});
        target.writeAt(97, Bytes{4, 5, 6}); // the last three bytes
        EXPECT_THROW(target.writeAt(98, Bytes{9, 9, 9}), Error);
        EXPECT_THROW(target.writeAt(100, Bytes{9}), Error);
        EXPECT_THROW(target.writeAt(-1, Bytes{9}), Error);
        uint8_t back[3];
        target.readAt(10, back, 3);
        EXPECT_EQ(Bytes(back, back + 3), (Bytes{1, 2, 3}));
        EXPECT_THROW(target.readAt(98, back, 3), ReadPastEndError);
        target.finish();
    }
    Bytes expected(100, 7);
    expected[10] = 1, expected[11] = 2, expected[12] = 3;
    expected[97] = 4, expected[98] = 5, expected[99] = 6;
    EXPECT_EQ(readWholeFile(file), expected);
    EXPECT_THROW(TargetWriter(test::caseFolder("w") / "missing.img", 0), CannotOpenError);
    // A file whose length is no longer the one its index read is refused.
    EXPECT_THROW(TargetWriter(file, 99), Error);
}

} // namespace
} // namespace tr
