// The tree is built with a binary min-heap on frequency. Ties matter (see the
// header), so the heap follows fixed rules: a node sinks below a child only
// when the child is strictly smaller, and the right child is chosen only when
// strictly smaller than the left. Each step takes the two smallest entries,
// remembering the symbols among them in the order taken, and joins them.
//
// LH5 codes may be at most 16 bits long. Depths beyond 16 are first counted
// as 16, which overfills the code space; the excess is removed one unit at a
// time by taking one code off length 16 and splitting the deepest shorter
// code into two one level lower. Lengths are then dealt out longest first to
// the symbols in the order they were taken, so rarer symbols (taken early)
// keep the longer codes.
#include "container/lh5_huffman.h"

#include "container/lh5_format.h"

namespace tr::lh5 {

namespace {

void siftDown(int* heap, int heapSize, const uint32_t* freq, int i)
{
    const int k = heap[i];
    int j;
    while ((j = 2 * i) <= heapSize) {
        if (j < heapSize && freq[heap[j]] > freq[heap[j + 1]])
            ++j;
        if (freq[k] <= freq[heap[j]])
            break;
        heap[i] = heap[j];
        i = j;
    }
    heap[i] = k;
}

} // namespace

void makeCanonicalCodes(int symbolCount, const uint8_t* lengths, uint16_t* codes)
{
    uint32_t count[MaxCodeLength + 1] = {};
    for (int i = 0; i < symbolCount; ++i)
        ++count[lengths[i]];
    uint32_t start[MaxCodeLength + 2];
    start[1] = 0;
    for (int len = 1; len <= MaxCodeLength; ++len)
        start[len + 1] = (start[len] + count[len]) << 1;
    for (int i = 0; i < symbolCount; ++i)
        codes[i] = lengths[i] ? uint16_t(start[lengths[i]]++) : 0;
}

int makeTree(int symbolCount, uint32_t* freq, uint8_t* lengths, uint16_t* codes, HuffmanScratch& s)
{
    int heapSize = 0;
    s.heap[1] = 0;
    for (int i = 0; i < symbolCount; ++i) {
        lengths[i] = 0;
        if (freq[i])
            s.heap[++heapSize] = i;
    }
    if (heapSize < 2) {
        codes[s.heap[1]] = 0;
        return s.heap[1];
    }
    for (int i = heapSize / 2; i >= 1; --i)
        siftDown(s.heap, heapSize, freq, i);

    int taken = 0;
    int nextNode = symbolCount;
    int root = 0;
    do {
        const int first = s.heap[1];
        if (first < symbolCount)
            s.order[taken++] = uint16_t(first);
        s.heap[1] = s.heap[heapSize--];
        siftDown(s.heap, heapSize, freq, 1);
        const int second = s.heap[1];
        if (second < symbolCount)
            s.order[taken++] = uint16_t(second);
        root = nextNode++;
        freq[root] = freq[first] + freq[second];
        s.heap[1] = root;
        siftDown(s.heap, heapSize, freq, 1);
        s.left[root] = uint16_t(first);
        s.right[root] = uint16_t(second);
    } while (heapSize > 1);

    // Symbols per depth, depths beyond 16 counted as 16 (iterative walk: the
    // tree of a skewed alphabet can be hundreds of levels deep).
    uint32_t count[MaxCodeLength + 1] = {};
    struct Item {
        uint16_t node;
        uint16_t depth;
    };
    Item stack[2 * NC]; // every node of the largest tree at most once
    int top = 0;
    stack[top++] = {uint16_t(root), 0};
    while (top > 0) {
        const Item it = stack[--top];
        if (it.node < symbolCount) {
            ++count[it.depth < MaxCodeLength ? it.depth : MaxCodeLength];
        } else {
            stack[top++] = {s.right[it.node], uint16_t(it.depth + 1)};
            stack[top++] = {s.left[it.node], uint16_t(it.depth + 1)};
        }
    }

    uint32_t kraft = 0;
    for (int len = MaxCodeLength; len > 0; --len)
        kraft += count[len] << (MaxCodeLength - len);
    while (kraft > 1u << MaxCodeLength) {
        --count[MaxCodeLength];
        for (int len = MaxCodeLength - 1; len > 0; --len) {
            if (count[len] != 0) {
                --count[len];
                count[len + 1] += 2;
                break;
            }
        }
        --kraft;
    }

    int next = 0;
    for (int len = MaxCodeLength; len > 0; --len)
        for (uint32_t k = count[len]; k > 0; --k)
            lengths[s.order[next++]] = uint8_t(len);

    makeCanonicalCodes(symbolCount, lengths, codes);
    return root;
}

} // namespace tr::lh5
