// The export list holds one row per item, bound field by field to
// ExportItem.
#include "editor/core/export_item.h"

#include "table/row_binding.h"

namespace tr {

namespace {

const RowBindings<ExportItem>& bindings()
{
    static const RowBindings<ExportItem> all = {
        {ExportField::Pos, FieldType::Integer, 0, &ExportItem::pos},
        {ExportField::IMGName, FieldType::Text, ExportIMGNameWidth, &ExportItem::imgName},
        {ExportField::TXDName, FieldType::Text, ExportTXDNameWidth, &ExportItem::txdName},
        {ExportField::ImageName, FieldType::Text, ExportImageNameWidth, &ExportItem::imageName},
        {ExportField::FPos, FieldType::Integer, 0, &ExportItem::fpos},
        {ExportField::Size, FieldType::Integer, 0, &ExportItem::size},
        {ExportField::Bits, FieldType::Integer, 0, &ExportItem::bits},
        {ExportField::IMGNameDir, FieldType::Text, ExportIMGNameDirWidth, &ExportItem::imgNameDir},
    };
    return all;
}

} // namespace

RecordTable makeExportTable() { return RecordTable(fieldsOf(bindings()), ExportTableReserve); }

void setExportFields(RecordTable& table, const ExportItem& item) { setRowFields(table, bindings(), item); }

ExportItem exportItemAt(const RecordTable& table, int row) { return rowOf(table, bindings(), row); }

std::vector<ExportItem> exportItemsOf(const RecordTable& table)
{
    std::vector<ExportItem> items;
    items.reserve(size_t(table.count()));
    for (int row = 0; row < table.count(); ++row)
        items.push_back(exportItemAt(table, row));
    return items;
}

int32_t nextItemNumber(const RecordTable& table)
{
    return table.isEmpty() ? 1 : table.integer(table.count() - 1, ExportField::Pos) + 1;
}

ExportItem exportItemFor(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                         const TextureEntry& texture)
{
    ExportItem item;
    item.imgName = dataFile.filename().string();
    item.imgNameDir = dataFile.string();
    item.txdName = dictionary.name;
    item.imageName = texture.name;
    // A kind beyond the classic three has no Bits of its own; the item
    // then holds the depth its record stores (0 when that is not known),
    // as texrigger --list shows it and the mod carries it.
    item.fpos = texture.fpos;
    item.size = texture.sizeBytes;
    item.bits = texture.bits.value_or(texture.depth);
    return item;
}

} // namespace tr
