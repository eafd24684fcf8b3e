// Table construction works at a 16-bit scale: a code of length len covers
// 2^(16 - len) of the 65536 slots, and canonical order means each length's
// codes take one contiguous range starting where the previous length ended.
// Only when those ranges add up to exactly 65536 is every bit pattern a code
// and every code a single pattern; anything else (incomplete or overfull) is
// rejected before a single entry is written, so a damaged block can never
// make the decoder follow a link that does not exist.
#include "container/lh5_decode_table.h"

#include "container/container_errors.h"
#include "container/lh5_format.h"

namespace tr::lh5 {

void makeDecodeTable(int symbolCount, const uint8_t* lengths, int tableBits, uint16_t* table, uint16_t* left,
                     uint16_t* right)
{
    uint32_t count[MaxCodeLength + 1] = {};
    uint32_t weight[MaxCodeLength + 1];
    uint32_t start[MaxCodeLength + 2];

    for (int i = 0; i < symbolCount; ++i)
        ++count[lengths[i]];
    start[1] = 0;
    for (int len = 1; len <= MaxCodeLength; ++len)
        start[len + 1] = start[len] + (count[len] << (MaxCodeLength - len));
    if (start[MaxCodeLength + 1] != 1u << MaxCodeLength)
        throw ELZHBadDecodeTable();

    const int jut = MaxCodeLength - tableBits; // bits below the direct table's index
    for (int len = 1; len <= tableBits; ++len) {
        start[len] >>= jut;
        weight[len] = 1u << (tableBits - len);
    }
    for (int len = tableBits + 1; len <= MaxCodeLength; ++len)
        weight[len] = 1u << (MaxCodeLength - len);

    // Entries that only lead into trees start empty.
    const uint32_t tableSize = 1u << tableBits;
    for (uint32_t i = start[tableBits + 1] >> jut; i < tableSize; ++i)
        table[i] = 0;

    uint32_t nextNode = uint32_t(symbolCount);
    const uint32_t firstTreeBit = 1u << (15 - tableBits);
    for (int symbol = 0; symbol < symbolCount; ++symbol) {
        const int len = lengths[symbol];
        if (len == 0)
            continue;
        const uint32_t code = start[len];
        const uint32_t next = code + weight[len];
        if (len <= tableBits) {
            for (uint32_t i = code; i < next; ++i)
                table[i] = uint16_t(symbol);
        } else {
            uint16_t* link = &table[code >> jut];
            uint32_t k = code;
            for (int level = len - tableBits; level > 0; --level) {
                if (*link == 0) {
                    left[nextNode] = right[nextNode] = 0;
                    *link = uint16_t(nextNode++);
                }
                link = (k & firstTreeBit) ? &right[*link] : &left[*link];
                k <<= 1;
            }
            *link = uint16_t(symbol);
        }
        start[len] = next;
    }
}

} // namespace tr::lh5
