#pragma once
// Huffman code construction for the LH5 compressor, shared by its C, T and P
// alphabets. The construction is fixed down to its tie rules because the
// lengths it picks are part of the bytes written: two writers that break
// ties differently produce different (equally valid) files.
#include "container/lh5_format.h"

#include <cstdint>

namespace tr::lh5 {

struct HuffmanScratch {
    // Heap and tree of the largest alphabet, C: symbols 0..509, nodes up to 1018.
    int heap[NC + 1]; // 1-based
    uint16_t left[2 * NC - 1];
    uint16_t right[2 * NC - 1];
    uint16_t order[NC]; // symbols in the order the construction took them
};

// Builds code lengths and canonical codes for `symbolCount` symbols from
// `freq`, which must have room for 2 * symbolCount - 1 entries (inner nodes
// get their sums there). Returns the root: a node number >= symbolCount when
// at least two symbols occur; otherwise the only symbol (0 if none), whose
// length and code are 0.
int makeTree(int symbolCount, uint32_t* freq, uint8_t* lengths, uint16_t* codes, HuffmanScratch& scratch);

// Canonical codes from lengths: shorter codes first, within one length in
// symbol order, each the previous plus one.
void makeCanonicalCodes(int symbolCount, const uint8_t* lengths, uint16_t* codes);

} // namespace tr::lh5
