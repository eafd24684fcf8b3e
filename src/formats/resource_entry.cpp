// The directory table holds one row per archive entry. Its columns follow the
// order the browser grid, the export list and Find and Replace were built
// against; two of them (String, NewPos) are never filled by reading but keep
// their place so every field index stays where those commands expect it.
#include "formats/resource_entry.h"

namespace tr {

namespace {

enum DirectoryField { FieldPos, FieldName, FieldSize, FieldString, FieldNewPos, FieldFPos, FieldExt };

} // namespace

RecordTable makeDirectoryTable()
{
    return RecordTable({{"Pos", FieldType::Integer, 0},
                        {"Name", FieldType::Text, DirectoryNameWidth},
                        {"Size", FieldType::Integer, 0},
                        {"String", FieldType::Text, DirectoryStringWidth},
                        {"NewPos", FieldType::Integer, 0},
                        {"FPos", FieldType::Integer, 0},
                        {"Ext", FieldType::Text, DirectoryExtWidth}},
                       DirectoryTableReserve);
}

void appendResourceEntry(RecordTable& table, const ResourceEntry& entry)
{
    table.append();
    table.set(FieldPos, entry.pos);
    table.set(FieldName, entry.name);
    table.set(FieldSize, entry.size);
    table.set(FieldFPos, entry.fpos);
    if (!entry.ext.empty())
        table.set(FieldExt, entry.ext);
    table.post();
}

ResourceEntry resourceEntryAt(const RecordTable& table, int row)
{
    ResourceEntry entry;
    entry.pos = table.integer(row, table.fieldIndex("Pos"));
    entry.name = table.text(row, table.fieldIndex("Name"));
    entry.size = table.integer(row, table.fieldIndex("Size"));
    entry.fpos = table.integer(row, table.fieldIndex("FPos"));
    entry.ext = table.text(row, table.fieldIndex("Ext"));
    return entry;
}

} // namespace tr
