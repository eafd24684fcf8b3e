#pragma once
// RecordTable: the in-memory table that holds every list both programs show
// or walk (directory entries, textures, export items, patch items).
//
// It behaves like the datasets desktop database tools bind grids to: typed,
// named fields; a current row that commands move with first()/next() and
// that the grids follow; one after-scroll event after every change of the
// current row; and a suspend/resume pair that keeps bound views from
// redrawing while a command fills or walks the table. Those semantics are
// what the windows rely on (a listing reacts to the after-scroll event, a
// fill suspends the views), so they are kept exactly rather than replaced by
// plain vectors.
//
// Values are empty until set; an empty field reads as 0, false or "".
// Text fields hold single-byte text and are cut to their declared width.
// Field names are matched without regard to letter case, so "ext;name;pos"
// and "Ext;Name;Pos" are the same sort order.
#include "io/text.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tr {

// Integer is signed 32-bit; LargeInteger signed 64-bit, for byte offsets
// and sizes read from files, which must not wrap whatever the file claims.
enum class FieldType { Integer, LargeInteger, Text, Boolean };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Integer;
    int width = 0; // declared width of a text field, in characters
};

using Value = std::variant<std::monostate, int32_t, int64_t, bool, std::string>;

// A field of a table whose layout is fixed in code: its place in the
// declared order and its name. Rows are read and written by place, which
// costs no lookup; the name serves sort orders, grids and messages.
struct FieldId {
    int index;
    std::string_view name;
};

// The ";"-separated field list a sort takes, e.g. "Name;Pos".
std::string fieldList(std::initializer_list<FieldId> fields);
// Before a field name in a sort's list: that field descending.
inline constexpr char DescendingMark = '-';

// What a bound view hears. Nothing reaches it while updates are suspended;
// resuming sends one tableReset and one currentChanged.
class TableListener {
public:
    virtual ~TableListener() = default;
    virtual void tableReset() = 0;             // rows added, removed or reordered
    virtual void rowChanged(int row) = 0;      // values of one row changed
    virtual void currentChanged(int row) = 0;  // current row moved (-1: none)
    // The table is going away; a view that outlives it must forget it.
    // Windows destroy their tables (members) before their child grids.
    virtual void tableDestroyed() = 0;
};

class RecordTable {
public:
    using Row = std::vector<Value>;

    explicit RecordTable(std::vector<FieldDef> fields, size_t reserveRows = 0);
    ~RecordTable();
    RecordTable(RecordTable&&) = default;
    RecordTable& operator=(RecordTable&&) = default;

    // --- schema
    const std::vector<FieldDef>& fields() const { return fields_; }
    int fieldCount() const { return int(fields_.size()); }
    // Index of a field by name, ignoring letter case; throws tr::Error when
    // the table has no such field.
    int fieldIndex(std::string_view name) const;
    int findField(std::string_view name) const; // -1 when absent

    // --- rows
    int count() const { return int(order_.size()); }
    bool isEmpty() const { return order_.empty(); }
    void clear();

    // Starts a new row with every field empty; set its fields with set()
    // and add it with post(), which makes it the current row. Exactly the
    // append/post pair of a dataset, so readers can fill a row field by field.
    void append();
    void set(int field, Value value);            // on the row being appended, or the current row
    void set(std::string_view field, Value value) { set(fieldIndex(field), std::move(value)); }
    void set(FieldId field, Value value) { set(field.index, std::move(value)); }
    void post();
    void cancel();                               // drops a row started by append()
    bool appending() const { return appending_; }

    // Adds a complete row in one step (fields in declared order).
    void appendRow(Row values);

    void deleteCurrent();

    // --- reading
    Value value(int row, int field) const;
    int32_t integer(int row, int field) const;       // Integer fields
    int64_t largeInteger(int row, int field) const;  // LargeInteger and Integer fields
    bool boolean(int row, int field) const;
    const std::string& text(int row, int field) const;
    bool isNull(int row, int field) const;
    // The value as a grid shows it: decimal for integers, "True"/"False",
    // empty for an empty field.
    std::string displayText(int row, int field) const;

    // Same, by a field known in code.
    Value value(int row, FieldId field) const { return value(row, field.index); }
    int32_t integer(int row, FieldId field) const { return integer(row, field.index); }
    int64_t largeInteger(int row, FieldId field) const { return largeInteger(row, field.index); }
    bool boolean(int row, FieldId field) const { return boolean(row, field.index); }
    const std::string& text(int row, FieldId field) const { return text(row, field.index); }
    bool isNull(int row, FieldId field) const { return isNull(row, field.index); }
    std::string displayText(int row, FieldId field) const { return displayText(row, field.index); }

    // Same, on the current row (which must exist).
    int32_t integer(std::string_view field) const { return integer(current_, fieldIndex(field)); }
    const std::string& text(std::string_view field) const { return text(current_, fieldIndex(field)); }
    bool boolean(std::string_view field) const { return boolean(current_, fieldIndex(field)); }
    int32_t integer(FieldId field) const { return integer(current_, field.index); }
    int64_t largeInteger(FieldId field) const { return largeInteger(current_, field.index); }
    const std::string& text(FieldId field) const { return text(current_, field.index); }
    bool boolean(FieldId field) const { return boolean(current_, field.index); }

    // --- current row
    int current() const { return current_; } // -1 when the table is empty
    void setCurrent(int row);                // fires after-scroll when it moves
    void first();
    void next();                             // past the last row sets eof()
    bool eof() const { return eof_; }

    // --- ordering and search
    // Sort on a ";"-separated list of field names, each ascending unless
    // marked descending by a leading DescendingMark ("-Size;Name"): text
    // without regard to letter case, empty values first (last when
    // descending), ties kept in the order the rows were added. The current row stays current, and that counts as a
    // change of the current row (the after-scroll event fires).
    void sort(std::string_view fieldList);

    // Finds a row whose field matches text: the current row when it does,
    // else the first match from the top. Text fields match by beginning,
    // ignoring case; other fields by equality with text converted to the
    // field's type (a text that does not convert matches nothing). The
    // found row becomes current; nothing moves when nothing matches.
    bool locate(int field, std::string_view text);
    bool locate(FieldId field, std::string_view text) { return locate(field.index, text); }

    // --- views and events
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return suspend_ > 0; }
    void addListener(TableListener* listener);
    void removeListener(TableListener* listener);

    // Runs after every change of the current row, suspended views or not.
    std::function<void()> afterScroll;
    // Run after a row was posted, after the current row was deleted, and
    // after a row started by append() was dropped by cancel(); emptying
    // the table with clear() runs none of them.
    std::function<void()> afterPost;
    std::function<void()> afterDelete;
    std::function<void()> afterCancel;

private:
    // Rows live column by column, each at a fixed slot given when it was
    // added; the visible order is a permutation of slots. Filling a table
    // costs no allocation per row (short texts stay inside their strings),
    // and a sort moves 4-byte slot numbers instead of rows. The slot number
    // is also the order of addition, the last key of every sort. Text
    // fields need no empty flag: an empty text is an empty value.
    struct Column {
        std::vector<int64_t> numbers;   // Integer, LargeInteger and Boolean fields
        std::vector<uint8_t> present;   // numbers: 0 while empty
        std::vector<std::string> texts; // Text fields
    };
    uint32_t slot(int row) const { return order_.at(size_t(row)); }
    void checked(Value& value, int field) const;
    void storeAt(uint32_t slot, int field, Value value);
    void moveTo(int row, bool always);
    void notifyReset();
    void notifyRow(int row);
    void notifyCurrent();
    bool matches(int row, int field, std::string_view text, const Value& converted) const;

    std::vector<FieldDef> fields_;
    std::vector<Column> columns_;
    std::vector<uint32_t> order_; // visible row -> slot
    uint32_t slots_ = 0;          // slots in use (deleted rows keep theirs)
    Row pending_;
    bool appending_ = false;
    int current_ = -1;
    bool eof_ = true;
    int suspend_ = 0;
    bool dirtyWhileSuspended_ = false;
    std::vector<TableListener*> listeners_;
};

} // namespace tr
