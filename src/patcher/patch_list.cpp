/*
 * Converts between file list records, PatchItem values and table rows. One set of bindings ties
 * each column to its member, and making the table, appending and reading back all go through it,
 * so a new column needs its binding there.
 */
#include "patcher/patch_list.h"

#include "table/row_binding.h"

namespace tr {

namespace {

const RowBindings<PatchItem>& bindings()
{
    static const RowBindings<PatchItem> all = {
        {PatchField::IMGName, FieldType::Text, PatchNameWidth, &PatchItem::imgName},
        {PatchField::TXDName, FieldType::Text, PatchNameWidth, &PatchItem::txdName},
        {PatchField::ImageName, FieldType::Text, PatchNameWidth, &PatchItem::imageName},
        {PatchField::ArcName, FieldType::Text, PatchNameWidth, &PatchItem::arcName},
        {PatchField::Bits, FieldType::Integer, 0, &PatchItem::bits},
    };
    return all;
}

} // namespace

RecordTable makePatchList() { return RecordTable(fieldsOf(bindings()), PatchListReserve); }

PatchItem patchItemFor(const ModFileRecord& record)
{
    // Filled by position in PatchItem's member order; the first four are all strings, so a swapped
    // pair would still compile.
    return {record.IMGName, record.TXDName, record.ImageName, record.ArcName, record.Bits};
}

void appendPatchItem(RecordTable& list, const PatchItem& item) { appendRowOf(list, bindings(), item); }

PatchItem patchItemAt(const RecordTable& list, int row) { return rowOf(list, bindings(), row); }

} // namespace tr
