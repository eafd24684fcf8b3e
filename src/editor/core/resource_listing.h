#pragma once
// The work behind Open and behind listing a dictionary's textures, shared by
// the main window and the headless commands so both show the same rows in
// the same order. The window wraps these in its locks and view suspension;
// the functions themselves know nothing of windows.
#include "formats/resource_entry.h"
#include "formats/texture_entry.h"
#include "table/record_table.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tr {

// The order the directory table takes after Open of an archive.
const std::string DirectoryOpenOrder = fieldList({ResourceField::Name, ResourceField::Pos});
// The order "Sort on extension" gives: entries without extension first.
const std::string DirectoryExtensionOrder = fieldList({ResourceField::Ext, ResourceField::Name, ResourceField::Pos});
// The field the texture table is ordered on until a title click changes it.
inline constexpr std::string_view DefaultTextureSortField = TextureField::Name.name;

// Fills the (emptied) directory table from the chosen ".dir" or ".txd" and
// orders an archive on Name and Pos. Returns the data file of the choice.
std::filesystem::path openResource(const std::filesystem::path& chosen, RecordTable& directory);

// An entry is listed as a texture dictionary when its name holds ".txd"
// anywhere, letter case ignored (so "x.txd.bak" counts too).
bool isTextureDictionaryName(std::string_view name);

// The sort order of a texture listing: the chosen field, then Pos.
std::string textureSortOrder(std::string_view sortField);

// Reads the dictionary's textures into the (emptied) texture table and
// orders them on sortField and Pos. Rows read before an error stay, in
// dictionary order, and the error is raised.
void listTextures(const std::filesystem::path& dataFile, const ResourceEntry& dictionary,
                  RecordTable& textures, std::string_view sortField);

// First row whose field equals text ignoring case, in table order; -1 when none.
int findRowNoCase(const RecordTable& table, FieldId field, std::string_view text);

} // namespace tr
