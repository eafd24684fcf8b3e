#pragma once
// The LH5 compressor's match finder: a Patricia trie over the strings that
// start at each of the last 8192 window positions. Every position is inserted
// once as the window slides and deleted once as it leaves; insertion walks
// down from the longest match of the previous position (one byte shorter),
// so finding the longest match costs amortised constant work
// per byte instead of a search of the window.
//
// Node numbers: 0 is none; 1..8191 are branch nodes from a free list;
// 8192 + c is the root of strings beginning with byte c; a leaf is numbered
// by its window position (8192..16383). A leaf below pos is the string at
// that position, one at pos or above the string 8192 bytes earlier. Children
// hang in hash chains, which replaces a 256-way child array per node: the
// bucket is a multiplicative hash of the parent with the byte XORed into its
// low bits, so one parent's children never share a bucket (a chain is
// searched by parent alone) and 32768 buckets for at most 16383 children keep
// the chains short. Which bucket a child sits in never changes which child
// is found, so the matches do not depend on it. A branch node's position is a
// recent string that passed through it; the flag bit marks positions not yet
// passed up to the ancestors (done lazily, so an insertion need not walk to
// the root). Because the passing up is lazy, the position a match reports is
// not always the most recent one of its length: the stream depends on
// exactly this bookkeeping, so a faster finder must keep it, not replace it.
//
// Speed: the work is pointer chasing with branches the processor cannot
// predict, so the layout keeps what one step reads together (parent, level,
// position and child count of a node in one 8-byte record), a branch node
// keeps the XOR of its children's numbers so that the child left when it is
// removed needs no hash lookup, and string compares take 8 bytes at a time.
#include "container/lh5_format.h"

#include <cstdint>

namespace tr::lh5 {

class MatchFinder {
public:
    static constexpr int WindowSize = 2 * DictionarySize + MaxMatch + 1; // bytes
    static constexpr int RootBase = DictionarySize;             // first root node
    static constexpr int Nodes = DictionarySize + 256;          // branch nodes and roots
    static constexpr int LeafEnd = 2 * DictionarySize;          // leaves end here
    static constexpr int HashBase = 2 * DictionarySize;         // first bucket
    static constexpr int HashBits = 15;                          // log2 of the bucket count
    static constexpr int HashEnd = HashBase + (1 << HashBits);  // one past the last bucket
    static constexpr uint16_t PassUpFlag = 0x8000;               // position still to pass upwards

    MatchFinder();
    // Back to the state of a new finder for the next stream. Most entries of
    // a mod are a few kilobytes, and clearing all 280 KB of tables for each
    // cost a good part of coding it: a stream that never slid the window
    // touched only the branch nodes it took, the leaves up to its last
    // position and the buckets, so only those are cleared.
    void reset();
    void insertNode();
    void deleteNode();

    static constexpr int CompareSlack = 7; // bytes read past a string by the 8-byte compare
    uint8_t text[WindowSize + CompareSlack] = {};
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

    // What a step up or down the trie reads of a node sits in one 8-byte
    // record. A root shares the record of the leaf with its number: the leaf
    // uses only parent, which a root never does.
    struct Node {
        uint16_t parent;
        uint16_t position; // branch nodes; 0 for roots
        uint16_t childXor; // XOR of the children's numbers: names the last one left
        uint8_t childCount; // modulo 256, exact whenever it is tested (1 to 255 children)
        uint8_t level;
    };
    Node node_[LeafEnd + 1];
    uint16_t prev_[LeafEnd + 1];
    uint16_t next_[HashEnd + 1];
    void clearAll();
    void clearNodes(int from, int to); // node, prev and next entries [from, to)

    int avail_ = 1; // head of the free list of branch nodes
    int highestPos_ = 0;    // highest window position inserted since the last clearing
    int highestBranch_ = 0; // highest branch node taken since the last clearing
};

} // namespace tr::lh5
