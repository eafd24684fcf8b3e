// The reference trie's operations, statement for statement those of the
// ar002 design; lh5_reference_trie.h tells what it is for.
#include "container/lh5_reference_trie.h"

#include <cstring>

namespace tr::test {

using namespace lh5;

ReferenceTrie::ReferenceTrie()
{
    std::memset(level_, 0, sizeof level_);
    std::memset(childCount_, 0, sizeof childCount_);
    std::memset(position_, 0, sizeof position_);
    std::memset(parent_, 0, sizeof parent_);
    std::memset(prev_, 0, sizeof prev_);
    std::memset(next_, 0, sizeof next_);
    for (int i = RootBase; i < Nodes; ++i) {
        level_[i] = 1;
        position_[i] = 0;
    }
    avail_ = 1;
    for (int i = 1; i < DictionarySize - 1; ++i)
        next_[i] = uint16_t(i + 1);
    next_[DictionarySize - 1] = 0;
}

int ReferenceTrie::child(int q, int c)
{
    int r = next_[bucket(q, c)];
    parent_[0] = uint16_t(q); // sentinel: the chain's end "matches"
    while (parent_[r] != q)
        r = next_[r];
    return r;
}

void ReferenceTrie::makeChild(int q, int c, int r)
{
    const int h = bucket(q, c);
    const int t = next_[h];
    next_[h] = uint16_t(r);
    next_[r] = uint16_t(t);
    prev_[t] = uint16_t(r);
    prev_[r] = uint16_t(h);
    parent_[r] = uint16_t(q);
    ++childCount_[q];
}

void ReferenceTrie::takeSiblingPlace(int node, int old)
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

void ReferenceTrie::split(int old)
{
    const int node = avail_;
    avail_ = next_[node];
    childCount_[node] = 0;
    takeSiblingPlace(node, old);
    parent_[node] = parent_[old];
    level_[node] = uint8_t(matchLength);
    position_[node] = uint16_t(pos);
    makeChild(node, text[matchPosition + matchLength], old);
    makeChild(node, text[pos + matchLength], pos);
}

void ReferenceTrie::insertNode()
{
    int q, r;
    if (matchLength >= 4) {
        // The previous position matched at least 4 bytes, so this one matches
        // at least one byte less of the string one further on: start there.
        --matchLength;
        r = (matchPosition + 1) | DictionarySize;
        while ((q = parent_[r]) == 0)
            r = next_[r];
        while (level_[q] >= matchLength) {
            r = q;
            q = parent_[q];
        }
        int t = q;
        while (position_[t] & PassUpFlag) {
            position_[t] = uint16_t(pos);
            t = parent_[t];
        }
        if (t < DictionarySize)
            position_[t] = uint16_t(pos | PassUpFlag);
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
            limit = level_[r];
            matchPosition = position_[r] & ~PassUpFlag;
        }
        if (matchPosition >= pos)
            matchPosition -= DictionarySize;
        const uint8_t* t1 = &text[pos + matchLength];
        const uint8_t* t2 = &text[matchPosition + matchLength];
        while (matchLength < limit) {
            if (*t1 != *t2) {
                split(r);
                return;
            }
            ++matchLength;
            ++t1;
            ++t2;
        }
        if (matchLength >= MaxMatch)
            break;
        position_[r] = uint16_t(pos);
        q = r;
        if ((r = child(q, *t1)) == 0) {
            makeChild(q, *t1, pos);
            return;
        }
        ++matchLength;
    }
    // A full-length match: the new leaf replaces the old one, which keeps a
    // link to it so a later walk from the old position finds the new one.
    takeSiblingPlace(pos, r);
    parent_[pos] = uint16_t(q);
    parent_[r] = 0;
    next_[r] = uint16_t(pos);
}

void ReferenceTrie::deleteNode()
{
    if (parent_[pos] == 0)
        return;
    int r = prev_[pos];
    int s = next_[pos];
    next_[r] = uint16_t(s);
    prev_[s] = uint16_t(r);
    r = parent_[pos];
    parent_[pos] = 0;
    if (r >= DictionarySize || --childCount_[r] > 1)
        return;
    // r is left with one child: remove it, first passing its most recent
    // position up to the ancestors that were still waiting for it.
    int t = position_[r] & ~PassUpFlag;
    if (t >= pos)
        t -= DictionarySize;
    s = t;
    int q = parent_[r];
    int u;
    while ((u = position_[q]) & PassUpFlag) {
        u &= ~PassUpFlag;
        if (u >= pos)
            u -= DictionarySize;
        if (u > s)
            s = u;
        position_[q] = uint16_t(s | DictionarySize);
        q = parent_[q];
    }
    if (q < DictionarySize) {
        if (u >= pos)
            u -= DictionarySize;
        if (u > s)
            s = u;
        position_[q] = uint16_t(s | DictionarySize | PassUpFlag);
    }
    s = child(r, text[t + level_[r]]);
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
    parent_[s] = parent_[r];
    parent_[r] = 0;
    next_[r] = uint16_t(avail_);
    avail_ = r;
}

} // namespace tr::test
