#pragma once
// The new bytes of a texture record: the stored record with the encoded
// palette and level pixels put in, and the ranges of the data file that
// carry it. Bytes in, bytes out: the data file is read and written by the
// editor's import (editor/texture_write.h).
#include "pixels/import/texture_encoders.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tr {

// A stretch of the data file.
struct FilePiece {
    int64_t offset = 0;
    int64_t length = 0;
    int64_t end() const { return offset + length; }
};

// The record as stored, read once when the import begins: its bytes from
// begin through its last level's pixels, and where its palette and each
// level's pixels lie in the data file. An import in place reads the stretch
// it rewrites: from the palette, or from level 0 (its size word, for a
// classic block), on.
struct StoredRecord {
    int64_t begin = 0;
    std::vector<uint8_t> bytes;
    std::optional<FilePiece> palette;
    std::vector<FilePiece> levels; // each level's pixels, behind its size word
};

// The stored bytes of one of the record's pieces (std::invalid_argument
// for a piece outside them).
std::span<const uint8_t> storedBytes(const StoredRecord& stored, const FilePiece& piece);

// The stretches of the stored bytes that lie outside every piece (size
// words, and any bytes a level holds beyond what its size needs): the
// in-place write carries them with their stored values.
std::vector<FilePiece> keptStretches(const StoredRecord& stored);

// The stored record with the encoded palette and level pixels in their
// places, everything else (header, size words) as stored: the same length.
// Throws std::invalid_argument when an encoded piece is not of its stored
// piece's length (the import checks that first and refuses in words).
std::vector<uint8_t> recordWithPixels(const StoredRecord& stored, const EncodedPixels& encoded);

// Bytes to write at an offset of the data file.
struct FileRange {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// The write that puts a new record of the stored record's length in place:
// one range over the stored bytes, so the undo journal keeps one range per
// texture. Throws
// std::invalid_argument for a record of another length, which moves every
// byte behind it and so is no range of the record but a rebuilt dictionary
// (see recordEdit in editor/texture_write.h).
FileRange inPlaceRange(const StoredRecord& stored, std::vector<uint8_t> newRecord);

} // namespace tr
