#pragma once
// Why a texture has no preview: the editor shows only the three kinds whose
// pixel layout it knows (one level, uncompressed, 8, 16 or 32 bits). For any
// other record the views and the exports say what the record is instead of
// showing a picture, e.g. "32x32, 6 mipmap levels: this kind is not shown".
#include "formats/texture_entry.h"

#include <filesystem>
#include <string>

namespace tr {

// True when the texture's pixels can be turned into a picture.
inline bool isShownKind(const TextureEntry& texture) { return texture.recognised(); }

// What makes the record unlike the shown kinds ("32x32, 6 mipmap levels"),
// read from its TypeWord in the data file; file errors are raised.
std::string unshownKindDescription(const std::filesystem::path& dataFile, const TextureEntry& texture);

// The description followed by ": this kind is not shown".
std::string unshownKindNotice(const std::filesystem::path& dataFile, const TextureEntry& texture);

} // namespace tr
