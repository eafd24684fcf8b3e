// The one road of in-place writes: bytes land where they are asked to, a
// write that would lengthen the file is refused whole, reads are exact.
#include "patcher_fixture.h"

#include "io/error.h"
#include "io/file.h"
#include "journal/edit_journal.h"
#include "patcher/target_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A run that writes one texture over and over (a mod naming it thousands
// of times) and some that overlap it in part: each read sees the latest
// bytes, the file ends with them, every write is reported as written, and
// the journal holds one edit whose ranges undo the whole run.
TEST(TargetWriter, OneRecordWrittenThousandsOfTimesIsOneRangeOfTheLatestBytes)
{
    const auto file = test::caseFolder("w") / "data.img";
    Bytes original(4096);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = uint8_t(i * 7 + 1);
    writeWholeFile(file, original);
    constexpr int Writes = 3000;
    const auto recordOf = [](int k) {
        Bytes b(600);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(k * 13 + int(i));
        return b;
    };
    Bytes expected = original;
    std::vector<bool> written;
    {
        TargetWriter target(file, int64_t(original.size()), "pack.GTA3_Mod");
        for (int k = 0; k < Writes; ++k) {
            const Bytes record = recordOf(k);
            EXPECT_EQ(target.writeAt(1000, record, "radar"), size_t(k));
            Bytes back(700);
            target.readAt(950, back.data(), back.size());
            ASSERT_TRUE(std::equal(record.begin(), record.end(), back.begin() + 50)) << k;
            ASSERT_TRUE(std::equal(back.begin(), back.begin() + 50, original.begin() + 950)) << k;
        }
        // Pieces across the record's edges and one apart from it.
        target.writeAt(900, Bytes(150, 0xaa), "left");
        target.writeAt(1550, Bytes(100, 0xbb), "right");
        target.writeAt(3000, Bytes(10, 0xcc), "apart");
        written = target.finish();
    }
    const Bytes last = recordOf(Writes - 1);
    std::copy(last.begin(), last.end(), expected.begin() + 1000);
    std::fill(expected.begin() + 900, expected.begin() + 1050, 0xaa);
    std::fill(expected.begin() + 1550, expected.begin() + 1650, 0xbb);
    std::fill(expected.begin() + 3000, expected.begin() + 3010, 0xcc);
    EXPECT_EQ(readWholeFile(file), expected);
    EXPECT_EQ(written, std::vector<bool>(Writes + 3, true));

    const JournalContents history = readJournal(file);
    ASSERT_TRUE(history.problem.empty()) << history.problem;
    ASSERT_EQ(history.edits.size(), 1u);
    ASSERT_EQ(history.edits[0].ranges.size(), 2u);
    EXPECT_EQ(history.edits[0].ranges[0].offset, 900);
    EXPECT_EQ(history.edits[0].ranges[0].length, 750u);
    EXPECT_EQ(history.edits[0].ranges[0].name, "radar, left, right");
    EXPECT_EQ(history.edits[0].ranges[1].offset, 3000);
    undoNewestEdit(file);
    EXPECT_EQ(readWholeFile(file), original);
}

} // namespace
} // namespace tr
