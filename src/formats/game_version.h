#pragma once
// Which game an archive or a texture dictionary is of, told from its bytes
// and worded for the window. How it is told is explained in
// game_version.cpp.
#include "formats/resource_entry.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tr {

// "Archive version 1 (GTA3/Vice City)" or "Archive version 2 (San Andreas)".
std::string archiveVersionText(int version);

// What a dictionary's first bytes say of its game.
struct DictionaryGame {
    uint32_t renderWare = 0; // e.g. 0x36003 for 3.6.0.3; 0 when the head is cut short
    uint32_t platform = 0;   // of the first record; 0 when there is none
    bool sanAndreas() const;
};

// Bytes needed from the dictionary's start: its head and the first
// record's platform word.
constexpr int DictionaryGameBytes = 56;

// From the first bytes of a dictionary (fewer than DictionaryGameBytes
// tell what they hold).
DictionaryGame dictionaryGameOf(std::span<const uint8_t> head);

// "San Andreas dictionary (RenderWare 3.6, platform 9)",
// "GTA3/Vice City dictionary (RenderWare 3.4, platform 8)"; empty when the
// entry's bytes hold no dictionary head.
std::string dictionaryGameText(const DictionaryGame& game);

// The same read from the dictionary entry of a data file; empty when the
// file cannot be read there.
std::string dictionaryGameText(const std::filesystem::path& dataFile, const ResourceEntry& dictionary);

} // namespace tr
