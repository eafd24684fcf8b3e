// The LH5 match finder's trie operations; lh5_match_finder.h tells the node
// numbering and why children live in hash chains. insertNode both finds the
// match and files the new position, so the encoder never searches separately;
// deleteNode removes a branch node that is left with one child (named by
// the XOR of its children), so every branch keeps at least two and the 8191
// branch nodes always suffice.
#include "container/lh5_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tr::lh5 {

namespace {

// How many of the first `most` bytes at a and b agree. Eight bytes are
// compared at a time, so a short match costs one test instead of a loop whose
// length the processor cannot predict; both strings may be read up to 7
// bytes beyond `most` (the window has that slack).
int agreeingBytes(const uint8_t* a, const uint8_t* b, int most)
{
    int n = 0;
    if constexpr (std::endian::native != std::endian::little) {
        while (n < most && a[n] == b[n])
            ++n;
        return n;
    }
    while (n < most) {
        uint64_t x, y;
        std::memcpy(&x, a + n, sizeof x);
        std::memcpy(&y, b + n, sizeof y);
        if (const uint64_t differ = x ^ y) {
            n += std::countr_zero(differ) / 8;
            return n < most ? n : most;
        }
        n += int(sizeof x);
    }
    return most;
}

} // namespace

MatchFinder::MatchFinder() { clearAll(); }

void MatchFinder::clearAll()
{
    std::memset(text, 0, sizeof text);
    std::memset(node_, 0, sizeof node_);
    std::memset(prev_, 0, sizeof prev_);
    std::memset(next_, 0, sizeof next_);
    for (int i = RootBase; i < Nodes; ++i)
        node_[i].level = 1;
    avail_ = 1;
    for (int i = 1; i < DictionarySize - 1; ++i)
        next_[i] = uint16_t(i + 1);
    next_[DictionarySize - 1] = 0;
    highestPos_ = 0;
    highestBranch_ = 0;
}

void MatchFinder::clearNodes(int from, int to)
{
    std::memset(&node_[from], 0, size_t(to - from) * sizeof(Node));
    std::memset(&prev_[from], 0, size_t(to - from) * sizeof(uint16_t));
    std::memset(&next_[from], 0, size_t(to - from) * sizeof(uint16_t));
}

void MatchFinder::reset()
{
    // Position LeafEnd - 1 is the last before the window slides: a stream
    // that got there may have written anywhere, text included.
    if (highestPos_ >= LeafEnd - 1) {
        clearAll();
        return;
    }
    // Below the first string position the text was never written: the
    // window only moves down when it slides.
    clearNodes(0, highestBranch_ + 1);                            // the sentinel and the branch nodes taken
    clearNodes(RootBase, std::max(Nodes, highestPos_ + 1));       // the roots and the leaves inserted
    std::memset(&next_[HashBase], 0, sizeof(uint16_t) * size_t(HashEnd + 1 - HashBase)); // the buckets
    for (int i = RootBase; i < Nodes; ++i)
        node_[i].level = 1;
    for (int i = 1; i <= highestBranch_ && i < DictionarySize - 1; ++i)
        next_[i] = uint16_t(i + 1);
    avail_ = 1;
    highestPos_ = 0;
    highestBranch_ = 0;
}

int MatchFinder::child(int q, int c)
{
    int r = next_[bucket(q, c)];
    node_[0].parent = uint16_t(q); // sentinel: the chain's end "matches"
    while (node_[r].parent != q)
        r = next_[r];
    return r;
}

void MatchFinder::makeChild(int q, int c, int r)
{
    const int h = bucket(q, c);
    const int t = next_[h];
    next_[h] = uint16_t(r);
    next_[r] = uint16_t(t);
    prev_[t] = uint16_t(r);
    prev_[r] = uint16_t(h);
    node_[r].parent = uint16_t(q);
    ++node_[q].childCount;
    node_[q].childXor ^= uint16_t(r);
}

void MatchFinder::takeSiblingPlace(int node, int old)
{
    // node stands where old stood in its bucket's sibling ring; old's own
    // links are left for the caller to reuse or clear.
    const int before = prev_[old];
    prev_[node] = uint16_t(before);
    next_[before] = uint16_t(node);
    const int after = next_[old];
    next_[node] = uint16_t(after);
    prev_[after] = uint16_t(node);
}

void MatchFinder::split(int old)
{
    const int node = avail_;
    avail_ = next_[node];
    highestBranch_ = std::max(highestBranch_, node);
    node_[node].childCount = 0;
    node_[node].childXor = 0;
    takeSiblingPlace(node, old);
    node_[node].parent = node_[old].parent;
    node_[node_[node].parent].childXor ^= uint16_t(node ^ old);
    node_[node].level = uint8_t(matchLength);
    node_[node].position = uint16_t(pos);
    makeChild(node, text[matchPosition + matchLength], old);
    makeChild(node, text[pos + matchLength], pos);
}

void MatchFinder::insertNode()
{
    highestPos_ = std::max(highestPos_, pos);
    int q, r;
    if (matchLength >= 4) {
        // The previous position matched at least 4 bytes, so this one matches
        // at least one byte less of the string one further on: start there.
        --matchLength;
        r = (matchPosition + 1) | DictionarySize;
        while ((q = node_[r].parent) == 0)
            r = next_[r];
        while (node_[q].level >= matchLength) {
            r = q;
            q = node_[q].parent;
        }
        int t = q;
        while (node_[t].position & PassUpFlag) {
            node_[t].position = uint16_t(pos);
            t = node_[t].parent;
        }
        if (t < DictionarySize)
            node_[t].position = uint16_t(pos | PassUpFlag);
    } else {
        q = text[pos] + RootBase;
        const int c = text[pos + 1];
        if ((r = child(q, c)) == 0) {
            makeChild(q, c, pos);
            matchLength = 1;
            return;
        }
        matchLength = 2;
    }
    for (;;) {
        int limit;
        if (r >= DictionarySize) {
            limit = MaxMatch;
            matchPosition = r;
        } else {
            limit = node_[r].level;
            matchPosition = node_[r].position & ~PassUpFlag;
        }
        if (matchPosition >= pos)
            matchPosition -= DictionarySize;
        if (matchLength < limit) {
            matchLength += agreeingBytes(&text[pos + matchLength], &text[matchPosition + matchLength],
                                         limit - matchLength);
            if (matchLength < limit) {
                split(r);
                return;
            }
        }
        if (matchLength >= MaxMatch)
            break;
        node_[r].position = uint16_t(pos);
        q = r;
        const int c = text[pos + matchLength];
        if ((r = child(q, c)) == 0) {
            makeChild(q, c, pos);
            return;
        }
        ++matchLength;
    }
    // A full-length match: the new leaf replaces the old one, which keeps a
    // link to it so a later walk from the old position finds the new one.
    takeSiblingPlace(pos, r);
    node_[pos].parent = uint16_t(q);
    node_[q].childXor ^= uint16_t(pos ^ r);
    node_[r].parent = 0;
    next_[r] = uint16_t(pos);
}

void MatchFinder::deleteNode()
{
    if (node_[pos].parent == 0)
        return;
    int r = prev_[pos];
    int s = next_[pos];
    next_[r] = uint16_t(s);
    prev_[s] = uint16_t(r);
    r = node_[pos].parent;
    node_[pos].parent = 0;
    node_[r].childXor ^= uint16_t(pos);
    if (r >= DictionarySize || --node_[r].childCount > 1)
        return;
    // r is left with one child: remove it, first passing its most recent
    // position up to the ancestors that were still waiting for it.
    int t = node_[r].position & ~PassUpFlag;
    if (t >= pos)
        t -= DictionarySize;
    s = t;
    int q = node_[r].parent;
    int u;
    while ((u = node_[q].position) & PassUpFlag) {
        u &= ~PassUpFlag;
        if (u >= pos)
            u -= DictionarySize;
        if (u > s)
            s = u;
        node_[q].position = uint16_t(s | DictionarySize);
        q = node_[q].parent;
    }
    if (q < DictionarySize) {
        if (u >= pos)
            u -= DictionarySize;
        if (u > s)
            s = u;
        node_[q].position = uint16_t(s | DictionarySize | PassUpFlag);
    }
    s = node_[r].childXor; // the one child left
    t = prev_[s];
    u = next_[s];
    next_[t] = uint16_t(u);
    prev_[u] = uint16_t(t);
    t = prev_[r];
    next_[t] = uint16_t(s);
    prev_[s] = uint16_t(t);
    t = next_[r];
    prev_[t] = uint16_t(s);
    next_[s] = uint16_t(t);
    node_[s].parent = node_[r].parent;
    node_[node_[s].parent].childXor ^= uint16_t(s ^ r);
    node_[r].parent = 0;
    next_[r] = uint16_t(avail_);
    avail_ = r;
}

} // namespace tr::lh5
