// The texture table keeps one row per texture record. A record of a kind the
// reader does not know still gets a row, so the user sees that it exists, but
// the fields that only a known kind can fill (Size, Type, ImagePos, Paletted,
// Bits) stay empty; the optionals of TextureEntry carry that emptiness to and
// from the table, where an empty cell sorts first and reads as 0.
#include "formats/texture_entry.h"

#include "table/row_binding.h"

namespace tr {

namespace {

const RowBindings<TextureEntry>& bindings()
{
    static const RowBindings<TextureEntry> all = {
        {TextureField::Pos, FieldType::Integer, 0, &TextureEntry::pos},
        {TextureField::DirID, FieldType::Integer, 0, &TextureEntry::dirId},
        {TextureField::Name, FieldType::Text, TextureNameWidth, &TextureEntry::name},
        {TextureField::Desc, FieldType::Text, TextureDescWidth, &TextureEntry::desc},
        {TextureField::Size, FieldType::Integer, 0, &TextureEntry::size},
        {TextureField::Type, FieldType::Text, TextureTypeWidth, &TextureEntry::type},
        {TextureField::Dimensions, FieldType::Text, TextureDimensionsWidth, &TextureEntry::dimensions},
        {TextureField::ImagePos, FieldType::Integer, 0, &TextureEntry::imagePos},
        {TextureField::Paletted, FieldType::Boolean, 0, &TextureEntry::paletted},
        {TextureField::Width, FieldType::Integer, 0, &TextureEntry::width},
        {TextureField::Height, FieldType::Integer, 0, &TextureEntry::height},
        {TextureField::Bits, FieldType::Integer, 0, &TextureEntry::bits},
        {TextureField::SizeBytes, FieldType::Integer, 0, &TextureEntry::sizeBytes},
        {TextureField::FPos, FieldType::Integer, 0, &TextureEntry::fpos},
        {TextureField::Levels, FieldType::Integer, 0, &TextureEntry::levels},
        {TextureField::Format, FieldType::Text, TextureFormatWidth, &TextureEntry::format},
        {TextureField::Problem, FieldType::Text, TextureProblemWidth, &TextureEntry::problem},
    };
    return all;
}

} // namespace

std::vector<FieldDef> textureTableFields() { return fieldsOf(bindings()); }

RecordTable makeTextureTable() { return RecordTable(textureTableFields(), TextureTableReserve); }

void appendTextureEntry(RecordTable& table, const TextureEntry& texture) { appendRowOf(table, bindings(), texture); }

void setTextureFields(RecordTable& table, const TextureEntry& texture) { setRowFields(table, bindings(), texture); }

TextureEntry textureEntryAt(const RecordTable& table, int row) { return rowOf(table, bindings(), row); }

} // namespace tr
