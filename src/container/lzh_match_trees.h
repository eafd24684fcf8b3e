#pragma once
// The "LZH" compressor's match finder: binary search trees of the 60-byte
// strings that start at each window position, as LZHUF keeps them, but over
// 4096 roots chosen by the first byte and a hash of the next two (LZHUF has
// one root per first byte). Texture data is dominated by a few byte values,
// and one tree per first byte would grow deep there; the extra split keeps
// each tree shallow without changing which strings can match, because a
// match needs three equal bytes and so every candidate lives in the new
// string's own tree.
//
// The longest match always lies on the new string's insertion path; among
// equally long ones the nearest met on that path is sent (the stream does not
// care which, but the choice is fixed so the output bytes are). Every node
// also remembers how long a prefix it shares with its parent, so a descent
// can start comparing where the known-equal bytes end; that saves
// comparisons and changes nothing in the stream.
#include "container/lzh_format.h"

#include <cstdint>

namespace tr::lzh {

// Bytes copied behind the window's end, so that a string starting near the
// end can be compared without wrapping.
constexpr int Mirror = LongestMatch - 1;

class MatchTrees {
public:
    // Node numbers are window positions; Nil marks no node and the roots
    // follow the positions, so one child array serves both.
    static constexpr int Nil = WindowSize;
    static constexpr int FirstRoot = WindowSize + 1;
    static constexpr int RootCount = 4096;         // trees: 256 first bytes x 16 hash values

    MatchTrees();

    // The window, with its first Mirror bytes repeated behind its end.
    uint8_t window[WindowSize + Mirror] = {};

    int matchLength = 0;   // bytes, of the best match of the last inserted string
    int matchPosition = 0; // distance - 1 of that match

    void storeByte(int position, uint8_t b)
    {
        window[position] = b;
        if (position < Mirror)
            window[position + WindowSize] = b;
    }

    // Hangs the string at r into its tree and records the longest (then
    // nearest) earlier string sharing at least 3 bytes with it. A string
    // equal in all 60 bytes takes the older one's place, so the tree holds
    // each string once, at its most recent position.
    void insert(int r);

    // Takes the string at p out of its tree (if it is in one).
    void remove(int p);

private:
    static bool isRoot(int node) { return node >= FirstRoot; }

    static int rootOf(const uint8_t* key)
    {
        const unsigned x = unsigned(key[1] ^ key[2]);
        const unsigned h = x ^ (x >> 4);
        return FirstRoot + key[0] + 256 * int(h & 15);
    }

    int commonPrefix(int a, int b, int from) const;
    void hang(int p, bool right, int r, int prefix);
    void reparent(int node, int up, int known);
    void replaceChild(int up, int from, int to);
    void takePlace(int p, int r);

    // Roots have only a right child; leftChild_ is indexed by positions only.
    int16_t leftChild_[WindowSize];
    int16_t rightChild_[FirstRoot + RootCount];
    int16_t parent_[WindowSize];
    uint8_t prefix_[WindowSize]; // bytes shared with the parent (1 under a root)
};

} // namespace tr::lzh
