/*
 * Converts between rows of the export table and the "|"-separated text of a list file. Saving
 * takes each row as an ExportItem, fills the line template with it and gathers the text in one
 * string before the target is touched. Loading goes the other way: the file's bytes are cut into
 * line views, each line becomes an ExportItem, and each item is appended as a row. The field order
 * lives in two places, the template in the header and the piece numbers here, and the two have to
 * agree.
 */
#include "editor/core/export_list_file.h"

#include "editor/core/text_functions.h"
#include "io/error.h"
#include "io/file.h"
#include "io/replacing_file.h"

#include <charconv>
#include <optional>

namespace tr {

namespace {

// Fields of a line, numbered as Split numbers them.
constexpr int IMGNameDirPiece = 1;
// These numbers follow the order of ExportListLineTemplate, not that of ExportItem's members: Bits
// comes before FPos and Size in a line but after them in the struct.
constexpr int IMGNamePiece = 2;
constexpr int TXDNamePiece = 3;
constexpr int ImageNamePiece = 4;
constexpr int BitsPiece = 5;
constexpr int FPosPiece = 6;
constexpr int SizePiece = 7;

// An unset number becomes empty text while a stored 0 becomes "0", so numberField can tell the two
// apart when the line is read back.
ParamValue numberText(const std::optional<int32_t>& number)
{
    return number ? ParamValue(*number) : ParamValue(std::string());
}

// An empty field leaves the number unset; anything else must be a whole
// number of 32 bits, an optional sign and decimal digits.
std::optional<int32_t> numberField(const std::string& piece, const std::string& where)
{
    if (piece.empty())
        return std::nullopt;
    std::string_view digits = piece;
    if (digits.front() == '+')
        digits.remove_prefix(1); // from_chars takes a "-" only
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Each test catches something different: a lone "+" leaves no digits, "+-5" would otherwise
    // parse as -5, "2147483648" overflows and sets ec, and "12x" stops with end before the x.
    if (digits.empty() || (piece.front() == '+' && digits.front() == '-') || ec != std::errc() ||
        end != digits.data() + digits.size())
        throw Error("'" + piece + "' is not a valid integer value (" + where + ")");
    return number;
}

} // namespace

std::string exportListLine(const ExportItem& item)
{
    // Filled in one pass: a path or name holding "%2" stays as it is.
    return fillPlaceholdersOnce(ExportListLineTemplate,
                                {item.imgNameDir, item.imgName, item.txdName, item.imageName,
                                 numberText(item.bits), numberText(item.fpos), numberText(item.size)});
}

ExportItem exportItemFromLine(std::string_view line, int32_t pos, const std::string& where)
{
    ExportItem item;
    item.pos = pos;
    item.imgNameDir = Split(line, ExportListSeparator, IMGNameDirPiece);
    item.imgName = Split(line, ExportListSeparator, IMGNamePiece);
    item.txdName = Split(line, ExportListSeparator, TXDNamePiece);
    item.imageName = Split(line, ExportListSeparator, ImageNamePiece);
    item.bits = numberField(Split(line, ExportListSeparator, BitsPiece), where);
    item.fpos = numberField(Split(line, ExportListSeparator, FPosPiece), where);
    item.size = numberField(Split(line, ExportListSeparator, SizePiece), where);
    return item;
}

// The views point into text and copy nothing, so the caller's buffer must outlive the returned
// vector.
std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one line end: for "a\r\nb" end is 1 and the next start is 3. In "a\n\nb"
        // each LF ends a line of its own, giving an empty line between a and b.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

void saveExportList(const std::filesystem::path& target, const RecordTable& table)
{
    std::string text;
    for (int row = 0; row < table.count(); ++row) {
        text += exportListLine(exportItemAt(table, row));
        text += ExportListLineEnd;
    }
    replaceWholeFile(target, text.data(), text.size());
}

void readExportList(std::string_view text, RecordTable& table, const std::string& source)
{
    table.clear();
    int32_t number = 1;
    int lineNumber = 0;
    for (std::string_view line : textLines(text)) {
        ++lineNumber;
        // The whole line is read before its row starts, so a bad number
        // adds no half-filled row.
        const ExportItem item =
            exportItemFromLine(line, number, "line " + std::to_string(lineNumber) + " of " + source);
        table.append();
        setExportFields(table, item);
        table.post();
        ++number;
    }
}

void loadExportList(const std::filesystem::path& file, RecordTable& table)
{
    // Reading comes before readExportList clears the table, so an error thrown here leaves the old
    // rows in place. The vector must live through the call, because the lines are views into it.
    const std::vector<uint8_t> bytes = readWholeFile(file);
    readExportList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), table,
                   file.string());
}

} // namespace tr
