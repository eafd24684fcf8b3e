#pragma once
// Why a texture has no picture: the editor decodes every kind the PC games
// store, so a row without one is either damaged (its own sizes do not add
// up) or of a pixel format no decoder knows. For those rows the views and
// the exports say what the record is instead of showing a picture, e.g.
// "8x8, damaged: its pixels reach past the end of its chunk".
#include "formats/texture_entry.h"

#include <filesystem>
#include <string>

namespace tr {

// True when the texture's pixels can be turned into a picture.
inline bool isShownKind(const TextureEntry& texture) { return texture.recognised() || texture.shown(); }

// What keeps the record from showing ("8x8, damaged: ..." or "8x8, unknown
// kind (platform 8, format ...)"), from its row.
std::string unshownKindDescription(const std::filesystem::path& dataFile, const TextureEntry& texture);

// The description followed by ": this kind is not shown".
std::string unshownKindNotice(const std::filesystem::path& dataFile, const TextureEntry& texture);

} // namespace tr
