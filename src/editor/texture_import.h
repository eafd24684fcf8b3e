#pragma once
// The window-free half of the two import commands: which textures take a
// picture, where a texture's pixel block lies, and the write of prepared
// pictures over it. The window's command adds its questions and previews;
// the headless command (texrigger --import) is all of it.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "formats/texture_lookup.h"
#include "pixels/import/prepared_picture.h"
#include "pixels/import/texture_writer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tr {

// Why the texture takes no picture (an import with withAlpha true takes an
// alpha picture too), or nothing when it does.
std::optional<std::string> refusalFor(const TextureEntry& texture, bool withAlpha);

// Where the texture's pixel block lies in the data file, bounded by its
// dictionary entry.
TexturePlace placeOf(const TextureEntry& texture, const ResourceEntry& dictionary);

// The colour form a colour picture is prepared to.
Reduction colourReduction(const TextureEntry& texture, bool withAlpha);

// Whether the import takes a colour picture: always but for the alpha
// import of a 32-bit texture, whose colours stay.
bool wantsColourPicture(const TextureEntry& texture, bool withAlpha);

// The prepared pictures of one import: the colour picture (absent when only
// the alpha of a 32-bit texture changes) and the alpha picture (only with
// alpha).
struct Pictures {
    std::optional<PreparedPicture> colour;
    std::optional<PreparedPicture> alpha;
};

// One import of one texture: the block as stored is read (and the place
// checked against the file) when the import begins, so a texture that cannot
// be written is refused before any picture is asked for, and the alpha
// import of a 32-bit texture merges into those bytes without reading the
// file again.
class TextureImport {
public:
    TextureImport(std::filesystem::path dataFile, TexturePlace place, bool withAlpha);

    // Encodes the pictures and writes them over the block, as one edit of
    // the data file's undo journal.
    void write(const Pictures& pictures) const;

private:
    std::filesystem::path dataFile_;
    TexturePlace place_;
    bool withAlpha_;
    std::vector<uint8_t> storedBlock_;
};

// texrigger --import / --import-alpha: the import without windows on a
// texture the lookup found. picture is the colour picture (not used by the
// alpha import of a 32-bit texture), alpha the alpha picture when one is
// imported; refusals are raised as tr::Error.
void runHeadlessImport(const TextureLocation& where, const std::optional<std::filesystem::path>& picture,
                       const std::optional<std::filesystem::path>& alpha);

} // namespace tr
