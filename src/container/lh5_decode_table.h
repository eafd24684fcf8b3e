#pragma once
// Decode tables for canonical Huffman codes of up to 16 bits: a direct table
// indexed by the next tableBits bits gives the symbol of every code no longer
// than that; longer codes continue in a small binary tree whose nodes are
// numbered from the alphabet size up (so an entry >= alphabet size is a node).
#include <cstdint>

namespace tr::lh5 {

// Builds `table` (2^tableBits entries) and the tree links `left`/`right`
// (at least 2 * symbolCount - 1 entries) from `lengths`, each 0..16.
// Raises ELZHBadDecodeTable unless the lengths fill the code space exactly.
void makeDecodeTable(int symbolCount, const uint8_t* lengths, int tableBits, uint16_t* table, uint16_t* left,
                     uint16_t* right);

} // namespace tr::lh5
