// The export list without a window: item numbers, the widths of the text
// fields, and the list file written and read back byte for byte.
#include "case_names.h"
#include "editor/core/export_item.h"
#include "editor/core/export_list_file.h"
#include "io/error.h"
#include "io/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tr {
namespace {

namespace fs = std::filesystem;

// Gives each test an emptied folder named after it, so files of an earlier run cannot satisfy a
// check. It must be called from inside a running test, because current_test_info() is null outside
// one.
fs::path freshFolder()
{
    const char* tmp = std::getenv("TR_TEST_TMP");
    fs::path dir = (tmp ? fs::path(tmp) : fs::temp_directory_path() / "tr-export-list")
                   / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

ExportItem item(int32_t pos, std::string dir, std::string txd, std::string image, std::optional<int32_t> fpos,
                std::optional<int32_t> size, std::optional<int32_t> bits)
{
    ExportItem i;
    i.pos = pos;
    i.imgNameDir = std::move(dir);
    // Keeps what follows the last slash or backslash, so C:\Games\GTA3\models\gta3.img gives
    // gta3.img. Without a separator find_last_of returns npos, and npos + 1 wraps to 0, which
    // keeps the whole text.
    i.imgName = i.imgNameDir.substr(i.imgNameDir.find_last_of("/\\") + 1);
    i.txdName = std::move(txd);
    i.imageName = std::move(image);
    i.fpos = fpos;
    i.size = size;
    i.bits = bits;
    return i;
}

void add(RecordTable& ex, const ExportItem& i)
{
    ex.append();
    setExportFields(ex, i);
    ex.post();
}

// Goes through the raw bytes so that \r\n line ends are compared as they stand in the file.
std::string fileText(const fs::path& path)
{
    const std::vector<uint8_t> bytes = readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Two empty optionals are equal and an empty one differs from 0, so a blank number field read back
// as 0 would be noticed.
bool operator==(const ExportItem& a, const ExportItem& b)
{
    return a.pos == b.pos && a.imgName == b.imgName && a.txdName == b.txdName && a.imageName == b.imageName &&
           a.fpos == b.fpos && a.size == b.size && a.bits == b.bits && a.imgNameDir == b.imgNameDir;
}

TEST(ExportList, ItemNumbersFollowTheLastRowAndTextsKeepTheirWidths)
{
    RecordTable ex = makeExportTable();
    EXPECT_EQ(nextItemNumber(ex), 1);
    for (int32_t n = 1; n <= 3; ++n)
        add(ex, item(n, "/g/gta3.img", "a.txd", "t", 0, 100, 8));
    // Rows count from 0, so row 2 holds number 3. With it gone the last row holds 2 and the next
    // number is 3.
    ex.setCurrent(2);
    ex.deleteCurrent();
    EXPECT_EQ(nextItemNumber(ex), 3) << "the last number is free again";
    add(ex, item(3, "/g/gta3.img", "a.txd", "t", 0, 100, 8));
    // Removes number 2 and leaves 1 and 3. The next number is the last row's 3 plus one, not the
    // free 2.
    ex.setCurrent(1);
    ex.deleteCurrent();
    EXPECT_EQ(nextItemNumber(ex), 4) << "a gap is never closed";

    // 260 characters long, so the cut at 200 falls inside the run of d and loses the file name.
    // imgName is a field of its own and still holds gta3.img.
    const std::string longDir = "/" + std::string(250, 'd') + "/gta3.img";
    add(ex, item(4, longDir, std::string(40, 'x'), std::string(40, 'y'), 1, 2, 3));
    const ExportItem stored = exportItemAt(ex, ex.count() - 1);
    EXPECT_EQ(stored.imgNameDir, longDir.substr(0, 200));
    EXPECT_EQ(stored.txdName, std::string(32, 'x'));
    EXPECT_EQ(stored.imageName, std::string(32, 'y'));
    EXPECT_EQ(stored.imgName, "gta3.img");
}

TEST(ExportList, SavedAndLoadedAgainGivesTheSameFieldsNumberedFromOne)
{
    const fs::path folder = freshFolder();
    RecordTable ex = makeExportTable();
    // The numbers 3, 7 and 8 have gaps to show that loading renumbers. The % signs must come
    // through as plain text, and the last item has every field empty.
    const std::vector<ExportItem> items = {
        item(3, "C:\\Games\\GTA3\\models\\gta3.img", "generic.txd", "wall", 2076, 17524, 8),
        item(7, "/home/me/Mods %20/MyTex.TXD", "MyTex.TXD", "%1sky", 28, 4212, 32),
        item(8, "", "", "", std::nullopt, std::nullopt, std::nullopt),
    };
    for (const ExportItem& i : items)
        add(ex, i);
    saveExportList(folder / "list.txt", ex);
    // Bits comes before FPos and Size in a line, so the first item ends in 8|2076|17524. The item
    // number is not written, and an empty item is six bars.
    EXPECT_EQ(fileText(folder / "list.txt"),
              "C:\\Games\\GTA3\\models\\gta3.img|gta3.img|generic.txd|wall|8|2076|17524\r\n"
              "/home/me/Mods %20/MyTex.TXD|MyTex.TXD|MyTex.TXD|%1sky|32|28|4212\r\n"
              "||||||\r\n");

    RecordTable loaded = makeExportTable();
    // A row that was there before must be replaced: the count below is 3, not 4.
    add(loaded, item(1, "/old.img", "old.txd", "old", 1, 1, 1));
    loadExportList(folder / "list.txt", loaded);
    ASSERT_EQ(loaded.count(), 3);
    for (int row = 0; row < 3; ++row) {
        ExportItem expected = items[size_t(row)];
        expected.pos = row + 1;
        // The operator lives in an unnamed namespace, which argument-dependent lookup from gtest's
        // own templates does not search, so it is called here directly.
        EXPECT_TRUE(exportItemAt(loaded, row) == expected) << "row " << row;
    }
    saveExportList(folder / "again.txt", loaded);
    EXPECT_EQ(fileText(folder / "again.txt"), fileText(folder / "list.txt"));
}

struct ReadCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines; // each item written back as a line
    std::string error;              // empty: no error
};

// gtest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ExportListRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ExportListRead, ReadsLinesAsTheFormatAlwaysDid)
{
    const ReadCase& c = GetParam();
    RecordTable ex = makeExportTable();
    std::string error;
    // Only Error is caught. Any other exception leaves the test body and fails the case.
    try {
        readExportList(c.text, ex, "list.txt");
    } catch (const Error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error);
    std::vector<std::string> lines;
    // The rows are checked after an error too, since the lines before the bad one must stay loaded
    // and be numbered from 1.
    for (int row = 0; row < ex.count(); ++row) {
        EXPECT_EQ(ex.integer(row, ExportField::Pos), row + 1);
        lines.push_back(exportListLine(exportItemAt(ex, row)));
    }
    EXPECT_EQ(lines, c.lines);
}

// \r\n, a lone \n and a lone \r each end one line, and an end at the very end of the text adds no
// further item. Missing fields are read as empty, and +7 is written back as 7. 2147483648 is one
// more than the largest 32-bit signed integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportListRead,
    ::testing::Values(
        ReadCase{"empty file", "", {}, ""},
        ReadCase{"blank lines are items", "\r\n\r\na|b|c|d|8|1|2", {"||||||", "||||||", "a|b|c|d|8|1|2"}, ""},
        ReadCase{"LF, CR and a last line without end", "a|b|c|d|8|1|2\nx\ry|||||-5|+7\n",
                 {"a|b|c|d|8|1|2", "x||||||", "y|||||-5|7"}, ""},
        ReadCase{"fields past the seventh are ignored", "a|b|c|d|8|1|2|extra|more", {"a|b|c|d|8|1|2"}, ""},
        ReadCase{"a bad number stops the reading after the lines before",
                 "a|b|c|d|8|1|2\r\nx|y|z|w|8|1|2\r\np|q|r|s|8|ten|2\r\nlast|||||||\r\n",
                 {"a|b|c|d|8|1|2", "x|y|z|w|8|1|2"},
                 "'ten' is not a valid integer value (line 3 of list.txt)"},
        ReadCase{"a number past 32 bits is no integer", "a|b|c|d|2147483648|1|2", {},
                 "'2147483648' is not a valid integer value (line 1 of list.txt)"},
        ReadCase{"two signs make no number", "a|b|c|d|+-5|1|2", {},
                 "'+-5' is not a valid integer value (line 1 of list.txt)"},
        ReadCase{"a blank number field between others", "a|b|c|d||1|", {"a|b|c|d||1|"}, ""}),
    testing_support::NameFromWhat());

TEST(ExportList, AListThatCannotBeOpenedLeavesTheTableAsItWas)
{
    const fs::path folder = freshFolder();
    RecordTable ex = makeExportTable();
    add(ex, item(1, "/g/gta3.img", "a.txd", "t", 0, 100, 8));
    // The failure must come before the table is cleared. This differs from a bad number, which
    // stops the reading with the earlier lines already in the table.
    EXPECT_THROW(loadExportList(folder / "missing.txt", ex), CannotOpenError);
    EXPECT_EQ(ex.count(), 1);
}

} // namespace
} // namespace tr
