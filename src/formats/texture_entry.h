#pragma once
// One texture record of a texture dictionary as the texture table lists it.
//
// Fields that an unrecognised record leaves empty are optionals here: they
// become empty cells in the table (read as 0 or false), which is how the grid
// and the sorts tell such a row apart from a texture whose size is 0.
#include "table/record_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tr {

struct TextureEntry {
    int32_t pos = 0;                 // place in the dictionary, from 1
    int32_t dirId = 0;               // Pos of the dictionary's directory entry
    std::string name;                // texture name
    std::string desc;                // mask name, often empty
    std::optional<int32_t> size;     // size word: bytes of pixel data
    std::string type;                // "8bit paletted", "16bit", "32bit", "DXT1", ... ("damaged")
    std::string dimensions;          // "<width>x<height>"
    std::optional<int32_t> imagePos; // byte offset of the palette (8 bits) or size word
    std::optional<bool> paletted;
    int32_t width = 0;
    int32_t height = 0;
    std::optional<int32_t> bits;     // 8, 16 or 32 (classic kinds only)
    int32_t sizeBytes = 0;           // record length without its closing chunk header
    int32_t fpos = 0;                // byte offset of the record in the data file
    std::optional<int32_t> levels;   // mip levels stored
    std::string format;              // pixel layout: "DXT1", "PAL8", "565", ...
    std::string problem;             // why a damaged record cannot be used; empty when sound
    int32_t depth = 0;               // bits per pixel the record stores, every sound kind (not a table field)

    // True for the three classic kinds (8-bit paletted, 16-bit, 32-bit, one
    // level), whose rows carry Bits, Paletted and ImagePos.
    bool recognised() const { return bits.has_value() && imagePos.has_value(); }
    // True for a sound record of any kind a decoder knows.
    bool shown() const { return problem.empty() && !format.empty() && !type.empty() && type != "unknown kind"; }
};

// The texture table's fields, in declared order.
namespace TextureField {
inline constexpr FieldId Pos{0, "Pos"};
inline constexpr FieldId DirID{1, "DirID"};
inline constexpr FieldId Name{2, "Name"};
inline constexpr FieldId Desc{3, "Desc"};
inline constexpr FieldId Size{4, "Size"};
inline constexpr FieldId Type{5, "Type"};
inline constexpr FieldId Dimensions{6, "Dimensions"};
inline constexpr FieldId ImagePos{7, "ImagePos"};
inline constexpr FieldId Paletted{8, "Paletted"};
inline constexpr FieldId Width{9, "Width"};
inline constexpr FieldId Height{10, "Height"};
inline constexpr FieldId Bits{11, "Bits"};
inline constexpr FieldId SizeBytes{12, "SizeBytes"};
inline constexpr FieldId FPos{13, "FPos"};
inline constexpr FieldId Levels{14, "Levels"};
inline constexpr FieldId Format{15, "Format"};
inline constexpr FieldId Problem{16, "Problem"};
constexpr int Count = 17; // tables that extend the row add theirs from here
} // namespace TextureField

constexpr size_t TextureTableReserve = 5000;
constexpr int TextureNameWidth = 32;
constexpr int TextureDescWidth = 32;
constexpr int TextureTypeWidth = 40;
constexpr int TextureDimensionsWidth = 40;
constexpr int TextureFormatWidth = 60;
constexpr int TextureProblemWidth = 200;

RecordTable makeTextureTable();

// The field definitions alone, for tables that extend the texture row with
// fields of their own behind these.
std::vector<FieldDef> textureTableFields();

// Appends and posts one row; empty optionals stay empty fields.
void appendTextureEntry(RecordTable& table, const TextureEntry& texture);
// The same without the post, for tables that fill fields of their own.
void setTextureFields(RecordTable& table, const TextureEntry& texture);

// Reads a row back; empty fields become empty optionals (or "" for Type).
TextureEntry textureEntryAt(const RecordTable& table, int row);

} // namespace tr
