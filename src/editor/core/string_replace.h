#pragma once
// The rewrite Replace applies to the String field of every directory entry.
#include <string>
#include <string_view>

namespace tr {

// Every occurrence of from in text replaced by to, scanning left to right:
// occurrences do not overlap and the inserted text is not scanned again, so
// "a" -> "aa" turns "banana" into "baanaanaa". Case sensitive compares the
// bytes as they are; otherwise both texts are compared in upper case under
// the user's locale, letter by letter (text is single-byte, read as
// Latin-1; a letter whose upper case is no single such byte stays as it
// is, so positions in the upper-cased text are positions in the text). An
// empty from replaces nothing.
std::string replaceAllOccurrences(std::string_view text, std::string_view from, std::string_view to,
                                  bool caseSensitive);

} // namespace tr
