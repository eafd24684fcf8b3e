#pragma once
// Where a mod's target lives. A mod names each target by its bare file name
// (IMGName, e.g. "gta3.dir" or "hud.txd"); the patcher looks for it in the
// folder it searches from (the mod's folder, or the game folder given on
// the command line) and then in the game's own layout around it.
//
// Mods and game folders both come from Windows, where letter case does not
// tell names apart: a mod says "gta3.dir" where the disk holds
// "Models/GTA3.DIR". So every step of a path, folders included, is resolved
// without regard to letter case; a name spelled exactly as on the disk wins
// over other spellings, and among several other spellings the first in byte
// order is taken, so the choice does not depend on how a folder lists them.
//
// The names come from a downloaded file. One holding a separator, a parent
// step, a drive or stream colon or a NUL could reach a file outside the
// searched folders, so it is refused and never touches the file system.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

// False for names a target may not have: empty, or holding "/", "\", "..",
// ":" or a NUL (which also rules out absolute paths and drive letters).
bool isSafeTargetName(std::string_view name);

// relative (folders and a file, ".." allowed) resolved under folder without
// regard to letter case, every step but the last a folder and the last a
// file. Returns the relative path as the disk spells it, or nothing.
std::optional<std::filesystem::path> resolveNoCase(const std::filesystem::path& folder,
                                                   const std::filesystem::path& relative);

// The game layout searched for a target that is not in the search folder
// itself: "models/", "txd/", "../txd/" and "../models/" in this order, each
// one found replacing the result, so the last found wins. Returns the path
// relative to searchFolder as the disk spells it; the bare name when none
// exists (opening it then fails in the caller). A ".img" that does not
// begin "VER2" (a first-version pair's data file) is not taken.
std::filesystem::path FindTargetFile(const std::filesystem::path& searchFolder, const std::string& name);

// The folders a target is searched in, as the search goes: the search
// folder itself, then the game layout around it ("models/", "txd/",
// "../txd/", "../models/"), spelled as given; the log names them when a
// target is missing.
std::vector<std::filesystem::path> searchedFolders(const std::filesystem::path& searchFolder);

// Those of them that exist, as the disk spells them (letter case ignored),
// each once: where the journals of a game's data files lie.
std::vector<std::filesystem::path> existingSearchedFolders(const std::filesystem::path& searchFolder);

struct TargetLocation {
    bool refused = false;          // the name is unsafe; nothing was looked up
    std::string shown;             // relative to the search folder; the log shows it
    std::filesystem::path path;    // the file to open
};

// The search folder itself first (without regard to letter case), then
// FindTargetFile. A refused name keeps the name itself as shown path.
TargetLocation locateTarget(const std::filesystem::path& searchFolder, const std::string& name);

} // namespace tr
