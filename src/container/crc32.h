#pragma once
// CRC-32 (the polynomial of zip and PNG) of bytes: the check a mod keeps of
// each texture. crc32.cpp tells the two ways it is taken.
#include <cstddef>
#include <cstdint>

namespace tr {

uint32_t crc32Of(const uint8_t* bytes, size_t count);

} // namespace tr
