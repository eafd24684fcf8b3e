#pragma once
// The two import commands: a picture written over the pixels of an existing
// texture, in place.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace tr {

// "Import Texture" (withAlpha false) and "Import Texture + Alpha" (true) on
// the given texture of the dictionary, both as the main window lists them.
// True when the file was written; the main window then shows the texture
// anew. The dictionary's entry bounds what the write may touch. A picture
// already chosen (dropped on the preview) takes the place of the first open
// dialog.
bool runImportCommand(QWidget* parent, const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                      const TextureEntry& texture, bool withAlpha,
                      const std::optional<std::filesystem::path>& chosenPicture = std::nullopt);

} // namespace tr
