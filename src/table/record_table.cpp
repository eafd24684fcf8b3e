#include "table/record_table.h"

#include "io/error.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace tr {

namespace {

inline unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

std::vector<std::string_view> splitFieldList(std::string_view list)
{
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view name = list.substr(start, end - start);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

} // namespace

int compareTextNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = foldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = foldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compareTextNoCase(a, b) == 0;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && compareTextNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(foldAscii(static_cast<unsigned char>(c)));
    return out;
}

RecordTable::RecordTable(std::vector<FieldDef> fields, size_t reserveRows) : fields_(std::move(fields))
{
    rows_.reserve(reserveRows);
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
    rows_.clear();
    appending_ = false;
    current_ = -1;
    eof_ = true;
    notifyReset();
    notifyCurrent();
    if (hadCurrent && afterScroll)
        afterScroll();
}

void RecordTable::store(Value& slot, int field, Value value) const
{
    const FieldDef& def = fields_.at(size_t(field));
    if (std::holds_alternative<std::monostate>(value)) {
        slot = std::monostate{};
        return;
    }
    switch (def.type) {
    case FieldType::Integer:
        if (!std::holds_alternative<int32_t>(value))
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
        if (def.width > 0 && text->size() > size_t(def.width))
            text->resize(size_t(def.width));
        break;
    }
    }
    slot = std::move(value);
}

void RecordTable::append()
{
    pending_.assign(fields_.size(), Value{});
    appending_ = true;
}

void RecordTable::set(int field, Value value)
{
    if (appending_) {
        store(pending_.at(size_t(field)), field, std::move(value));
        return;
    }
    if (current_ < 0)
        throw Error("No current row");
    store(rows_[size_t(current_)].values.at(size_t(field)), field, std::move(value));
    notifyRow(current_);
}

void RecordTable::post()
{
    if (!appending_)
        return;
    appending_ = false;
    rows_.push_back(Stored{nextSequence_++, std::move(pending_)});
    pending_.clear();
    notifyReset();
    moveTo(count() - 1, true);
}

void RecordTable::cancel()
{
    appending_ = false;
    pending_.clear();
}

void RecordTable::appendRow(Row values)
{
    append();
    const size_t n = std::min(values.size(), fields_.size());
    for (size_t i = 0; i < n; ++i)
        store(pending_[i], int(i), std::move(values[i]));
    post();
}

void RecordTable::deleteCurrent()
{
    if (current_ < 0)
        return;
    rows_.erase(rows_.begin() + current_);
    if (current_ >= count())
        current_ = count() - 1;
    eof_ = rows_.empty();
    notifyReset();
    notifyCurrent();
    if (afterScroll)
        afterScroll();
}

const Value& RecordTable::value(int row, int field) const
{
    return rows_.at(size_t(row)).values.at(size_t(field));
}

int32_t RecordTable::integer(int row, int field) const
{
    const Value& v = value(row, field);
    if (auto* i = std::get_if<int32_t>(&v))
        return *i;
    return 0;
}

bool RecordTable::boolean(int row, int field) const
{
    const Value& v = value(row, field);
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    return false;
}

const std::string& RecordTable::text(int row, int field) const
{
    const Value& v = value(row, field);
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    return emptyText();
}

bool RecordTable::isNull(int row, int field) const
{
    return std::holds_alternative<std::monostate>(value(row, field));
}

std::string RecordTable::displayText(int row, int field) const
{
    const Value& v = value(row, field);
    if (auto* i = std::get_if<int32_t>(&v))
        return std::to_string(*i);
    if (auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    return {};
}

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
    eof_ = false;
}

void RecordTable::first()
{
    if (rows_.empty()) {
        eof_ = true;
        return;
    }
    moveTo(0, false);
    eof_ = false;
}

void RecordTable::next()
{
    if (current_ < 0 || current_ + 1 >= count()) {
        eof_ = true;
        return;
    }
    moveTo(current_ + 1, false);
}

void RecordTable::sort(std::string_view fieldList)
{
    std::vector<int> keys;
    for (std::string_view name : splitFieldList(fieldList))
        keys.push_back(fieldIndex(name));
    if (rows_.empty())
        return;

    const uint64_t currentSequence = current_ >= 0 ? rows_[size_t(current_)].sequence : 0;
    auto less = [&](const Stored& a, const Stored& b) {
        for (int k : keys) {
            const Value& va = a.values[size_t(k)];
            const Value& vb = b.values[size_t(k)];
            const bool na = std::holds_alternative<std::monostate>(va);
            const bool nb = std::holds_alternative<std::monostate>(vb);
            if (na || nb) {
                if (na != nb)
                    return na; // empty values first
                continue;
            }
            int c = 0;
            switch (fields_[size_t(k)].type) {
            case FieldType::Integer: {
                const int32_t ia = std::get<int32_t>(va), ib = std::get<int32_t>(vb);
                c = ia < ib ? -1 : ia > ib ? 1 : 0;
                break;
            }
            case FieldType::Boolean:
                c = int(std::get<bool>(va)) - int(std::get<bool>(vb));
                break;
            case FieldType::Text:
                c = compareTextNoCase(std::get<std::string>(va), std::get<std::string>(vb));
                break;
            }
            if (c != 0)
                return c < 0;
        }
        return a.sequence < b.sequence;
    };
    std::sort(rows_.begin(), rows_.end(), less);

    int newCurrent = -1;
    if (current_ >= 0) {
        for (int i = 0; i < count(); ++i)
            if (rows_[size_t(i)].sequence == currentSequence) {
                newCurrent = i;
                break;
            }
    }
    notifyReset();
    moveTo(newCurrent, true);
}

bool RecordTable::matches(int row, int field, std::string_view text, const Value& converted) const
{
    const Value& v = value(row, field);
    switch (fields_[size_t(field)].type) {
    case FieldType::Text:
        return startsWithNoCase(this->text(row, field), text);
    case FieldType::Integer:
    case FieldType::Boolean:
        return !std::holds_alternative<std::monostate>(v) && v == converted;
    }
    return false;
}

bool RecordTable::locate(int field, std::string_view text)
{
    if (field < 0 || field >= fieldCount() || rows_.empty())
        return false;
    Value converted;
    const FieldType type = fields_[size_t(field)].type;
    if (type == FieldType::Integer) {
        int32_t number = 0;
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return false;
        converted = number;
    } else if (type == FieldType::Boolean) {
        if (equalsNoCase(text, "true"))
            converted = true;
        else if (equalsNoCase(text, "false"))
            converted = false;
        else
            return false;
    }

    if (current_ >= 0 && matches(current_, field, text, converted)) {
        moveTo(current_, true);
        return true;
    }
    for (int i = 0; i < count(); ++i)
        if (matches(i, field, text, converted)) {
            moveTo(i, true);
            eof_ = false;
            return true;
        }
    return false;
}

void RecordTable::disableControls() { ++suspend_; }

void RecordTable::enableControls()
{
    if (suspend_ == 0)
        return;
    if (--suspend_ == 0 && dirtyWhileSuspended_) {
        dirtyWhileSuspended_ = false;
        notifyReset();
        notifyCurrent();
    }
}

void RecordTable::addListener(TableListener* listener) { listeners_.push_back(listener); }

void RecordTable::removeListener(TableListener* listener)
{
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
