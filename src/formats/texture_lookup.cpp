#include "formats/texture_lookup.h"

#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"


namespace tr {

ByteRange entryRange(const ResourceEntry& entry) { return {entry.fpos, entry.fpos + entry.size}; }

std::optional<ResourceEntry> findEntry(const std::vector<ResourceEntry>& entries, std::string_view name)
{
    for (const ResourceEntry& e : entries)
        if (equalsNoCase(e.name, name))
            return e;
    return std::nullopt;
}

ResourceEntry entryNamed(const std::filesystem::path& chosen, std::string_view name)
{
    if (std::optional<ResourceEntry> found = findEntry(readDirectoryEntries(chosen), name))
        return *found;
    throw Error("No entry named " + std::string(name) + " in " + chosen.string());
}

std::vector<TextureEntry> texturesOf(const std::filesystem::path& dataFile, const ResourceEntry& dictionary)
{
    File file(dataFile, File::Mode::Read);
    std::vector<TextureEntry> textures;
    listDictionaryTextures(file, dictionary.fpos, dictionary.pos, dictionary.size, dictionary.name,
                           [&](const TextureEntry& t) { textures.push_back(t); });
    return textures;
}

std::optional<TextureEntry> findTexture(const std::vector<TextureEntry>& textures, std::string_view name)
{
    for (const TextureEntry& t : textures)
        if (equalsNoCase(t.name, name))
            return t;
    return std::nullopt;
}

TextureEntry textureNamed(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                          std::string_view name)
{
    if (std::optional<TextureEntry> found = findTexture(texturesOf(dataFile, dictionary), name))
        return *found;
    throw Error("No texture named " + std::string(name) + " in " + dictionary.name);
}

TextureLocation locateTexture(const std::filesystem::path& chosen, std::string_view entry, std::string_view texture)
{
    TextureLocation where;
    where.dataFile = dataFileFor(chosen);
    where.dictionary = entryNamed(chosen, entry);
    where.texture = textureNamed(where.dataFile, where.dictionary, texture);
    return where;
}

} // namespace tr
