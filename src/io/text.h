#pragma once
// Names in game files and mod files are single-byte text, and the system
// compares them without regard to letter case wherever it matches them
// (entries, dictionaries, textures, mod entries, file names from Windows).
// "Letter case" means the ASCII letters A to Z only: bytes 128 to 255 are
// compared as they are, because their meaning depends on a code page the
// files do not name, and the game itself folds ASCII letters alone.
#include <string>
#include <string_view>

namespace tr {

// The ASCII letter folded to lower case; every other byte unchanged.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// <0, 0 or >0 as a sorts before, with or after b, letters folded.
int compareTextNoCase(std::string_view a, std::string_view b);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);
bool containsNoCase(std::string_view text, std::string_view part);
std::string toLowerAscii(std::string_view text);

// Names come from game files and may hold any byte; a tab or a line end
// inside one would break the rows other programs read, so the listing
// commands write control bytes (and the backslash that starts an escape)
// escaped: \t, \n, \xNN and \\.
std::string escapedCell(std::string_view text);

} // namespace tr
