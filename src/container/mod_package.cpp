/*
 * Converts between a mod package's lists and their bytes, and fetches those bytes from an archive.
 * On the way out, modRecordFor turns an item into a record, deriving two of its four names, and
 * encodeFileList lays the records out behind their count. On the way in, readModEntry expands an
 * entry into memory and readModFileList passes the result to decodeFileList. Both decoders trust
 * the number of bytes present over the announced count, so cut input gives a shorter list and not
 * an error.
 */
#include "container/mod_package.h"

#include "container/coder_frame.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"

#include <algorithm>
#include <cstring>

namespace tr {

namespace {

// Offsets of the fields inside a record.
constexpr int IMGNameAt = 0;
constexpr int TXDNameAt = 41;
constexpr int ImageNameAt = 82;
constexpr int ArcNameAt = 123;
constexpr int BitsAt = 164;
constexpr int CountSize = 4; // the record count in front of the records

// Cuts by bytes: a 50-byte value is stored as length 40 and its first 40 bytes.
void putShortString(uint8_t* field, const std::string& value)
{
    const size_t n = std::min<size_t>(value.size(), ModFileRecord::MaxNameLength);
    field[0] = uint8_t(n);
    std::memcpy(field + 1, value.data(), n);
}

std::string getShortString(const uint8_t* field)
{
    // A length byte of 200 is taken as 40, which keeps the copy inside the 41-byte field.
    const size_t n = std::min<size_t>(field[0], ModFileRecord::MaxNameLength);
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

} // namespace

std::string modIMGName(const std::string& imgNameDir)
{
    // Both separators count on every platform, so "C:\models\gta3.img" is first reduced to
    // "gta3.img" and ends as "gta3.dir".
    const size_t slash = imgNameDir.find_last_of("/\\");
    std::string name = slash == std::string::npos ? imgNameDir : imgNameDir.substr(slash + 1);
    if (endsWithNoCase(name, ".txd"))
        return name;
    // Only the last extension goes: "a.b.img" becomes "a.b.dir", and a name without a dot just
    // gains ".dir".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name + ".dir";
}

std::string modArcName(int32_t pos) { return "pos" + std::to_string(pos); }

ModFileRecord modRecordFor(const ModItem& item)
{
    return {modIMGName(item.IMGNameDir), item.TXDName, item.ImageName, modArcName(item.Pos), item.Bits};
}

std::vector<uint8_t> encodeFileList(const std::vector<ModFileRecord>& records)
{
    std::vector<uint8_t> bytes(CountSize);
    putU32(bytes.data(), uint32_t(records.size()));
    // One buffer for every record, not cleared between them: the bytes
    // behind a short string keep characters of an earlier, longer value.
    // Readers stop at each string's length byte, and the same records
    // always give the same bytes, so a mod made twice is the same file.
    uint8_t record[ModFileRecord::RecordSize] = {};
    for (const ModFileRecord& r : records) {
        putShortString(record + IMGNameAt, r.IMGName);
        putShortString(record + TXDNameAt, r.TXDName);
        putShortString(record + ImageNameAt, r.ImageName);
        putShortString(record + ArcNameAt, r.ArcName);
        putU32(record + BitsAt, uint32_t(r.Bits));
        bytes.insert(bytes.end(), record, record + ModFileRecord::RecordSize);
    }
    return bytes;
}

std::vector<ModFileRecord> decodeFileList(const std::vector<uint8_t>& bytes)
{
    std::vector<ModFileRecord> records;
    if (bytes.size() < size_t(CountSize))
        return records;
    const int32_t count = int32_t(getU32(bytes.data()));
    // The division drops a partial last record: 440 bytes hold (440 - 4) / 168 = 2 records, even
    // if the count says 3.
    const size_t held = (bytes.size() - CountSize) / ModFileRecord::RecordSize;
    // The sign is tested before the cast, because a negative count turned into size_t would be
    // huge and pass as "all that are held".
    const size_t n = count <= 0 ? 0 : std::min(size_t(count), held);
    records.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* rec = bytes.data() + CountSize + k * ModFileRecord::RecordSize;
        records.push_back({getShortString(rec + IMGNameAt), getShortString(rec + TXDNameAt),
                           getShortString(rec + ImageNameAt), getShortString(rec + ArcNameAt),
                           int32_t(getU32(rec + BitsAt))});
    }
    return records;
}

std::vector<uint8_t> encodeChecksums(const std::vector<uint32_t>& checksums)
{
    std::vector<uint8_t> bytes(CountSize + 4 * checksums.size());
    putU32(bytes.data(), uint32_t(checksums.size()));
    for (size_t i = 0; i < checksums.size(); ++i)
        putU32(bytes.data() + CountSize + 4 * i, checksums[i]);
    return bytes;
}

std::vector<uint32_t> decodeChecksums(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> checksums;
    if (bytes.size() < size_t(CountSize))
        return checksums;
    // Here the count is unsigned, so the cap alone is enough: a count of 5 in 14 bytes gives (14 -
    // 4) / 4 = 2 checksums.
    const size_t count = std::min<size_t>(getU32(bytes.data()), (bytes.size() - CountSize) / 4);
    for (size_t i = 0; i < count; ++i)
        checksums.push_back(getU32(bytes.data() + CountSize + 4 * i));
    return checksums;
}

int32_t announcedRecordCount(const std::vector<uint8_t>& bytes)
{
    // This is the raw signed count, neither capped nor raised to zero, so it can be negative or
    // exceed what decodeFileList returns.
    return bytes.size() < size_t(CountSize) ? 0 : int32_t(getU32(bytes.data()));
}

std::vector<ModFileRecord> readModFileList(ArchiveComponent& compress, const std::filesystem::path& path)
{
    return decodeFileList(readModEntry(compress, path, FileListEntry));
}

std::vector<uint8_t> readModEntry(ArchiveComponent& compress, const std::filesystem::path& path,
                                  const std::string& arcName)
{
    // ExtractStreamEntry writes every entry whose name matches, so entries of the same name would
    // end up one behind the other in this buffer.
    MemoryStream out;
    compress.ExtractStreamEntry(path, out, arcName);
    return out.bytes();
}

} // namespace tr
