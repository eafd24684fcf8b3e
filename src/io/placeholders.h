#pragma once
// Messages, log lines, sort orders and list-file lines of both programs are
// built from templates in which "%1", "%2", ... stand for values, filled by
// FillPlaceholders (the classic design's editor calls the same rule Param):
// for k = 1..n in this order, every "%k" in the text so far becomes the k-th
// value. Each step works on the result of the one before, so a value may
// itself bring a placeholder for a later step, and "%1" is replaced inside
// "%10" too (templates stay below ten values).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tr {

// A value for a placeholder. Only 16-bit and 32-bit integers (in decimal)
// and texts fill one; every other kind stands for empty text, as the
// templates were always written to expect.
using ParamValue = std::variant<std::string, int16_t, int32_t, bool, double, int8_t, uint8_t, int64_t>;

std::string FillPlaceholders(std::string_view format, const std::vector<ParamValue>& values);

// The same filling in one pass over the format: each "%k" of the format
// itself becomes the k-th value, and a value's own text is never searched
// for placeholders. Gives what FillPlaceholders gives whenever no value holds
// a "%" followed by a digit; for texts that came from the user's files (a
// folder named "Mods %20" say), where FillPlaceholders would put a later value into the
// middle of an earlier one, it keeps every value as it is.
std::string fillPlaceholdersOnce(std::string_view format, const std::vector<ParamValue>& values);

} // namespace tr
