#pragma once
// The two small text tools the editor's windows share: placeholder filling
// for sort orders and list-file lines (FillPlaceholders, shared with the
// patcher and kept in src/io), and cutting a line into its fields.
#include "io/placeholders.h"

#include <string>
#include <string_view>

namespace tr {

// The field with the given number (1 to 100) of data cut at every separator:
// data without a separator is field 1, empty data gives empty text, and an
// index past the last field gives empty text.
std::string Split(std::string_view data, char separator, int index);

} // namespace tr
