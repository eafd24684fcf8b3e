#pragma once
// Names read from game files become file names when textures and entries
// are exported into a folder. A name that climbs out of that folder or names
// another one must never reach the file system.
#include <string_view>

namespace tr {

// False for an empty name and for names holding "/", "\", ".." or a NUL.
bool isSafeFileName(std::string_view name);

} // namespace tr
