#pragma once
// The two import commands: a picture written over the pixels of an existing
// texture, in place.
#include "formats/texture_entry.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace tr {

// "Import Texture" (withAlpha false) and "Import Texture + Alpha" (true) on
// the given texture of dataFile. True when the file was written; the main
// window then shows the texture anew.
bool runImportCommand(QWidget* parent, const std::filesystem::path& dataFile, const TextureEntry& texture,
                      bool withAlpha);

// texrigger --import PATH ENTRY TEXTURE PICTURE [ALPHA_PICTURE]: the same
// work without windows; refusals are raised as tr::Error.
void runHeadlessImport(const std::filesystem::path& chosen, const std::string& entry, const std::string& texture,
                       const std::filesystem::path& picture, const std::optional<std::filesystem::path>& alpha);

} // namespace tr
