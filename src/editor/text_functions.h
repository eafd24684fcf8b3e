#pragma once
// The two small text tools the editor's windows share: placeholder filling
// for sort orders and list-file lines, and cutting a line into its fields.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tr {

// A value handed to Param. Only 16-bit and 32-bit integers and texts fill a
// placeholder; every other kind stands for empty text, as the list-file and
// sort-order templates were always written to expect.
using ParamValue = std::variant<std::string, int16_t, int32_t, bool, double, int8_t, uint8_t, int64_t>;

// For k = 1..n in this order, every "%k" in the text so far becomes the k-th
// value (integers in decimal). Each step works on the result of the one
// before, so a value may itself bring a placeholder for a later step.
std::string Param(std::string_view format, const std::vector<ParamValue>& values);

// The same filling in one pass over the format: each "%k" of the format
// itself becomes the k-th value, and a value's own text is never searched
// for placeholders. Gives what Param gives whenever no value holds a "%"
// followed by a digit; for texts that came from the user's files (a folder
// named "Mods %20" say), where Param would put a later value into the
// middle of an earlier one, it keeps every value as it is.
std::string fillPlaceholdersOnce(std::string_view format, const std::vector<ParamValue>& values);

// The field with the given number (1 to 100) of data cut at every separator:
// data without a separator is field 1, empty data gives empty text, and an
// index past the last field gives empty text.
std::string Split(std::string_view data, char separator, int index);

} // namespace tr
