/*
 * Turns the names a command gives into a directory entry and a texture record. locateTexture runs
 * the whole chain: the data file, then the entry from the directory, then the texture from that
 * entry's bytes. Entries and textures share the "#n" form, which is tried before names. A lookup
 * that must succeed throws an Error naming what was sought, while the find functions return an
 * empty optional.
 */
#include "formats/texture_lookup.h"

#include "formats/archive_directory.h"
#include "formats/texture_dictionary.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"

#include <string>

namespace tr {

ByteRange entryRange(const ResourceEntry& entry) { return {entry.fpos, entry.fpos + entry.size}; }

std::optional<ResourceEntry> findEntry(const std::vector<ResourceEntry>& entries, std::string_view name)
{
    for (const ResourceEntry& e : entries)
        if (equalsNoCase(e.name, name))
            return e;
    return std::nullopt;
}

namespace {

constexpr std::string_view TextureDictionaryExtension = "txd";

// The name up to its last ".", the whole name when it has none.
std::string_view withoutExtension(std::string_view name)
{
    // Only the last dot counts: "a.b.txd" gives "a.b".
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

} // namespace

ResourceEntry entryNamed(const std::filesystem::path& chosen, std::string_view name)
{
    const std::vector<ResourceEntry> entries = readDirectoryEntries(chosen);
    // A name of the "#n" form is settled here and never tried as a name, so an entry really called
    // "#2" can be reached only by its place.
    if (const std::optional<int> place = texturePlaceOf(name)) {
        for (const ResourceEntry& e : entries)
            if (e.pos == *place)
                return e;
        throw Error("No entry at place " + std::to_string(*place) + " in " + chosen.string() + " (it holds " +
                    std::to_string(entries.size()) + ")");
    }
    // The full name goes first, so an entry called just "generic" wins over "generic.txd" and is
    // never ambiguous.
    if (std::optional<ResourceEntry> found = findEntry(entries, name))
        return *found;
    // "-", which stands for every dictionary of an archive, is the one
    // dictionary of a loose one.
    if (name == "-" && resourceKindOf(chosen) == ResourceKind::LooseDictionary && entries.size() == 1)
        return entries.front();
    // Users name a dictionary as the game does, without ".txd": taken when
    // exactly one entry's name less its extension says it.
    std::vector<const ResourceEntry*> stems;
    // A name with a dot gets no stem search, so a mistyped extension ends in the error at the
    // bottom instead of matching a neighbour. The pointers collected here point into entries,
    // which must stay unchanged until the return copies one out.
    if (name.find('.') == std::string_view::npos)
        for (const ResourceEntry& e : entries)
            if (equalsNoCase(withoutExtension(e.name), name))
                stems.push_back(&e);
    if (stems.size() == 1)
        return *stems.front();
    // Several (generic.txd beside generic.col): the commands that name an
    // entry mostly want a texture dictionary, so a single one among them is
    // the one meant.
    std::vector<const ResourceEntry*> dictionaries;
    for (const ResourceEntry* e : stems)
        if (equalsNoCase(extensionOf(e->name), TextureDictionaryExtension))
            dictionaries.push_back(e);
    // With generic.txd and generic.col the dictionary is taken. Two dictionaries of one stem, or
    // several entries with no dictionary among them, go on to the refusal below.
    if (dictionaries.size() == 1)
        return *dictionaries.front();
    if (stems.size() > 1) {
        std::string names;
        for (const ResourceEntry* e : stems)
            names += (names.empty() ? "" : ", ") + e->name;
        throw Error("The name " + std::string(name) + " fits " + std::to_string(stems.size()) + " entries of " +
                    chosen.string() + " (" + names + "); give one with its extension");
    }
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

std::optional<int> texturePlaceOf(std::string_view name)
{
    // The longest place is "#999999", seven characters with the mark, so the sum below fits an
    // int. "#1234567" is not a place and is looked up as a name. The length test comes first,
    // which keeps name[0] from being read on an empty name.
    constexpr size_t MostDigits = 6; // far beyond any dictionary, far below overflow
    if (name.size() < 2 || name.size() > MostDigits + 1 || name[0] != TexturePlaceMark ||
        name.find_first_not_of("0123456789", 1) != std::string_view::npos)
        return std::nullopt;
    int place = 0;
    // "#42" runs 0, 4, 42. Leading zeros do no harm, and "#0" comes out as place 0, which no
    // texture counted from 1 has, so textureNamed refuses it.
    for (char digit : name.substr(1))
        place = place * 10 + (digit - '0');
    return place;
}

TextureEntry textureNamed(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                          std::string_view name)
{
    const std::vector<TextureEntry> textures = texturesOf(dataFile, dictionary);
    if (const std::optional<int> place = texturePlaceOf(name)) {
        // Compares the stored pos instead of indexing the vector, so a place out of range simply
        // finds nothing and reaches the error.
        for (const TextureEntry& t : textures)
            if (t.pos == *place)
                return t;
        throw Error("No texture at place " + std::to_string(*place) + " in " + dictionary.name + " (it holds " +
                    std::to_string(textures.size()) + ")");
    }
    if (std::optional<TextureEntry> found = findTexture(textures, name))
        return *found;
    throw Error("No texture named " + std::string(name) + " in " + dictionary.name);
}

TextureLocation locateTexture(const std::filesystem::path& chosen, std::string_view entry, std::string_view texture)
{
    // The order matters: textureNamed needs both the data file and the dictionary found before it.
    // A failure in any step throws, so a caller never receives a half-filled location.
    TextureLocation where;
    where.dataFile = dataFileFor(chosen);
    where.dictionary = entryNamed(chosen, entry);
    where.texture = textureNamed(where.dataFile, where.dictionary, texture);
    return where;
}

} // namespace tr
