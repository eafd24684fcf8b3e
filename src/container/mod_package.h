#pragma once
// A texture mod package (".GTA3_Mod"): an archive whose entry "filelist"
// lists the textures and whose entries "pos<N>" hold each texture's stored
// bytes. The file list is a signed 32-bit record count and that many
// 168-byte ModFileRecords:
//
//   0 IMGName   41  short string: length byte, then up to 40 characters
//   41 TXDName  41  short string
//   82 ImageName 41 short string
//   123 ArcName 41  short string, the entry holding the texture's bytes
//   164 Bits    4   signed 32-bit bits per pixel (information only)
//
// The characters behind a short string's length carry no meaning (the
// writer reuses one record buffer, so they may hold an earlier record's
// longer value).
#include "container/archive_component.h"
#include "container/crc32.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tr {

struct ModFileRecord {
    static constexpr int RecordSize = 168;        // bytes per record
    static constexpr int NameFieldSize = 41;    // bytes per short-string field
    static constexpr int MaxNameLength = 40; // characters a field holds

    std::string IMGName;
    std::string TXDName;
    std::string ImageName;
    std::string ArcName;
    int32_t Bits = 0;

    bool operator==(const ModFileRecord&) const = default;
};

// One texture to package, as the export list holds it.
struct ModItem {
    int32_t Pos = 0;          // item number; the entry is "pos" + Pos
    std::string IMGNameDir;   // full path of the file the texture was read from
    std::string TXDName;
    std::string ImageName;
    int64_t FPos = 0;         // offset of the texture record in IMGNameDir
    int32_t Size = 0;         // bytes of the texture record
    int32_t Bits = 0;
};

inline const char* FileListEntry = "filelist";

// Beyond the format: an entry "checksums" that Create Mod adds behind the
// file list, a 32-bit count and then, for each record of the file list in
// its order, the CRC-32 of its entry's expanded bytes. The format's own
// check is a byte sum, which a changed byte and its neighbour's opposite
// change pass; readers by the format ignore an entry they do not know, and
// a mod without it applies as before.
inline const char* ChecksumsEntry = "checksums";

std::vector<uint8_t> encodeChecksums(const std::vector<uint32_t>& checksums);
// The checksums an entry holds; empty when its bytes do not hold its count.
std::vector<uint32_t> decodeChecksums(const std::vector<uint8_t>& bytes);

// IMGName of a texture read from `imgNameDir`: its file name, with the
// extension replaced by ".dir" unless it is ".txd" (any case).
std::string modIMGName(const std::string& imgNameDir);
// "pos" + number.
std::string modArcName(int32_t pos);
// The record the editor writes for an item.
ModFileRecord modRecordFor(const ModItem& item);

// File list bytes for records (names cut to 40 characters), and back. The
// reader uses only records that the bytes hold in full and never reads a
// name beyond its field, whatever its length byte says.
std::vector<uint8_t> encodeFileList(const std::vector<ModFileRecord>& records);
std::vector<ModFileRecord> decodeFileList(const std::vector<uint8_t>& bytes);
// The record count a file list announces (0 when its bytes do not even
// hold the count); decodeFileList returns fewer records when the list ends
// early.
int32_t announcedRecordCount(const std::vector<uint8_t>& bytes);

// The package's file list (empty when it has no "filelist" entry).
std::vector<ModFileRecord> readModFileList(ArchiveComponent& compress, const std::filesystem::path& path);

// The expanded bytes of the entry `arcName` (empty when there is none).
std::vector<uint8_t> readModEntry(ArchiveComponent& compress, const std::filesystem::path& path,
                                  const std::string& arcName);

} // namespace tr
