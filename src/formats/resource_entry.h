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
    int64_t size = 0;  // bytes
    int64_t fpos = 0;  // byte offset in the data file
    std::string ext;   // after the last ".", ASCII lower case; empty when none
};

// The directory table's fields, in declared order. Pos is the entry's
// 1-based place in the directory file and the number textures name their
// dictionary by; String is left to Find and Replace; NewPos is declared
// and never used, but keeps its place so every later field keeps its index.
// Size and FPos are 64-bit: sector counts times 2048 overflow 32 bits for
// counts of 0x100000 and more, which a damaged directory can hold.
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

// Field widths of the directory table, in characters. An archive entry's
// name has at most 24 (its directory field); the one row of a loose
// dictionary holds the dictionary's whole file name, which is often longer
// ("infernus_hd_remaster_v2.txd"), so the field takes any file name.
constexpr int DirectoryNameWidth = 255;
constexpr int DirectoryStringWidth = 1000;
constexpr int DirectoryExtWidth = 20;

RecordTable makeDirectoryTable();

// Appends and posts one row. String and NewPos stay empty, and so does Ext
// when the entry has none (an empty field, not an empty text).
void appendResourceEntry(RecordTable& table, const ResourceEntry& entry);

ResourceEntry resourceEntryAt(const RecordTable& table, int row);

} // namespace tr
