#pragma once
// A one-member LHA archive around a raw coder stream: the way the Debian LHA
// tools (lhasa, jlha) get to read our "LH5" and "LZH" streams, which are
// their "-lh5-" and "-lh1-" methods. Level-0 header, as every LHA reader
// accepts it:
//   0  1  header size behind these two bytes
//   1  1  sum of those header bytes
//   2  5  method, "-lh5-" or "-lh1-"
//   7  4  packed size
//  11  4  original size
//  15  4  DOS time stamp
//  19  1  attribute (archive)
//  20  1  header level 0
//  21  1  name length, then the name
//   .  2  CRC-16 of the original bytes
// then the packed data and a zero byte that ends the archive.
#include "io/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tr::lha {

// CRC-16 of LHA: reflected polynomial 0xA001, starting at 0.
inline uint16_t crc16(const std::vector<uint8_t>& bytes)
{
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

inline std::vector<uint8_t> level0Archive(const std::string& method, const std::string& name,
                                          const std::vector<uint8_t>& packed, const std::vector<uint8_t>& original)
{
    constexpr uint32_t kTimeStamp = 0x5A210000; // 2025-01-01 00:00 in DOS date/time form
    constexpr uint8_t kArchiveAttribute = 0x20;
    std::vector<uint8_t> h(22 + name.size() + 2);
    h[0] = uint8_t(h.size() - 2);
    std::copy(method.begin(), method.end(), h.begin() + 2);
    putU32(&h[7], uint32_t(packed.size()));
    putU32(&h[11], uint32_t(original.size()));
    putU32(&h[15], kTimeStamp);
    h[19] = kArchiveAttribute;
    h[20] = 0;
    h[21] = uint8_t(name.size());
    std::copy(name.begin(), name.end(), h.begin() + 22);
    putU16(&h[22 + name.size()], crc16(original));
    uint8_t sum = 0;
    for (size_t i = 2; i < h.size(); ++i)
        sum = uint8_t(sum + h[i]);
    h[1] = sum;
    h.insert(h.end(), packed.begin(), packed.end());
    h.push_back(0);
    return h;
}

} // namespace tr::lha
