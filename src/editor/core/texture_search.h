#pragma once
// "Find texture": which dictionaries of an archive hold a texture whose name
// contains a text. Reading every dictionary is the slow part, so it is done
// once into an index that each later search only filters; the window keeps
// the index of the open file, the command line builds one per run.
#include "editor/core/export_commands.h"
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tr {

struct FoundTexture {
    std::string dictionary; // the entry's name, as the directory has it
    TextureEntry texture;
};

struct TextureIndex {
    std::vector<FoundTexture> textures;
    // One sentence for each dictionary that did not read whole; the
    // textures read before the damage are indexed.
    std::vector<std::string> problems;
};

// Reads every texture dictionary among the entries (the others are passed
// over). progress hears each dictionary read; false stops the reading
// (what was read stays indexed).
TextureIndex indexTextures(const std::filesystem::path& dataFile, const std::vector<ResourceEntry>& entries,
                           const ProgressStep& progress = {});

// The indexed textures whose names contain text, letter case ignored,
// sorted by dictionary and then texture name (both ignoring letter case).
std::vector<FoundTexture> findTextures(const TextureIndex& index, std::string_view text);

} // namespace tr
