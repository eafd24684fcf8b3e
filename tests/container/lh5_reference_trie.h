#pragma once
// The LH5 match finder of the ar002 design in its plainest form: one array
// per field, a hash lookup for every child, byte-by-byte compares. The
// compressor's finder (container/lh5_match_finder.h) lays the same trie out
// for speed; this one is the reference it must agree with, match length and
// position, at every position (the stream, and so every mod file, depends on
// it). Node numbering, hash chains and the lazily passed-up positions are as
// that header describes.
#include "container/lh5_format.h"

#include <cstdint>

namespace tr::test {

class ReferenceTrie {
public:
    static constexpr int WindowSize = 2 * lh5::DictionarySize + lh5::MaxMatch + 1; // bytes
    static constexpr int RootBase = lh5::DictionarySize;             // first root node
    static constexpr int Nodes = lh5::DictionarySize + 256;          // branch nodes and roots
    static constexpr int LeafEnd = 2 * lh5::DictionarySize;          // leaves end here
    static constexpr int HashBase = 2 * lh5::DictionarySize;         // first bucket
    static constexpr int HashBits = 15;                          // log2 of the bucket count
    static constexpr int HashEnd = HashBase + (1 << HashBits);  // one past the last bucket
    static constexpr uint16_t PassUpFlag = 0x8000;               // position still to pass upwards

    ReferenceTrie();
    void insertNode();
    void deleteNode();

    uint8_t text[WindowSize] = {};
    int pos = 0;
    int matchLength = 0;
    int matchPosition = 0;

private:
    static int bucket(int q, int c)
    {
        return HashBase + int((uint32_t(q) * 0x9E3779B1u >> (32 - HashBits)) ^ uint32_t(c));
    }
    int child(int q, int c);
    void makeChild(int q, int c, int r);
    void takeSiblingPlace(int node, int old);
    void split(int old);

    uint8_t level_[Nodes + 1];
    uint16_t childCount_[Nodes + 1];
    uint16_t position_[Nodes + 1];
    uint16_t parent_[LeafEnd + 1];
    uint16_t prev_[LeafEnd + 1];
    uint16_t next_[HashEnd + 1];
    int avail_ = 1; // head of the free list of branch nodes
};

} // namespace tr::test
