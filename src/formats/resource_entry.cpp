// The directory table holds one row per archive entry, bound field by field
// to ResourceEntry.
#include "formats/resource_entry.h"

#include "table/row_binding.h"

namespace tr {

namespace {

// Making the table, appending a row and reading one back all go through this list, so a member
// added here is covered by all three. Rows with {} bind no member but still declare their field,
// keeping the list in step with ids 0 to 6.
const RowBindings<ResourceEntry>& bindings()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const RowBindings<ResourceEntry> all = {
        {ResourceField::Pos, FieldType::Integer, 0, &ResourceEntry::pos},
        {ResourceField::Name, FieldType::Text, DirectoryNameWidth, &ResourceEntry::name},
        {ResourceField::Size, FieldType::LargeInteger, 0, &ResourceEntry::size},
        {ResourceField::String, FieldType::Text, DirectoryStringWidth, {}},
        {ResourceField::NewPos, FieldType::Integer, 0, {}},
        {ResourceField::FPos, FieldType::LargeInteger, 0, &ResourceEntry::fpos},
        {ResourceField::Ext, FieldType::Text, DirectoryExtWidth, &ResourceEntry::ext},
    };
    return all;
}

} // namespace

RecordTable makeDirectoryTable() { return RecordTable(fieldsOf(bindings()), DirectoryTableReserve); }

void appendResourceEntry(RecordTable& table, const ResourceEntry& entry) { appendRowOf(table, bindings(), entry); }

ResourceEntry resourceEntryAt(const RecordTable& table, int row) { return rowOf(table, bindings(), row); }

} // namespace tr
