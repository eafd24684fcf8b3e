// The table's order and search: sort by a list of fields, locate a row by a
// field's value, as the grids' title clicks and the commands' lookups ask.
#include "table/record_table.h"

#include "io/text.h"

#include <algorithm>
#include <charconv>

namespace tr {

namespace {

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

// The first eight bytes of a text, letters folded, as one big-endian number:
// comparing two of them orders most texts without touching their strings.
uint64_t foldedPrefix(const std::string& text)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(lowerAscii(text[i])) : 0;
        key = key << 8 | c;
    }
    return key;
}

} // namespace

void RecordTable::sort(std::string_view fieldList)
{
    std::vector<int> keys;
    std::vector<bool> descending;
    for (std::string_view name : splitFieldList(fieldList)) {
        const bool down = name.front() == DescendingMark;
        if (down)
            name.remove_prefix(1);
        keys.push_back(fieldIndex(name));
        descending.push_back(down);
    }
    if (order_.empty())
        return;

    // Text keys compare by their folded prefixes first; only texts that agree
    // in their first eight bytes (and are that long) are compared in full.
    std::vector<std::vector<uint64_t>> prefixes(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        if (fields_[size_t(keys[k])].type != FieldType::Text)
            continue;
        const std::vector<std::string>& texts = columns_[size_t(keys[k])].texts;
        prefixes[k].resize(texts.size());
        for (size_t s = 0; s < texts.size(); ++s)
            prefixes[k][s] = foldedPrefix(texts[s]);
    }

    const uint32_t currentSlot = current_ >= 0 ? slot(current_) : 0;
    auto less = [&](uint32_t slotA, uint32_t slotB) {
        for (size_t k = 0; k < keys.size(); ++k) {
            // A descending key compares the two rows the other way round;
            // ties still fall to the next key and finally to the order of
            // addition, which stays ascending.
            const uint32_t a = descending[k] ? slotB : slotA;
            const uint32_t b = descending[k] ? slotA : slotB;
            const Column& c = columns_[size_t(keys[k])];
            if (fields_[size_t(keys[k])].type == FieldType::Text) {
                const uint64_t pa = prefixes[k][a], pb = prefixes[k][b];
                if (pa != pb)
                    return pa < pb;
                if (c.texts[a].size() <= 8 && c.texts[b].size() <= 8) {
                    if (c.texts[a].size() != c.texts[b].size())
                        return c.texts[a].size() < c.texts[b].size();
                    continue;
                }
                const int r = compareTextNoCase(c.texts[a], c.texts[b]);
                if (r != 0)
                    return r < 0;
                continue;
            }
            if (c.present[a] != c.present[b])
                return c.present[a] < c.present[b]; // empty values first
            if (c.numbers[a] != c.numbers[b])
                return c.numbers[a] < c.numbers[b];
        }
        return slotA < slotB; // order of addition
    };
    std::sort(order_.begin(), order_.end(), less);

    int newCurrent = -1;
    if (current_ >= 0)
        newCurrent = int(std::find(order_.begin(), order_.end(), currentSlot) - order_.begin());
    notifyReset();
    moveTo(newCurrent, true);
}

bool RecordTable::matches(int row, int field, std::string_view text, const Value& converted) const
{
    const uint32_t s = slot(row);
    const Column& c = columns_[size_t(field)];
    switch (fields_[size_t(field)].type) {
    case FieldType::Text:
        return startsWithNoCase(c.texts[s], text);
    case FieldType::Integer:
    case FieldType::LargeInteger:
        return c.present[s] && c.numbers[s] == std::get<int64_t>(converted);
    case FieldType::Boolean:
        return c.present[s] && (c.numbers[s] != 0) == std::get<bool>(converted);
    }
    return false;
}

bool RecordTable::locate(int field, std::string_view text)
{
    if (field < 0 || field >= fieldCount() || order_.empty())
        return false;
    Value converted;
    const FieldType type = fields_[size_t(field)].type;
    if (type == FieldType::Integer || type == FieldType::LargeInteger) {
        int64_t number = 0;
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return false;
        if (type == FieldType::Integer && number != int32_t(number))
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

} // namespace tr
