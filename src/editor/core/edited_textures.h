#pragma once
// The textures the undo journal of a data file says were changed: what
// "Add my edits to the export list" and texrigger --make-mod-from-edits
// put on the export list, so a texture pack imported into the game files
// becomes a mod in one step.
#include "editor/core/export_item.h"

#include <filesystem>
#include <vector>

namespace tr {

// Every texture of the chosen archive (or loose dictionary) whose record
// holds bytes written by an edit still in the data file's journal, in
// directory and dictionary order, each once, numbered from 1. Dictionaries
// the journal never touched are not read.
std::vector<ExportItem> editedTextureItems(const std::filesystem::path& chosen);
// The same over entries already read (the window's directory table).
std::vector<ExportItem> editedTextureItems(const std::filesystem::path& dataFile,
                                           const std::vector<ResourceEntry>& entries);

} // namespace tr
