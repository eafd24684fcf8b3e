/*
 * Holds typed rows in per-field columns and shows them through order_, which maps a visible row to
 * its fixed slot. A value passes checked() before storeAt() puts it in a column; for a new row it
 * waits in pending_ between append() and post(). Methods that change rows update the state first,
 * then tell the listeners, then run the callbacks, so both see the finished change. Suspension
 * holds back the listeners but not the callbacks.
 */
#include "table/record_table.h"

#include "io/error.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace tr {

namespace {

// text() returns a reference, so its answer for a field of another type must outlive the call.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

} // namespace

std::string fieldList(std::initializer_list<FieldId> fields)
{
    std::string list;
    for (const FieldId& f : fields) {
        if (!list.empty())
            list += ';';
        list += f.name;
    }
    return list;
}

// The parameter is moved from, so the column count comes from fields_; this relies on fields_
// being declared before columns_.
RecordTable::RecordTable(std::vector<FieldDef> fields, size_t reserveRows)
    : fields_(std::move(fields)), columns_(fields_.size())
{
    for (size_t f = 0; f < fields_.size(); ++f) {
        Column& c = columns_[f];
        if (fields_[f].type == FieldType::Text) {
            c.texts.reserve(reserveRows);
        } else {
            c.numbers.reserve(reserveRows);
            c.present.reserve(reserveRows);
        }
    }
    order_.reserve(reserveRows);
}

RecordTable::~RecordTable()
{
    // Walks a copy, because a listener may call removeListener() from tableDestroyed() and that
    // would invalidate the iteration.
    for (TableListener* l : std::vector<TableListener*>(listeners_))
        l->tableDestroyed();
}

int RecordTable::findField(std::string_view name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name, name))
            return int(i);
    return -1;
}

int RecordTable::fieldIndex(std::string_view name) const
{
    const int index = findField(name);
    if (index < 0)
        throw Error("Field '" + std::string(name) + "' not found");
    return index;
}

void RecordTable::clear()
{
    const bool hadCurrent = current_ >= 0;
    for (Column& c : columns_) {
        c.numbers.clear();
        c.present.clear();
        c.texts.clear();
    }
    order_.clear();
    // Slot numbers index the columns directly, so they restart at 0 together with the emptied
    // columns.
    slots_ = 0;
    appending_ = false;
    current_ = -1;
    eof_ = true;
    notifyReset();
    notifyCurrent();
    if (hadCurrent && afterScroll)
        afterScroll();
}

// Brings the value into the form storeAt() expects, in place, or throws before anything is stored.
// An empty value suits every type, and a field index out of range throws from at().
void RecordTable::checked(Value& value, int field) const
{
    const FieldDef& def = fields_.at(size_t(field));
    if (std::holds_alternative<std::monostate>(value))
        return;
    switch (def.type) {
    case FieldType::Integer:
        if (!std::holds_alternative<int32_t>(value))
            throw Error("Field '" + def.name + "' takes a number");
        break;
    case FieldType::LargeInteger:
        // storeAt() recognises just int64_t for this type; an int32_t 7 left unwidened would be
        // stored as empty.
        if (auto* small = std::get_if<int32_t>(&value))
            value = int64_t(*small);
        if (!std::holds_alternative<int64_t>(value))
            throw Error("Field '" + def.name + "' takes a number");
        break;
    case FieldType::Boolean:
        if (!std::holds_alternative<bool>(value))
            throw Error("Field '" + def.name + "' takes a Boolean");
        break;
    case FieldType::Text: {
        auto* text = std::get_if<std::string>(&value);
        if (!text)
            throw Error("Field '" + def.name + "' takes text");
        // A width of 0 means no limit; with width 4, "abcdef" becomes "abcd".
        if (def.width > 0 && text->size() > size_t(def.width))
            text->resize(size_t(def.width));
        break;
    }
    }
}

// Expects an existing slot and a value that went through checked(). An empty number is stored as 0
// with present cleared, which lets integer(), largeInteger() and boolean() read numbers without
// testing present.
void RecordTable::storeAt(uint32_t slot, int field, Value value)
{
    Column& c = columns_[size_t(field)];
    switch (fields_[size_t(field)].type) {
    case FieldType::Integer:
        c.present[slot] = std::holds_alternative<int32_t>(value);
        c.numbers[slot] = c.present[slot] ? std::get<int32_t>(value) : 0;
        break;
    case FieldType::LargeInteger:
        c.present[slot] = std::holds_alternative<int64_t>(value);
        c.numbers[slot] = c.present[slot] ? std::get<int64_t>(value) : 0;
        break;
    case FieldType::Boolean:
        c.present[slot] = std::holds_alternative<bool>(value);
        c.numbers[slot] = c.present[slot] ? int32_t(std::get<bool>(value)) : 0;
        break;
    case FieldType::Text:
        if (auto* text = std::get_if<std::string>(&value))
            c.texts[slot] = std::move(*text);
        else
            c.texts[slot].clear();
        break;
    }
}

void RecordTable::append()
{
    // Gives pending_ one empty value per field, which post() relies on, and discards a row begun
    // earlier but not posted. count() and the current row stay as they are until post().
    pending_.assign(fields_.size(), Value{});
    appending_ = true;
}

void RecordTable::set(int field, Value value)
{
    checked(value, field);
    if (appending_) {
        pending_.at(size_t(field)) = std::move(value);
        return;
    }
    if (current_ < 0)
        throw Error("No current row");
    storeAt(slot(current_), field, std::move(value));
    notifyRow(current_);
}

void RecordTable::post()
{
    if (!appending_)
        return;
    appending_ = false;
    // slots_ equals the length of each column, so the elements pushed below land at index s. Slots
    // of deleted rows are not reused: after adding three rows and deleting row 1, order_ is {0,
    // 2}, and the next post takes slot 3 as row 2.
    const uint32_t s = slots_++;
    for (size_t f = 0; f < fields_.size(); ++f) {
        Column& c = columns_[f];
        if (fields_[f].type == FieldType::Text) {
            c.texts.emplace_back();
        } else {
            c.numbers.push_back(0);
            c.present.push_back(0);
        }
        storeAt(s, int(f), std::move(pending_[f]));
    }
    order_.push_back(s);
    // The reset goes out first, so views know of the added row before currentChanged names it.
    notifyReset();
    moveTo(count() - 1, true);
    if (afterPost)
        afterPost();
}

void RecordTable::cancel()
{
    const bool wasAppending = appending_;
    appending_ = false;
    pending_.clear();
    if (wasAppending && afterCancel)
        afterCancel();
}

void RecordTable::appendRow(Row values)
{
    append();
    // Surplus values are ignored, and fields without a value stay empty.
    const size_t n = std::min(values.size(), fields_.size());
    for (size_t i = 0; i < n; ++i) {
        checked(values[i], int(i));
        pending_[i] = std::move(values[i]);
    }
    post();
}

void RecordTable::deleteCurrent()
{
    if (current_ < 0)
        return;
    // Only the order entry goes; the column data stay, since erasing them would shift the slots of
    // later rows.
    order_.erase(order_.begin() + current_);
    // The following row slides into the same number. Deleting row 2 of three leaves row 1 current,
    // and deleting the sole row gives -1.
    if (current_ >= count())
        current_ = count() - 1;
    eof_ = order_.empty();
    notifyReset();
    notifyCurrent();
    if (afterScroll)
        afterScroll();
    if (afterDelete)
        afterDelete();
}

// Tests present to tell a stored 0 or false from an empty field. A row out of range, -1 included,
// throws from slot().
Value RecordTable::value(int row, int field) const
{
    const uint32_t s = slot(row);
    const Column& c = columns_.at(size_t(field));
    switch (fields_[size_t(field)].type) {
    case FieldType::Integer:
        return c.present[s] ? Value(int32_t(c.numbers[s])) : Value();
    case FieldType::LargeInteger:
        return c.present[s] ? Value(c.numbers[s]) : Value();
    case FieldType::Boolean:
        return c.present[s] ? Value(c.numbers[s] != 0) : Value();
    case FieldType::Text:
        return c.texts[s].empty() ? Value() : Value(c.texts[s]);
    }
    return {};
}

int32_t RecordTable::integer(int row, int field) const
{
    // A LargeInteger field reads as 0 here rather than being cut to 32 bits.
    return fields_.at(size_t(field)).type == FieldType::Integer ? int32_t(columns_[size_t(field)].numbers[slot(row)])
                                                                : 0;
}

int64_t RecordTable::largeInteger(int row, int field) const
{
    const FieldType type = fields_.at(size_t(field)).type;
    return type == FieldType::Integer || type == FieldType::LargeInteger ? columns_[size_t(field)].numbers[slot(row)]
                                                                         : 0;
}

bool RecordTable::boolean(int row, int field) const
{
    return fields_.at(size_t(field)).type == FieldType::Boolean && columns_[size_t(field)].numbers[slot(row)] != 0;
}

// The reference points into the column, so adding a row, clearing the table or setting this field
// can invalidate it or change its text.
const std::string& RecordTable::text(int row, int field) const
{
    if (fields_.at(size_t(field)).type != FieldType::Text)
        return emptyText();
    return columns_[size_t(field)].texts[slot(row)];
}

bool RecordTable::isNull(int row, int field) const
{
    const uint32_t s = slot(row);
    const Column& c = columns_.at(size_t(field));
    return fields_[size_t(field)].type == FieldType::Text ? c.texts[s].empty() : !c.present[s];
}

std::string RecordTable::displayText(int row, int field) const
{
    const uint32_t s = slot(row);
    const Column& c = columns_.at(size_t(field));
    switch (fields_[size_t(field)].type) {
    case FieldType::Integer:
    case FieldType::LargeInteger:
        return c.present[s] ? std::to_string(c.numbers[s]) : std::string();
    case FieldType::Boolean:
        return c.present[s] ? (c.numbers[s] ? "True" : "False") : std::string();
    case FieldType::Text:
        return c.texts[s];
    }
    return {};
}

// Does no range check; callers pass a valid row. With always set, the events fire even when the
// row number is unchanged.
void RecordTable::moveTo(int row, bool always)
{
    const bool moved = row != current_;
    current_ = row;
    eof_ = row < 0;
    if (moved || always) {
        notifyCurrent();
        if (afterScroll)
            afterScroll();
    }
}

void RecordTable::setCurrent(int row)
{
    if (row < 0 || row >= count())
        return;
    moveTo(row, false);
    // An afterScroll handler run by moveTo() may have walked to the end itself; the call still
    // returns with eof_ false.
    eof_ = false;
}

void RecordTable::first()
{
    if (order_.empty()) {
        eof_ = true;
        return;
    }
    moveTo(0, false);
    eof_ = false;
}

void RecordTable::next()
{
    // At the last row current_ stays put and no event fires. With three rows, the third next()
    // after first() leaves row 2 current and sets eof_.
    if (current_ < 0 || current_ + 1 >= count()) {
        eof_ = true;
        return;
    }
    moveTo(current_ + 1, false);
}

// Calls nest: views stay suspended until each one is matched by enableControls().
void RecordTable::disableControls() { ++suspend_; }

void RecordTable::enableControls()
{
    if (suspend_ == 0)
        return;
    // Only the outermost call resumes, and it sends nothing if nothing changed. A hundred posts
    // inside one pair reach the views as a single reset.
    if (--suspend_ == 0 && dirtyWhileSuspended_) {
        dirtyWhileSuspended_ = false;
        notifyReset();
        notifyCurrent();
    }
}

void RecordTable::addListener(TableListener* listener) { listeners_.push_back(listener); }

void RecordTable::removeListener(TableListener* listener)
{
    // Drops every registration of the listener; addListener() does not filter duplicates, so one
    // added twice is notified twice until then.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void RecordTable::notifyReset()
{
    if (suspend_ > 0) {
        dirtyWhileSuspended_ = true;
        return;
    }
    for (TableListener* l : listeners_)
        l->tableReset();
}

void RecordTable::notifyRow(int row)
{
    // The row number is not remembered, so a change made while suspended reaches the views as a
    // full reset.
    if (suspend_ > 0) {
        dirtyWhileSuspended_ = true;
        return;
    }
    for (TableListener* l : listeners_)
        l->rowChanged(row);
}

void RecordTable::notifyCurrent()
{
    if (suspend_ > 0) {
        dirtyWhileSuspended_ = true;
        return;
    }
    for (TableListener* l : listeners_)
        l->currentChanged(current_);
}

} // namespace tr
