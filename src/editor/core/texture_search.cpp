/*
 * Flattens the texture rows of an archive's dictionaries into one index, then answers name
 * searches from it without opening the data file. A dictionary that raises Error adds a problem
 * and the loop moves on. Searches copy their matches, leaving the index unchanged.
 */
#include "editor/core/texture_search.h"

#include "editor/core/resource_listing.h"
#include "io/error.h"
#include "io/text.h"

#include <algorithm>

namespace tr {

TextureIndex indexTextures(const std::filesystem::path& dataFile, const std::vector<ResourceEntry>& entries,
                           const ProgressStep& progress)
{
    // Collected first so that progress can be given the total; the pointers are into entries.
    std::vector<const ResourceEntry*> dictionaries;
    for (const ResourceEntry& entry : entries)
        if (isTextureDictionaryName(entry.name))
            dictionaries.push_back(&entry);
    TextureIndex index;
    RecordTable textures = makeTextureTable();
    for (size_t i = 0; i < dictionaries.size(); ++i) {
        const ResourceEntry& entry = *dictionaries[i];
        // The table is shared, so rows left from the previous dictionary would be indexed again
        // under this one's name.
        textures.clear();
        try {
            listTextures(dataFile, entry, textures, DefaultTextureSortField);
        } catch (const Error& error) {
            index.problems.push_back(error.what());
        }
        // Outside the try, so rows listed before an Error still count.
        for (int row = 0; row < textures.count(); ++row)
            index.textures.push_back({entry.name, textureEntryAt(textures, row)});
        if (progress && !progress(i + 1, dictionaries.size()))
            break;
    }
    return index;
}

std::vector<FoundTexture> findTextures(const TextureIndex& index, std::string_view text)
{
    std::vector<FoundTexture> found;
    for (const FoundTexture& entry : index.textures)
        if (containsNoCase(entry.texture.name, text))
            found.push_back(entry);
    // Stable, so textures whose two names differ only in case keep their index order.
    std::stable_sort(found.begin(), found.end(), [](const FoundTexture& a, const FoundTexture& b) {
        if (const int byDictionary = compareTextNoCase(a.dictionary, b.dictionary); byDictionary != 0)
            return byDictionary < 0;
        return compareTextNoCase(a.texture.name, b.texture.name) < 0;
    });
    return found;
}

} // namespace tr
