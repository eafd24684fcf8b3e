#pragma once
// One entry of an archive directory (or the single entry of a loose texture
// dictionary) and the directory table the editor lists them in.
#include "table/record_table.h"

#include <cstdint>
#include <string>

namespace tr {

struct ResourceEntry {
    int32_t pos = 0;   // place in the directory, from 1
    std::string name;  // as stored, letter case kept
    int32_t size = 0;  // bytes
    int32_t fpos = 0;  // byte offset in the data file
    std::string ext;   // after the last ".", ASCII lower case; empty when none
};

// The directory table's fields, in declared order. Pos is the entry's
// 1-based place in the directory file and the number textures name their
// dictionary by; String is left to Find and Replace; NewPos is declared
// and never used, but keeps its place so every later field keeps its index.
namespace ResourceField {
inline constexpr FieldId Pos{0, "Pos"};
inline constexpr FieldId Name{1, "Name"};
inline constexpr FieldId Size{2, "Size"};
inline constexpr FieldId String{3, "String"};
inline constexpr FieldId NewPos{4, "NewPos"};
inline constexpr FieldId FPos{5, "FPos"};
inline constexpr FieldId Ext{6, "Ext"};
} // namespace ResourceField

// Room reserved when the table is made; a size hint, not a limit.
constexpr size_t DirectoryTableReserve = 5000;

// Field widths of the directory table, in characters.
constexpr int DirectoryNameWidth = 24;
constexpr int DirectoryStringWidth = 1000;
constexpr int DirectoryExtWidth = 20;

RecordTable makeDirectoryTable();

// Appends and posts one row. String and NewPos stay empty, and so does Ext
// when the entry has none (an empty field, not an empty text).
void appendResourceEntry(RecordTable& table, const ResourceEntry& entry);

ResourceEntry resourceEntryAt(const RecordTable& table, int row);

} // namespace tr
