// A row tells why it has no picture: a damaged record carries the reason
// its reader found, a record of an unknown pixel format carries the words
// that name the format, so a user can report exactly what the file holds.
#include "editor/core/texture_kind.h"

namespace tr {

std::string unshownKindDescription(const std::filesystem::path&, const TextureEntry& texture)
{
    std::string text = texture.dimensions;
    if (!texture.problem.empty())
        return text + ", damaged: " + texture.problem;
    text += ", " + (texture.type.empty() ? std::string("unknown kind") : texture.type);
    if (!texture.format.empty())
        text += " (" + texture.format + ")";
    return text;
}

std::string unshownKindNotice(const std::filesystem::path& dataFile, const TextureEntry& texture)
{
    return unshownKindDescription(dataFile, texture) + ": this kind is not shown";
}

} // namespace tr
