/*
 * Tests an in-memory table of typed columns that has a current row, sorts by named keys, searches,
 * and tells callbacks and listening views what changed. Most tests build the same four-column
 * table, fill it through a short helper and read the Pos column back as the identity of each row,
 * so an expected order is just a list of numbers. Rows are added either in one call or by append,
 * set and post, and a row started the second way does not count until it is posted. The callbacks
 * count or record events, which pins down when they fire and when they must stay silent.
 */
#include "table/record_table.h"

#include "io/error.h"

#include <gtest/gtest.h>

namespace tr {
namespace {

// The tests address columns by number too: Pos is 0, Name 1, Ext 2 and Flag 3, so a new column
// belongs at the end.
RecordTable makeTable()
{
    return RecordTable({{"Pos", FieldType::Integer}, {"Name", FieldType::Text, 12}, {"Ext", FieldType::Text, 4},
                        {"Flag", FieldType::Boolean}});
}

// Gives three values for four fields, leaving Flag out; without ext that field gets an empty
// value. The new row becomes the current one.
void add(RecordTable& t, int pos, std::string name, Value ext = {})
{
    t.appendRow({pos, std::move(name), std::move(ext)});
}

std::vector<int> positions(const RecordTable& t)
{
    std::vector<int> out;
    for (int i = 0; i < t.count(); ++i)
        out.push_back(t.integer(i, 0));
    return out;
}

TEST(RecordTable, AppendPostCutsTextToWidthAndEmptyFieldsReadAsZero)
{
    RecordTable t = makeTable();
    t.append();
    // Sixteen letters for a field of twelve, under a field name in another case than the column's.
    t.set("name", std::string("ABCDEFGHIJKLMNOP"));
    EXPECT_TRUE(t.isEmpty()) << "a row counts only once posted";
    t.post();
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.current(), 0);
    EXPECT_EQ(t.text(0, 1), "ABCDEFGHIJKL");
    // An empty field reads as 0 or false, yet its display text is empty, so a view can still tell
    // it from a stored 0.
    EXPECT_EQ(t.integer(0, 0), 0);
    EXPECT_FALSE(t.boolean(0, 3));
    EXPECT_EQ(t.displayText(0, 0), "");
    EXPECT_THROW(t.set("Pos", std::string("x")), Error);
    EXPECT_THROW(t.fieldIndex("Nope"), Error);
}

TEST(RecordTable, SortIsCaseInsensitiveStableEmptyFirstAndKeepsCurrent)
{
    RecordTable t = makeTable();
    add(t, 1, "beta", std::string("txd"));
    add(t, 2, "Alpha", std::string("dff"));
    add(t, 3, "alpha", std::string(""));
    add(t, 4, "gamma");
    add(t, 5, "ALPHA", std::string("txd"));
    // Set before afterScroll is attached, so this move is not in the count of scrolls.
    t.setCurrent(3); // gamma
    int scrolls = 0;
    t.afterScroll = [&] { ++scrolls; };

    t.sort("Name;Pos");
    EXPECT_EQ(positions(t), (std::vector<int>{2, 3, 5, 1, 4}));
    // Gamma moves from row 3 to row 4, and the current index has to move with it.
    EXPECT_EQ(t.integer(t.current(), 0), 4) << "current row follows its row";
    EXPECT_EQ(scrolls, 1) << "a sort re-announces the current row";

    t.sort("ext;name;pos"); // field names in any case; empty text is an empty value
    // Rows 3 and 4 have no extension and come first, ordered by name; then dff (2), then the two
    // txd rows, ALPHA (5) before beta (1).
    EXPECT_EQ(positions(t), (std::vector<int>{3, 4, 2, 5, 1}));
}

TEST(RecordTable, SortTiesKeepOrderOfAdditionNotCurrentOrder)
{
    RecordTable t = makeTable();
    // Odd numbers get b and even ones a, so sorting by name must pull the two groups apart while
    // each keeps its order.
    for (int i = 1; i <= 6; ++i)
        add(t, i, i % 2 ? "b" : "a");
    t.sort("Pos");
    t.sort("Name"); // sorting by Pos first must not matter for ties
    EXPECT_EQ(positions(t), (std::vector<int>{2, 4, 6, 1, 3, 5}));
}

TEST(RecordTable, DescendingKeysReverseTheirFieldOnlyAndTiesKeepTheOrderOfAddition)
{
    RecordTable t = makeTable();
    add(t, 10, "b", std::string("txd"));
    add(t, 2, "a", std::string("dff"));
    add(t, 30, "b", std::string(""));
    add(t, 4, "a", std::string("txd"));
    add(t, 4, "c", std::string("txd"));
    struct Case {
        // Keys are separated by semicolons, the first weighing most; a leading minus reverses that
        // key alone.
        const char* order;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"-Pos", {30, 10, 4, 4, 2}},       // ties in the order of addition
        {"-Name;Pos", {4, 10, 30, 2, 4}},  // the second key ascending
        {"-Name;-Pos", {4, 30, 10, 4, 2}},
        {"-Ext;Name", {4, 10, 4, 2, 30}},  // empty values last
    };
    for (const Case& c : cases) {
        t.sort(c.order);
        EXPECT_EQ(positions(t), c.expected) << c.order;
    }
}

// The first eight letters of generic_a and generic_b are equal, so the ninth has to decide.
// Letters compare as lower case, which puts the underscore before a: generic_b precedes generica,
// whereas upper case would turn that round.
TEST(RecordTable, SortComparesTextsBeyondTheirFirstEightLetters)
{
    RecordTable t = makeTable();
    add(t, 1, "generic_b");
    add(t, 2, "GENERIC_a");
    add(t, 3, "generic");
    add(t, 4, "generica");
    add(t, 5, "Generic_a");
    t.sort("Name");
    EXPECT_EQ(positions(t), (std::vector<int>{3, 2, 5, 1, 4}));
}

TEST(RecordTable, NavigationAndAfterScroll)
{
    RecordTable t = makeTable();
    for (int i = 1; i <= 3; ++i)
        add(t, i, "n");
    std::vector<int> seen;
    t.afterScroll = [&] { seen.push_back(t.current()); };
    t.first();
    while (!t.eof())
        t.next();
    // The last next() finds no further row: it sets eof, leaves the current row at 2 and fires no
    // event, so 2 is seen once.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.current(), 2);

    t.setCurrent(1);
    t.deleteCurrent();
    EXPECT_EQ(positions(t), (std::vector<int>{1, 3}));
    // The row after the deleted one moves up into its place and becomes current.
    EXPECT_EQ(t.integer(t.current(), 0), 3);
    t.clear();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.current(), -1);
    t.first();
    // On an empty table eof holds right after first(), so a loop like the one above does not run
    // at all.
    EXPECT_TRUE(t.eof());
}

TEST(RecordTable, PostDeleteAndCancelEventsFollowTheRows)
{
    RecordTable t = makeTable();
    std::vector<std::string> events;
    // Each handler notes the row count it sees, which shows that it runs after the change:
    // deleting one of two rows records 1.
    t.afterPost = [&] { events.push_back("post " + std::to_string(t.count())); };
    t.afterDelete = [&] { events.push_back("delete " + std::to_string(t.count())); };
    t.afterCancel = [&] { events.push_back("cancel " + std::to_string(t.count())); };
    add(t, 1, "a");
    add(t, 2, "b");
    t.append();
    t.cancel();
    t.cancel(); // nothing started: no event
    t.deleteCurrent();
    // Clearing removes the remaining row without a delete event; the expected list ends with the
    // single deletion before it.
    t.clear();
    t.deleteCurrent(); // empty: no event
    EXPECT_EQ(events, (std::vector<std::string>{"post 1", "post 2", "cancel 2", "delete 1"}));
}

struct LocateCase {
    const char* field;
    const char* text;
    int startRow;
    bool found;
    int resultPos; // Pos of the current row afterwards
};

// Googletest finds this by the argument's type, so it must stay in the namespace of LocateCase; a
// failing case then prints as readable text.
void PrintTo(const LocateCase& c, std::ostream* os) { *os << c.field << " '" << c.text << "' from row " << c.startRow; }

class RecordTableLocate : public testing::TestWithParam<LocateCase> {};

TEST_P(RecordTableLocate, FindsCurrentRowFirstThenFromTop)
{
    const LocateCase& c = GetParam();
    RecordTable t = makeTable();
    add(t, 10, "gta3.img");
    add(t, 20, "Generic.txd");
    add(t, 30, "grass");
    add(t, 40, "maps");
    // Rows 0 to 3 hold Pos 10 to 40. Starting on grass (row 2), "g" stays there although gta3.img
    // comes earlier; starting on maps (row 3), it goes back to the top and finds gta3.img.
    t.setCurrent(c.startRow);
    EXPECT_EQ(t.locate(t.fieldIndex(c.field), c.text), c.found);
    EXPECT_EQ(t.integer(t.current(), 0), c.resultPos);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordTableLocate,
                         testing::Values(LocateCase{"Name", "g", 2, true, 30},   // current matches: stays
                                         LocateCase{"Name", "G", 3, true, 10},   // from the top
                                         LocateCase{"Name", "GEN", 0, true, 20}, // prefix, any case
                                         LocateCase{"Name", "x", 1, false, 20},  // nothing: stays
                                         LocateCase{"Pos", "30", 0, true, 30},   // numbers by equality
                                         LocateCase{"Pos", "3", 0, false, 10},   // no prefix match
                                         LocateCase{"Pos", "3a", 0, false, 10}   // does not convert
                                         ));

// Counts the calls and ignores the row numbers passed with them.
class CountingListener : public TableListener {
public:
    int resets = 0, rows = 0, currents = 0;
    void tableReset() override { ++resets; }
    void rowChanged(int) override { ++rows; }
    void currentChanged(int) override { ++currents; }
    void tableDestroyed() override {}
};

TEST(RecordTable, SuspendedViewsHearOneResetOnResumeButAfterScrollStillFires)
{
    RecordTable t = makeTable();
    CountingListener view;
    t.addListener(&view);
    int scrolls = 0;
    t.afterScroll = [&] { ++scrolls; };
    t.disableControls();
    // Suspends nest, so two of these need two enableControls before the view hears anything.
    t.disableControls();
    for (int i = 0; i < 100; ++i)
        add(t, i, "x");
    t.enableControls();
    EXPECT_EQ(view.resets, 0) << "nested suspends resume on the last enable";
    t.enableControls();
    EXPECT_EQ(view.resets, 1);
    EXPECT_EQ(view.currents, 1);
    // The callback is not held back as the view is: each of the 100 added rows fired it.
    EXPECT_EQ(scrolls, 100);
    // Changing a field of a row already posted reaches the view at once, with no post; the 100
    // rows added while suspended never counted as row changes.
    t.set("Name", std::string("y"));
    EXPECT_EQ(view.rows, 1);
    // The view is declared after the table and so destroyed first; the table must drop its pointer
    // before that.
    t.removeListener(&view);
}

} // namespace
} // namespace tr
