#pragma once
// The adaptive Huffman tree of the "LZH" stream: both sides count every
// symbol as it passes and update their trees the same way, so the code
// follows the data without a table ever being sent.
//
// The tree is kept in the "sibling" layout: nodes sit in an array sorted by
// frequency, the two children of an inner node are neighbours (son and
// son + 1), and counting one more occurrence of a leaf only ever needs to
// swap a node with the last node of its old frequency before moving on to
// its parent. That keeps an update at one pass up the tree. When the root's
// frequency reaches 32768 the tree is rebuilt from halved leaf frequencies,
// which both bounds the counts to 16 bits and lets the code forget old
// statistics; the rebuild's exact order is part of the stream, since the
// expander must arrive at the same tree.
//
// The update and the look-ups run once per symbol on both sides and stay
// inline here; start and rebuild are rare and live in the .cpp.
#include "container/lzh_format.h"

#include <algorithm>
#include <cstdint>

namespace tr::lzh {

constexpr int NodeCount = 2 * SymbolCount - 1;  // leaves and inner nodes (627)
constexpr int Root = NodeCount - 1;             // position of the root (626)
constexpr unsigned RebuildFrequency = 32768;     // root frequency (symbols counted) that triggers halving
constexpr unsigned FrequencySentinel = 0xFFFF;   // frequency behind the last node: stops the swap search
constexpr int ScanAhead = 8;                     // nodes the swap search compares at once

class AdaptiveTree {
public:
    AdaptiveTree() { start(); }

    // Leaves 0..313 in order, each inner node built over the next two nodes.
    void start();

    // Counts one more occurrence of symbol c, keeping the nodes sorted by
    // frequency: a node that overtakes its right neighbours swaps places (and
    // subtrees) with the last of them before its parent is counted.
    void update(int c)
    {
        if (freq_[Root] == RebuildFrequency)
            rebuild();
        climbFrom(parent_[c + NodeCount]);
    }

    // The same update for a symbol just decoded along `path` (positions
    // from the root down to the leaf). The walk up uses the recorded path
    // until the first exchange moves a node off it, so most levels cost no
    // dependent parent lookup.
    void updateAlong(int c, const int* path, int depth)
    {
        if (freq_[Root] == RebuildFrequency) {
            update(c); // the rebuild moves every node; the path is void
            return;
        }
        for (int level = depth - 1; level >= 0; --level) {
            const int node = path[level];
            const unsigned k = ++freq_[node];
            if (k > freq_[node + 1]) [[unlikely]] {
                climbFrom(parentOf(exchange(node, k)));
                return;
            }
        }
    }

    // Position of symbol c's leaf; the root's children are 0 (son) and 1 (son + 1).
    int leafOf(int c) const { return parent_[c + NodeCount]; }
    int parentOf(int node) const { return parent_[node]; }
    int rootSon() const { return son_[Root]; }
    // son of the child (son + bit) of an inner node, in one lookup.
    int grandson(int node, int bit) const { return grandson_[node][bit]; }

private:
    // Counts one more at `node` and every node above it, exchanging where
    // a node overtakes its neighbours.
    void climbFrom(int node)
    {
        do {
            const unsigned k = ++freq_[node];
            if (k > freq_[node + 1])
                node = exchange(node, k);
            node = parent_[node];
        } while (node != 0);
    }

    // The node at `node` has just reached frequency k, above its right
    // neighbour: it changes places (frequency and subtree) with the last
    // node still below k. Returns its new position.
    int exchange(int node, unsigned k)
    {
        const int l = lastBelow(node + 1, k);
        freq_[node] = freq_[l];
        freq_[l] = k;
        const int i = son_[node];
        const int j = son_[l];
        adopt(l, i);
        adopt(node, j);
        return l;
    }

    // Last position from `from` on whose frequency is below k, given that
    // freq[from] is. Positions behind `from` are sorted, and a run of equal
    // frequencies can be hundreds of nodes long (all leaves start at 1, and
    // halving makes many equal again), so the run's end is found by
    // galloping and bisection rather than by stepping.
    int lastBelow(int from, unsigned k) const
    {
        // Most runs are short: count the next few below k without branching
        // (sorted, so they form a prefix) and gallop only past a long run.
        int below = 0;
        for (int i = 1; i <= ScanAhead; ++i)
            below += freq_[from + i] < k;
        if (below < ScanAhead)
            return from + below;
        int low = from + ScanAhead; // freq below k
        int high = low + 1;          // candidate; the sentinel stops every search
        for (int step = 2; freq_[high] < k; step *= 2) {
            low = high;
            high = std::min(low + step, NodeCount);
        }
        while (high - low > 1) {
            const int mid = (low + high) / 2;
            (freq_[mid] < k ? low : high) = mid;
        }
        return low;
    }

    // Node position `at` takes over subtree `son` (a leaf code or an inner pair).
    void adopt(int at, int son)
    {
        son_[at] = son;
        parent_[son] = at;
        if (son < NodeCount) {
            parent_[son + 1] = at;
            grandson_[at][0] = son_[son];
            grandson_[at][1] = son_[son + 1];
        }
        grandson_[parent_[at]][at & 1] = son;
    }

    void refreshGrandsons();
    void rebuild();

    // Sentinels behind the last node, enough for the look-ahead of lastBelow.
    uint32_t freq_[NodeCount + ScanAhead];
    int32_t son_[NodeCount]; // a node's left child, or a leaf's symbol + NodeCount
    int32_t parent_[NodeCount + SymbolCount]; // nodes, then leaves by symbol + NodeCount
    // son_[son_[i] + b] for each inner node i: the decoder's walk then needs
    // one lookup per level that does not wait for the level before.
    int32_t grandson_[NodeCount][2];
};

} // namespace tr::lzh
