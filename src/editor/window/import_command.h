#pragma once
// The two import commands: a picture written over the pixels of an existing
// texture, in place, or, when the preview's size, kind or level choices ask
// for it, the texture made anew in that shape.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace tr {

// The texture an import goes into, as the main window lists it.
struct ImportTarget {
    std::filesystem::path dataFile;   // the file written in place (the .img of a .dir)
    std::filesystem::path chosenFile; // as opened (.dir, .img, .txd): a reshaped import rebuilds through it
    ResourceEntry dictionary;         // bounds what an in-place write may touch
    TextureEntry texture;
};

// What an import did; false when nothing was written.
enum ImportOutcome : int {
    NothingImported = 0,
    ImportedInPlace, // the texture's pixels, where they were
    ImportedAnew,    // the texture made anew in another shape, its dictionary rebuilt
};

// "Import Texture" (withAlpha false) and "Import Texture + Alpha" (true) on
// the target. The main window then shows the texture anew (and lists the
// dictionary anew after ImportedAnew). A picture already chosen (dropped
// on the preview) takes the place of the first open dialog.
ImportOutcome runImportCommand(QWidget* parent, const ImportTarget& target, bool withAlpha,
                               const std::optional<std::filesystem::path>& chosenPicture = std::nullopt);

} // namespace tr
