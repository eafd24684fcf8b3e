// An import in place rewrites only the pieces of a record that hold
// pixels: the palette and each level behind its size word. The header, the
// size words and the extension keep their bytes, so the game reads the
// record exactly as before, only with new pictures. The range that carries
// it spans the stored bytes the import read, the size words among them
// written with their stored values, which costs a few bytes and keeps a
// texture one range of the undo journal.
#include "pixels/import/texture_writer.h"

#include <algorithm>
#include <stdexcept>

namespace tr {

namespace {

void putPiece(std::vector<uint8_t>& record, const StoredRecord& stored, const FilePiece& piece,
              const std::vector<uint8_t>& bytes)
{
    if (int64_t(bytes.size()) != piece.length || piece.offset < stored.begin
        || piece.end() > stored.begin + int64_t(record.size()))
        throw std::invalid_argument("recordWithPixels: an encoded piece does not fit its stored place");
    std::copy(bytes.begin(), bytes.end(), record.begin() + (piece.offset - stored.begin));
}

} // namespace

std::span<const uint8_t> storedBytes(const StoredRecord& stored, const FilePiece& piece)
{
    if (piece.offset < stored.begin || piece.length < 0 || piece.end() > stored.begin + int64_t(stored.bytes.size()))
        throw std::invalid_argument("storedBytes: the piece lies outside the stored bytes");
    return std::span<const uint8_t>(stored.bytes).subspan(size_t(piece.offset - stored.begin), size_t(piece.length));
}

std::vector<FilePiece> keptStretches(const StoredRecord& stored)
{
    std::vector<FilePiece> pieces = stored.levels;
    if (stored.palette)
        pieces.push_back(*stored.palette);
    std::sort(pieces.begin(), pieces.end(), [](const FilePiece& a, const FilePiece& b) { return a.offset < b.offset; });
    std::vector<FilePiece> kept;
    int64_t at = stored.begin;
    for (const FilePiece& piece : pieces) {
        if (piece.offset > at)
            kept.push_back({at, piece.offset - at});
        at = std::max(at, piece.end());
    }
    const int64_t end = stored.begin + int64_t(stored.bytes.size());
    if (end > at)
        kept.push_back({at, end - at});
    return kept;
}

std::vector<uint8_t> recordWithPixels(const StoredRecord& stored, const EncodedPixels& encoded)
{
    if (encoded.levels.size() != stored.levels.size() || encoded.palette.empty() == stored.palette.has_value())
        throw std::invalid_argument("recordWithPixels: the encoded pixels are of another kind than the record");
    std::vector<uint8_t> record = stored.bytes;
    if (stored.palette)
        putPiece(record, stored, *stored.palette, encoded.palette);
    for (size_t k = 0; k < stored.levels.size(); ++k)
        putPiece(record, stored, stored.levels[k], encoded.levels[k]);
    return record;
}

FileRange inPlaceRange(const StoredRecord& stored, std::vector<uint8_t> newRecord)
{
    if (newRecord.size() != stored.bytes.size())
        throw std::invalid_argument("inPlaceRange: the new record is not of the stored record's length");
    return {stored.begin, std::move(newRecord)};
}

} // namespace tr
