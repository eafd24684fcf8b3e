#include "container/mod_package.h"

#include "container/coder_frame.h"
#include "io/error.h"
#include "io/file.h"
#include "io/text.h"

#include <algorithm>
#include <array>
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

void putShortString(uint8_t* field, const std::string& value)
{
    const size_t n = std::min<size_t>(value.size(), ModFileRecord::MaxNameLength);
    field[0] = uint8_t(n);
    std::memcpy(field + 1, value.data(), n);
}

std::string getShortString(const uint8_t* field)
{
    const size_t n = std::min<size_t>(field[0], ModFileRecord::MaxNameLength);
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

} // namespace

std::string modIMGName(const std::string& imgNameDir)
{
    const size_t slash = imgNameDir.find_last_of("/\\");
    std::string name = slash == std::string::npos ? imgNameDir : imgNameDir.substr(slash + 1);
    if (endsWithNoCase(name, ".txd"))
        return name;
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
    // One buffer for every record, as the original writer did: bytes behind a
    // short string may keep characters of an earlier, longer value.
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
    const size_t held = (bytes.size() - CountSize) / ModFileRecord::RecordSize;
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

uint32_t crc32Of(const uint8_t* bytes, size_t count)
{
    // Eight tables, eight bytes a step: the same sum as the byte-wise table
    // (row 0), with the loop's chain of dependent look-ups cut to one per
    // eight bytes. A mod sums every texture it writes and reads.
    static const std::array<std::array<uint32_t, 256>, 8> table = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (size_t k = 1; k < 8; ++k)
                t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint32_t low = crc ^ getU32(bytes + i);
        const uint32_t high = getU32(bytes + i + 4);
        crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^ table[4][low >> 24] ^
              table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^ table[1][(high >> 16) & 0xFF] ^
              table[0][high >> 24];
    }
    for (; i < count; ++i)
        crc = table[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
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
    const size_t count = std::min<size_t>(getU32(bytes.data()), (bytes.size() - CountSize) / 4);
    for (size_t i = 0; i < count; ++i)
        checksums.push_back(getU32(bytes.data() + CountSize + 4 * i));
    return checksums;
}

int32_t announcedRecordCount(const std::vector<uint8_t>& bytes)
{
    return bytes.size() < size_t(CountSize) ? 0 : int32_t(getU32(bytes.data()));
}

std::vector<ModFileRecord> readModFileList(ArchiveComponent& compress, const std::filesystem::path& path)
{
    return decodeFileList(readModEntry(compress, path, FileListEntry));
}

std::vector<uint8_t> readModEntry(ArchiveComponent& compress, const std::filesystem::path& path,
                                  const std::string& arcName)
{
    MemoryStream out;
    compress.ExtractStreamEntry(path, out, arcName);
    return out.bytes();
}

} // namespace tr
