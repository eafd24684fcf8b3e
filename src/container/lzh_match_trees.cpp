// Insertion and removal in the "LZH" match trees. Insertion is the search:
// descending to the new string's place meets every string that shares a
// longer prefix with it than its neighbours do, so the longest match costs
// no search of its own. Removal keeps the shared-prefix lengths true when a
// node moves, since a wrong one would make a later descent skip bytes it has
// not compared.
#include "container/lzh_match_trees.h"

#include <algorithm>
#include <iterator>

namespace tr::lzh {

MatchTrees::MatchTrees()
{
    std::fill(std::begin(rightChild_), std::end(rightChild_), int16_t(Nil));
    std::fill(std::begin(parent_), std::end(parent_), int16_t(Nil));
}

// Aligned to a cache line so that the place of the byte comparison loop does
// not shift with unrelated code elsewhere in the program: at an unlucky
// offset the compressor ran up to a fifth slower on flat textures.
[[gnu::aligned(64)]] void MatchTrees::insert(int r)
{
    const uint8_t* key = &window[r];
    leftChild_[r] = rightChild_[r] = int16_t(Nil);
    matchLength = 0;

    const int root = rootOf(key);
    int p = rightChild_[root];
    if (p == Nil) {
        hang(root, /*right=*/true, r, 1);
        return;
    }
    int known = 1; // the first byte picks the root, so it is equal
    for (;;) {
        const uint8_t* other = &window[p];
        int i = known;
        while (i < LongestMatch && key[i] == other[i])
            ++i;
        if (i >= ShortestMatch) {
            const int position = ((r - p) & WindowMask) - 1;
            if (i > matchLength) {
                matchLength = i;
                matchPosition = position;
            } else if (i == matchLength && position < matchPosition) {
                matchPosition = position;
            }
        }
        if (i == LongestMatch) {
            takePlace(p, r);
            return;
        }
        const bool right = key[i] > other[i];
        const int next = right ? rightChild_[p] : leftChild_[p];
        if (next == Nil) {
            hang(p, right, r, i);
            return;
        }
        known = std::min(i, int(prefix_[next]));
        p = next;
    }
}

void MatchTrees::remove(int p)
{
    if (parent_[p] == Nil)
        return;
    int q;
    int prefixPQ; // bytes that p and its replacement q share
    if (rightChild_[p] == Nil || leftChild_[p] == Nil) {
        q = rightChild_[p] == Nil ? leftChild_[p] : rightChild_[p];
        prefixPQ = q == Nil ? 0 : prefix_[q];
    } else {
        // Two children: the rightmost node of the left subtree, the
        // string just below p, takes p's place.
        q = leftChild_[p];
        prefixPQ = prefix_[q];
        if (rightChild_[q] != Nil) {
            do {
                q = rightChild_[q];
                prefixPQ = std::min(prefixPQ, int(prefix_[q]));
            } while (rightChild_[q] != Nil);
            prefixPQ = commonPrefix(p, q, prefixPQ);

            const int g = parent_[q];
            const int orphan = leftChild_[q];
            rightChild_[g] = int16_t(orphan);
            if (orphan != Nil)
                reparent(orphan, g, std::min(int(prefix_[orphan]), int(prefix_[q])));

            const int left = leftChild_[p];
            leftChild_[q] = int16_t(left);
            reparent(left, q, std::min(int(prefix_[left]), prefixPQ));
        }
        const int right = rightChild_[p];
        rightChild_[q] = int16_t(right);
        reparent(right, q, std::min(int(prefix_[right]), prefixPQ));
    }
    const int up = parent_[p];
    if (q != Nil)
        reparent(q, up, std::min(prefixPQ, int(prefix_[p])));
    replaceChild(up, p, q);
    parent_[p] = int16_t(Nil);
}

// Length of the common prefix of the strings at a and b, given that the
// first `from` bytes are already known to be equal.
int MatchTrees::commonPrefix(int a, int b, int from) const
{
    const uint8_t* x = &window[a];
    const uint8_t* y = &window[b];
    while (from < LongestMatch && x[from] == y[from])
        ++from;
    return from;
}

void MatchTrees::hang(int p, bool right, int r, int prefix)
{
    (right ? rightChild_[p] : leftChild_[p]) = int16_t(r);
    parent_[r] = int16_t(p);
    prefix_[r] = uint8_t(prefix);
}

// Node moves under parent `up`; `known` bytes of the two are known equal.
void MatchTrees::reparent(int node, int up, int known)
{
    parent_[node] = int16_t(up);
    prefix_[node] = uint8_t(isRoot(up) ? 1 : commonPrefix(node, up, known));
}

void MatchTrees::replaceChild(int up, int from, int to)
{
    if (rightChild_[up] == from)
        rightChild_[up] = int16_t(to);
    else
        leftChild_[up] = int16_t(to);
}

// r is equal to p in all 60 bytes: it inherits p's links unchanged.
void MatchTrees::takePlace(int p, int r)
{
    const int up = parent_[p];
    parent_[r] = int16_t(up);
    leftChild_[r] = leftChild_[p];
    rightChild_[r] = rightChild_[p];
    prefix_[r] = prefix_[p];
    if (leftChild_[p] != Nil)
        parent_[leftChild_[p]] = int16_t(r);
    if (rightChild_[p] != Nil)
        parent_[rightChild_[p]] = int16_t(r);
    replaceChild(up, p, r);
    parent_[p] = int16_t(Nil);
}

} // namespace tr::lzh
