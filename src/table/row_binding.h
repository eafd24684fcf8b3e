#pragma once
// A plain struct bound to the fields of a RecordTable.
//
// Readers produce rows as structs (ResourceEntry, TextureEntry, export and
// patch items) and commands want them back as structs; the table in between
// is what the grids, sorts and searches work on. One list of bindings per
// row type says, for each field in declared order, its name, type, width
// and the struct member that fills it, so the table layout, the code that
// fills a row and the code that reads it back cannot drift apart.
//
// An optional member stays an empty field while it holds nothing (an empty
// cell, sorting first, reading as 0); a field bound to no member (declared
// for the grids or for later commands, never filled by the reader) stays
// empty too. Tables may add fields of their own behind the bound ones.
#include "table/record_table.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tr {

template <class Row>
struct FieldBinding {
    using Member = std::variant<std::monostate, int32_t Row::*, int64_t Row::*, bool Row::*, std::string Row::*,
                                std::optional<int32_t> Row::*, std::optional<bool> Row::*>;
    FieldId id;
    FieldType type = FieldType::Integer;
    int width = 0; // declared width of a text field, in characters
    Member member;
};

template <class Row>
using RowBindings = std::vector<FieldBinding<Row>>;

// The field definitions of the bound fields, in declared order.
template <class Row>
std::vector<FieldDef> fieldsOf(const RowBindings<Row>& bindings)
{
    std::vector<FieldDef> fields;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const FieldBinding<Row>& b = bindings[i];
        if (b.id.index != int(i))
            throw std::logic_error("field " + std::string(b.id.name) + " is bound out of its declared place");
        fields.push_back({std::string(b.id.name), b.type, b.width});
    }
    return fields;
}

// Sets the bound fields of the row being appended from the struct.
template <class Row>
void setRowFields(RecordTable& table, const RowBindings<Row>& bindings, const Row& row)
{
    for (const FieldBinding<Row>& b : bindings) {
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, std::monostate>) {
                    return;
                } else {
                    const auto& v = row.*member;
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::optional<int32_t>> || std::is_same_v<V, std::optional<bool>>) {
                        if (v)
                            table.set(b.id.index, Value(*v));
                    } else {
                        table.set(b.id.index, Value(v));
                    }
                }
            },
            b.member);
    }
}

// Appends and posts one row made from the struct.
template <class Row>
void appendRowOf(RecordTable& table, const RowBindings<Row>& bindings, const Row& row)
{
    table.append();
    setRowFields(table, bindings, row);
    table.post();
}

// Reads a row back into the struct; empty fields leave optionals empty.
template <class Row>
Row rowOf(const RecordTable& table, const RowBindings<Row>& bindings, int index)
{
    Row row;
    for (const FieldBinding<Row>& b : bindings) {
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (!std::is_same_v<M, std::monostate>) {
                    auto& v = row.*member;
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, int32_t>)
                        v = table.integer(index, b.id);
                    else if constexpr (std::is_same_v<V, int64_t>)
                        v = table.largeInteger(index, b.id);
                    else if constexpr (std::is_same_v<V, bool>)
                        v = table.boolean(index, b.id);
                    else if constexpr (std::is_same_v<V, std::string>)
                        v = table.text(index, b.id);
                    else if constexpr (std::is_same_v<V, std::optional<int32_t>>)
                        v = table.isNull(index, b.id) ? std::nullopt : std::optional<int32_t>(table.integer(index, b.id));
                    else
                        v = table.isNull(index, b.id) ? std::nullopt : std::optional<bool>(table.boolean(index, b.id));
                }
            },
            b.member);
    }
    return row;
}

} // namespace tr
