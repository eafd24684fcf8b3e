#pragma once
// Finding a texture the way commands name it: an entry of an archive (or
// the one entry of a loose dictionary) by name, the bytes that entry spans
// in the data file, and a texture of it by name.
//
// The headless commands, the import, the export list and the patcher all go
// through here, so they agree on what a name means (letter case ignored, the
// first in directory or dictionary order wins) and on the bytes a
// dictionary may use. A window that already holds the entry starts from it
// and skips the search.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tr {

// Bytes [begin, end) of the data file.
struct ByteRange {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t size() const { return end - begin; }
};

// The bytes of a directory entry: [FPos, FPos + Size). A loose dictionary's
// entry is the whole file (FPos 0, Size its length), so this serves both
// kinds.
ByteRange entryRange(const ResourceEntry& entry);

// The first entry whose name equals name ignoring case, in directory order.
std::optional<ResourceEntry> findEntry(const std::vector<ResourceEntry>& entries, std::string_view name);
// The same read from the chosen ".dir" or ".txd", or by place as textures
// are ("#2", the Pos of --list), where a name without a "." also finds the
// one entry whose name less its extension it is ("generic" for
// "GENERIC.TXD"; of several, the one dictionary among them, else refused),
// and "-" the one entry of a loose dictionary. Raises "No entry named
// <name> in <chosen>" when there is none.
ResourceEntry entryNamed(const std::filesystem::path& chosen, std::string_view name);

// Every texture of the dictionary, in dictionary order.
std::vector<TextureEntry> texturesOf(const std::filesystem::path& dataFile, const ResourceEntry& dictionary);
// The first texture whose name equals name ignoring case, in dictionary order.
std::optional<TextureEntry> findTexture(const std::vector<TextureEntry>& textures, std::string_view name);
// A command may name a texture by its place instead: "#3" is the third of
// the dictionary (1 first, the Pos --list shows), the one way to reach each
// of two textures whose names differ only in letter case. The place, when
// name is of that form.
inline constexpr char TexturePlaceMark = '#';
std::optional<int> texturePlaceOf(std::string_view name);
// The texture a command names, read from the dictionary: by place ("#3"),
// else by name as findTexture; raises "No texture named <name> in
// <dictionary name>" (or "No texture at place ...") when there is none.
TextureEntry textureNamed(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                          std::string_view name);

// A texture with everything needed to read or write its bytes.
struct TextureLocation {
    std::filesystem::path dataFile;
    ResourceEntry dictionary;
    TextureEntry texture;
};
TextureLocation locateTexture(const std::filesystem::path& chosen, std::string_view entry,
                              std::string_view texture);

} // namespace tr
