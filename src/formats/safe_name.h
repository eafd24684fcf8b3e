#pragma once
// Names read from game files become file names when textures and entries
// are exported into a folder. A name that climbs out of that folder or names
// another one must never reach the file system.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

// False for an empty name and for names holding "/", "\", ".." or a NUL.
bool isSafeFileName(std::string_view name);

// The one path component a name from a game file becomes inside a chosen
// folder: every separator, control byte, ":" and other character a file
// system may refuse, every trailing dot or space (so also a name of dots
// only) becomes "_", an empty name "_", and a device name of Windows ("CON",
// "com1.txd", any case) gets a leading "_". A name without any of these
// comes back as it is.
std::string safeFileComponent(std::string_view name);

// Copy mark of export names: the second name (ignoring letter case) of a
// run gets "#2", the third "#3", ... safeFileComponent turns every "#" of a
// name into "_", so a "#" in an export name was put there by the copy
// count and by nothing else: "road#2" can only be the second "road", never
// a texture that is called so. ("_2" could be a texture of its own; "~2"
// is what a FAT or NTFS folder answers to as the short name of another
// file.)
inline constexpr char CopyMark = '#';

// The names (without extensions) a list of names is exported under, in its
// order: each made safe, and one that an earlier one already took, letter
// case ignored (the game and some file systems ignore it), gets its copy
// count. Export and import both go through here, so each export name leads
// back to the one name, at its place, that it came from.
std::vector<std::string> exportStems(const std::vector<std::string>& names);

// folder / component when that lies inside folder by its spelling (no
// parent step, no other root); else a tr::Error naming both, before
// anything is written.
std::filesystem::path pathInside(const std::filesystem::path& folder, const std::string& component);

} // namespace tr
