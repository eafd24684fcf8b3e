/*
 * Fills record tables with a resource's directory or a dictionary's textures, puts them in listing
 * order and leaves them on the first row. The remaining helpers recognise dictionary names, build
 * the sort order and find rows by text.
 */
#include "editor/core/resource_listing.h"

#include "editor/core/text_functions.h"
#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"

namespace tr {

std::filesystem::path openResource(const std::filesystem::path& chosen, RecordTable& directory)
{
    const std::filesystem::path dataFile = dataFileFor(chosen);
    ReadDirectory(chosen, directory);
    // Only an archive is sorted; other choices keep the order in which they were read.
    if (resourceKindOf(chosen) == ResourceKind::Archive)
        directory.sort(DirectoryOpenOrder);
    directory.first();
    return dataFile;
}

bool isTextureDictionaryName(std::string_view name)
{
    return containsNoCase(name, ".txd");
}

std::string textureSortOrder(std::string_view sortField)
{
    // Pos as the second field settles ties, so textures equal in the chosen field keep a fixed
    // order.
    return FillPlaceholders("%1;" + std::string(TextureField::Pos.name), {std::string(sortField)});
}

void listTextures(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                  RecordTable& textures, std::string_view sortField)
{
    ReadDictionary(dataFile, dictionary, textures);
    if (!textures.isEmpty()) {
        textures.sort(textureSortOrder(sortField));
        textures.first();
    }
}

int findRowNoCase(const RecordTable& table, FieldId field, std::string_view text)
{
    for (int row = 0; row < table.count(); ++row)
        if (equalsNoCase(table.text(row, field), text))
            return row;
    return -1;
}

} // namespace tr
