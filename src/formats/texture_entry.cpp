// The texture table keeps one row per texture record. A record of a kind the
// reader does not know still gets a row, so the user sees that it exists, but
// the fields that only a known kind can fill (Size, Type, ImagePos, Paletted,
// Bits) stay empty; the optionals of TextureEntry carry that emptiness to and
// from the table, where an empty cell sorts first and reads as 0.
#include "formats/texture_entry.h"

namespace tr {

namespace {

enum TextureField {
    FieldPos, FieldDirID, FieldName, FieldDesc, FieldSize, ColType, FieldDimensions,
    FieldImagePos, FieldPaletted, FieldWidth, FieldHeight, FieldBits, FieldSizeBytes, FieldFPos,
};

template <typename T>
Value optionalValue(const std::optional<T>& v)
{
    return v ? Value(*v) : Value();
}

std::optional<int32_t> optionalInteger(const RecordTable& table, int row, int field)
{
    if (table.isNull(row, field))
        return std::nullopt;
    return table.integer(row, field);
}

} // namespace

std::vector<FieldDef> textureTableFields()
{
    return {{"Pos", FieldType::Integer, 0},
            {"DirID", FieldType::Integer, 0},
            {"Name", FieldType::Text, TextureNameWidth},
            {"Desc", FieldType::Text, TextureDescWidth},
            {"Size", FieldType::Integer, 0},
            {"Type", FieldType::Text, TextureTypeWidth},
            {"Dimensions", FieldType::Text, TextureDimensionsWidth},
            {"ImagePos", FieldType::Integer, 0},
            {"Paletted", FieldType::Boolean, 0},
            {"Width", FieldType::Integer, 0},
            {"Height", FieldType::Integer, 0},
            {"Bits", FieldType::Integer, 0},
            {"SizeBytes", FieldType::Integer, 0},
            {"FPos", FieldType::Integer, 0}};
}

RecordTable makeTextureTable() { return RecordTable(textureTableFields(), TextureTableReserve); }

void appendTextureEntry(RecordTable& table, const TextureEntry& texture)
{
    table.append();
    table.set(FieldPos, texture.pos);
    table.set(FieldDirID, texture.dirId);
    table.set(FieldName, texture.name);
    table.set(FieldDesc, texture.desc);
    table.set(FieldSize, optionalValue(texture.size));
    if (!texture.type.empty())
        table.set(ColType, texture.type);
    table.set(FieldDimensions, texture.dimensions);
    table.set(FieldImagePos, optionalValue(texture.imagePos));
    table.set(FieldPaletted, optionalValue(texture.paletted));
    table.set(FieldWidth, texture.width);
    table.set(FieldHeight, texture.height);
    table.set(FieldBits, optionalValue(texture.bits));
    table.set(FieldSizeBytes, texture.sizeBytes);
    table.set(FieldFPos, texture.fpos);
    table.post();
}

TextureEntry textureEntryAt(const RecordTable& table, int row)
{
    // Looked up by name, so tables that add columns of their own behind the
    // texture fields (the patcher's index) read back alike.
    auto field = [&](std::string_view name) { return table.fieldIndex(name); };
    TextureEntry t;
    t.pos = table.integer(row, field("Pos"));
    t.dirId = table.integer(row, field("DirID"));
    t.name = table.text(row, field("Name"));
    t.desc = table.text(row, field("Desc"));
    t.size = optionalInteger(table, row, field("Size"));
    t.type = table.text(row, field("Type"));
    t.dimensions = table.text(row, field("Dimensions"));
    t.imagePos = optionalInteger(table, row, field("ImagePos"));
    if (!table.isNull(row, field("Paletted")))
        t.paletted = table.boolean(row, field("Paletted"));
    t.width = table.integer(row, field("Width"));
    t.height = table.integer(row, field("Height"));
    t.bits = optionalInteger(table, row, field("Bits"));
    t.sizeBytes = table.integer(row, field("SizeBytes"));
    t.fpos = table.integer(row, field("FPos"));
    return t;
}

} // namespace tr
