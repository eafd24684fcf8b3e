#pragma once
// One item of the export list and the table `Ex` the export window keeps
// them in: where a texture lives (file, dictionary, texture name) and which
// bytes of that file are its record, so "Create Mod" can read them again
// when the mod is written, whatever happened to the file since.
//
// The three numbers of an item are optionals: a list file may leave them
// empty (a blank line gives an item with no numbers at all), and such an
// item shows empty cells rather than zeros, as the list file had it.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "table/record_table.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tr {

struct ExportItem {
    int32_t pos = 0;             // item number, unique in the list; the mod entry is "pos" + number
    std::string imgName;         // file name of the source file, without folder
    std::string txdName;         // the dictionary's name (archive entry, or the loose file's name)
    std::string imageName;       // the texture's name
    std::optional<int32_t> fpos; // byte offset of the texture record in the source file
    std::optional<int32_t> size; // bytes of the record up to the end of its pixels
    std::optional<int32_t> bits; // bits per pixel
    std::string imgNameDir;      // full path of the source file: the ".img" or the loose ".txd"
};

// The export list's fields, in declared order.
namespace ExportField {
inline constexpr FieldId Pos{0, "Pos"};
inline constexpr FieldId IMGName{1, "IMGName"};
inline constexpr FieldId TXDName{2, "TXDName"};
inline constexpr FieldId ImageName{3, "ImageName"};
inline constexpr FieldId FPos{4, "FPos"};
inline constexpr FieldId Size{5, "Size"};
inline constexpr FieldId Bits{6, "Bits"};
inline constexpr FieldId IMGNameDir{7, "IMGNameDir"};
} // namespace ExportField

// Declared widths of the text fields, in characters; longer values are cut
// when stored.
constexpr int ExportIMGNameWidth = 40;
constexpr int ExportTXDNameWidth = 32;
constexpr int ExportImageNameWidth = 32;
constexpr int ExportIMGNameDirWidth = 200;

// Room reserved when the table is made; a size hint, not a limit.
constexpr size_t ExportTableReserve = 5000;

RecordTable makeExportTable();

// Sets the fields of the row being appended (the caller posts it).
void setExportFields(RecordTable& table, const ExportItem& item);
ExportItem exportItemAt(const RecordTable& table, int row);
std::vector<ExportItem> exportItemsOf(const RecordTable& table);

// The number the next added item gets: 1 for an empty list, else the last
// row's number plus 1. Rows are only ever appended, so the last row holds
// the highest number; deleting it frees its number again.
int32_t nextItemNumber(const RecordTable& table);

// The item "Add to export list" makes of a texture of the open resource
// (numbered by the caller).
ExportItem exportItemFor(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                         const TextureEntry& texture);

} // namespace tr
