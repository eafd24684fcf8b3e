#pragma once
// The export list file: a text file of one line per item, in list order,
// each line ended by CR LF, no header line. A line holds seven fields
// separated by "|":
//
//   1 IMGNameDir  full path of the source file
//   2 IMGName     its file name
//   3 TXDName     the dictionary
//   4 ImageName   the texture
//   5 Bits        decimal, or empty
//   6 FPos        decimal, or empty
//   7 Size        decimal, or empty
//
// The item number is not written: loading numbers the items 1, 2, 3, ... in
// file order. Characters are single bytes, as the table holds them.
//
// Reading is lenient where the format always was: a line of fewer fields
// leaves the rest empty, fields past the seventh are ignored, a blank line
// is an item with empty names and no numbers. A number field that is
// neither empty nor a whole number stops the reading with an error naming
// the line; the items of the lines before it stay in the list.
#include "editor/core/export_item.h"
#include "table/record_table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

// The template every line is built from, one placeholder per field.
inline constexpr std::string_view ExportListLineTemplate = "%1|%2|%3|%4|%5|%6|%7";
// The separator of the fields and the line end written.
inline constexpr char ExportListSeparator = '|';
inline constexpr std::string_view ExportListLineEnd = "\r\n";

// One item's line, without its line end.
std::string exportListLine(const ExportItem& item);

// The item a line describes, numbered pos. `where` words the error of a
// bad number (e.g. "line 3 of list.txt").
ExportItem exportItemFromLine(std::string_view line, int32_t pos, const std::string& where);

// The lines of a text: each ends at CR LF, LF or a lone CR; the text after
// the last line end is one more line unless it is empty.
std::vector<std::string_view> textLines(std::string_view text);

// "Save List": every row of the table, first to last, written to a new file
// that replaces the target only once complete.
void saveExportList(const std::filesystem::path& target, const RecordTable& table);

// "Load List": empties the table and appends one row per line of the text,
// numbered from 1; `source` names the text in errors.
void readExportList(std::string_view text, RecordTable& table, const std::string& source);
// The same for a file.
void loadExportList(const std::filesystem::path& file, RecordTable& table);

} // namespace tr
