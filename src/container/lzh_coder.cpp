// "LZH": LZ77 over a 4 KB window, coded with an adaptive Huffman tree.
//
// The stream is a sequence of symbols, most significant bit first, with no
// header and no end mark; the expander stops when it has produced the entry's
// UncompressedSize. A symbol is either a literal byte (0 to 255) or a match
// length (256 to 313 stand for 3 to 60 bytes). A match symbol is followed by
// its position: d = distance - 1 (0 to 4095), sent as the upper 6 bits in a
// fixed prefix code (3 to 8 bits, short codes for near positions) and the
// lower 6 bits plainly.
//
// Symbols are coded with a Huffman tree that both sides adapt after every
// symbol, so no table is ever sent. The tree is kept in the "sibling" layout:
// nodes sit in an array sorted by frequency, the two children of an inner
// node are neighbours (son, son + 1), and incrementing a leaf's frequency
// only ever needs to swap a node with the last node of its old frequency
// before moving to its parent. When the root's frequency reaches 32768 the
// tree is rebuilt from halved leaf frequencies, which both bounds the counts
// to 16 bits and lets the code forget old statistics.
//
// Both sides start from the same window: spaces in positions 0 to 4035, with
// writing starting at 4036, so early text may match the spaces; a short
// source therefore never reads an unwritten position.
//
// The compressor finds matches with binary search trees of the 60-byte
// strings in the window, as LZHUF does, but over 4096 roots chosen by the
// first byte and a hash of the next two (LZHUF has one root per first byte),
// which keeps each tree shallow on texture data, where a few byte values
// dominate. A match needs three equal bytes, so every candidate lives in the
// new string's own tree, and the longest one always lies on its insertion
// path; among equally long ones the nearest met on that path is sent. Every
// node also remembers how long a prefix it shares with its parent, so a
// descent can start comparing where the known-equal bytes end; that saves
// comparisons and changes nothing in the stream. Any LZHUF ("-lh1-")
// expander reads these streams.
#include "container/lzh_coder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

namespace tr {

namespace {

constexpr int kWindowSize = 4096;               // bytes
constexpr int kWindowMask = kWindowSize - 1;
constexpr int kLongestMatch = 60;               // bytes
constexpr int kLiteralThreshold = 2;            // bytes; matches this short go out as literals
constexpr int kLiteralCount = 256;              // symbols 0 to 255 are bytes
constexpr int kSymbolCount = kLiteralCount - kLiteralThreshold + kLongestMatch; // 314
constexpr int kMatchSymbolBias = kLiteralCount - kLiteralThreshold - 1; // symbol = 253 + length
constexpr int kNodeCount = 2 * kSymbolCount - 1; // 627: leaves and inner nodes
constexpr int kRoot = kNodeCount - 1;            // 626
constexpr unsigned kRebuildFrequency = 32768;    // root frequency that triggers halving
constexpr unsigned kFrequencySentinel = 0xFFFF;  // behind the last node, stops the swap search
constexpr int kScanAhead = 8;                    // nodes the swap search checks at once
constexpr uint8_t kWindowFill = 0x20;            // the initial window is spaces
constexpr int kWindowStart = kWindowSize - kLongestMatch; // 4036: first position written
constexpr int kMirror = kLongestMatch - 1;       // bytes copied behind the window end
constexpr int kLowPositionBits = 6;              // sent plainly after the prefix code
constexpr int kPrefixPeek = 8;                   // bits read to recognise a prefix code

static_assert(kSymbolCount == 314 && kMatchSymbolBias == 253);

// ---- position prefix code ---------------------------------------------------

// How many values of u = d >> 6 get a code of each length, in increasing u.
struct PrefixLengthRun {
    int length; // bits
    int count;  // values of u
};
constexpr PrefixLengthRun kPrefixRuns[] = {{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}};

struct PrefixTables {
    std::array<uint8_t, 64> length{};   // bits of the code of u
    std::array<uint8_t, 64> code{};     // the code of u, right-aligned
    std::array<uint8_t, 256> upper{};   // u of the code that an 8-bit peek begins with
    std::array<uint8_t, 256> peekLength{}; // that code's length
};

// Canonical assignment: each code is the previous plus one, extended with
// zero bits when the length grows.
constexpr PrefixTables makePrefixTables()
{
    PrefixTables t;
    unsigned code = 0;
    int u = 0;
    int previousLength = kPrefixRuns[0].length;
    for (const auto& run : kPrefixRuns) {
        code <<= run.length - previousLength;
        previousLength = run.length;
        for (int k = 0; k < run.count; ++k, ++u, ++code) {
            t.length[u] = uint8_t(run.length);
            t.code[u] = uint8_t(code);
            const int spread = kPrefixPeek - run.length;
            for (unsigned v = code << spread; v < (code + 1) << spread; ++v) {
                t.upper[v] = uint8_t(u);
                t.peekLength[v] = uint8_t(run.length);
            }
        }
    }
    return t;
}
constexpr PrefixTables kPrefix = makePrefixTables();
static_assert(kPrefix.code[63] == 0xFF && kPrefix.length[63] == 8, "prefix code must fill 8 bits");

// ---- adaptive Huffman tree --------------------------------------------------

class AdaptiveTree {
public:
    AdaptiveTree() { start(); }

    // Leaves 0..313 in order, each inner node built over the next two nodes.
    void start()
    {
        for (int i = 0; i < kSymbolCount; ++i) {
            freq_[i] = 1;
            son_[i] = i + kNodeCount;
            parent_[i + kNodeCount] = i;
        }
        for (int i = 0, j = kSymbolCount; j <= kRoot; i += 2, ++j) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            parent_[i] = parent_[i + 1] = j;
        }
        std::fill(std::begin(freq_) + kNodeCount, std::end(freq_), kFrequencySentinel);
        parent_[kRoot] = 0;
        refreshGrandsons();
    }

    // Counts one more occurrence of symbol c, keeping the nodes sorted by
    // frequency: a node that overtakes its right neighbours swaps places (and
    // subtrees) with the last of them before its parent is counted.
    void update(int c)
    {
        if (freq_[kRoot] == kRebuildFrequency)
            rebuild();
        climbFrom(parent_[c + kNodeCount]);
    }

    // The same update for a symbol just decoded along `path` (positions
    // from the root down to the leaf). The walk up uses the recorded path
    // until the first exchange moves a node off it, so most levels cost no
    // dependent parent lookup.
    void updateAlong(int c, const int* path, int depth)
    {
        if (freq_[kRoot] == kRebuildFrequency) {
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
    int leafOf(int c) const { return parent_[c + kNodeCount]; }
    int parentOf(int node) const { return parent_[node]; }
    int rootSon() const { return son_[kRoot]; }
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
        for (int i = 1; i <= kScanAhead; ++i)
            below += freq_[from + i] < k;
        if (below < kScanAhead)
            return from + below;
        int low = from + kScanAhead; // freq below k
        int high = low + 1;          // candidate; the sentinel stops every search
        for (int step = 2; freq_[high] < k; step *= 2) {
            low = high;
            high = std::min(low + step, kNodeCount);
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
        if (son < kNodeCount) {
            parent_[son + 1] = at;
            grandson_[at][0] = son_[son];
            grandson_[at][1] = son_[son + 1];
        }
        grandson_[parent_[at]][at & 1] = son;
    }

    void refreshGrandsons()
    {
        for (int i = 0; i < kNodeCount; ++i) {
            if (son_[i] < kNodeCount) {
                grandson_[i][0] = son_[son_[i]];
                grandson_[i][1] = son_[son_[i] + 1];
            }
        }
    }

    // Leaves move to the front with halved counts (never below 1); the inner
    // nodes are rebuilt pairwise and each slotted in behind the last node of
    // no greater frequency, so the array stays sorted.
    void rebuild()
    {
        int j = 0;
        for (int i = 0; i < kNodeCount; ++i) {
            if (son_[i] >= kNodeCount) {
                freq_[j] = (freq_[i] + 1) / 2;
                son_[j] = son_[i];
                ++j;
            }
        }
        for (int i = 0, n = kSymbolCount; n < kNodeCount; i += 2, ++n) {
            const unsigned f = freq_[i] + freq_[i + 1];
            int k = n - 1;
            while (f < freq_[k])
                --k;
            ++k;
            std::memmove(&freq_[k + 1], &freq_[k], size_t(n - k) * sizeof freq_[0]);
            std::memmove(&son_[k + 1], &son_[k], size_t(n - k) * sizeof son_[0]);
            freq_[k] = f;
            son_[k] = i;
        }
        for (int i = 0; i < kNodeCount; ++i) {
            const int k = son_[i];
            parent_[k] = i;
            if (k < kNodeCount)
                parent_[k + 1] = i;
        }
        refreshGrandsons();
    }

    // Sentinels behind the last node, enough for the look-ahead of lastBelow.
    uint32_t freq_[kNodeCount + kScanAhead];
    int32_t son_[kNodeCount];
    int32_t parent_[kNodeCount + kSymbolCount]; // nodes, then leaves by symbol + 627
    // son_[son_[i] + b] for each inner node i: the decoder's walk then needs
    // one lookup per level that does not wait for the level before.
    int32_t grandson_[kNodeCount][2];
};

// ---- bit output -------------------------------------------------------------

// Pending bits sit left-aligned in a 16-bit buffer and leave as whole bytes.
class BitWriter {
public:
    explicit BitWriter(CoderFrame& frame) : frame_(frame) {}

    // Sends the first `length` (at most 16) bits of the left-aligned `bits`.
    void put(int length, unsigned bits)
    {
        buffer_ = uint16_t(buffer_ | (bits >> pending_));
        pending_ += length;
        if (pending_ >= 8) {
            frame_.EmitOutputByte(uint8_t(buffer_ >> 8));
            pending_ -= 8;
            if (pending_ >= 8) {
                frame_.EmitOutputByte(uint8_t(buffer_));
                pending_ -= 8;
                buffer_ = uint16_t(bits << (length - pending_));
            } else {
                buffer_ = uint16_t(buffer_ << 8);
            }
        }
    }

    // The last partial byte goes out padded with zero bits.
    void finish()
    {
        if (pending_ > 0)
            frame_.EmitOutputByte(uint8_t(buffer_ >> 8));
    }

private:
    CoderFrame& frame_;
    uint16_t buffer_ = 0;
    int pending_ = 0;
};

// ---- bit input --------------------------------------------------------------

// Valid bits sit left-aligned in a 64-bit buffer, refilled a byte at a time.
// Past the end of the input every bit reads as 0: a stream's last byte is
// padded, and a damaged stream is caught by the entry checksum (or, when it
// is far too short for its length, by the frame's bound on such reads).
class BitReader {
public:
    explicit BitReader(CoderFrame& frame) : frame_(frame) {}

    // Hands bits to `step` while it asks for more (and `more` is set at
    // the start). The buffer stays in registers for the whole walk: the
    // tree walk is one dependent load per bit and should pay nothing else.
    template <typename Step>
    void walk(Step&& step, bool more)
    {
        if (count_ < 32)
            refill();
        uint64_t buffer = buffer_;
        int count = count_;
        while (more) {
            if (count == 0) [[unlikely]] {
                buffer_ = buffer;
                count_ = 0;
                refill();
                buffer = buffer_;
                count = count_;
            }
            const unsigned b = unsigned(buffer >> 63);
            buffer <<= 1;
            --count;
            more = step(b);
        }
        buffer_ = buffer;
        count_ = count;
    }

    unsigned bits(int n) // 1 to 16
    {
        if (count_ < n)
            refill();
        const unsigned v = unsigned(buffer_ >> (64 - n));
        buffer_ <<= n;
        count_ -= n;
        return v;
    }

private:
    // Reads on past the end (the frame answers 0) rather than filling in
    // zeros itself: the frame counts such reads and ends a stream that
    // claims far more output than its bytes can hold.
    void refill()
    {
        while (count_ <= 56) {
            uint8_t b = frame_.NextInputByte();
            if (frame_.endOfInput())
                b = 0;
            buffer_ |= uint64_t(b) << (56 - count_);
            count_ += 8;
        }
    }

    CoderFrame& frame_;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

// ---- match trees ------------------------------------------------------------

// Binary search trees of the 60-byte strings that start at each window
// position. Node numbers are window positions; kNil marks no node and the
// roots follow the positions, so one child array serves both.
class MatchTrees {
public:
    static constexpr int kNil = kWindowSize;
    static constexpr int kFirstRoot = kWindowSize + 1;
    static constexpr int kRootCount = 4096;         // 256 first bytes x 16 hash values
    static constexpr int kMinimumMatch = kLiteralThreshold + 1;

    MatchTrees()
    {
        std::fill(std::begin(rightChild_), std::end(rightChild_), int16_t(kNil));
        std::fill(std::begin(parent_), std::end(parent_), int16_t(kNil));
    }

    // The window, with its first kMirror bytes copied behind its end so that
    // a string starting near the end can be compared without wrapping.
    uint8_t window[kWindowSize + kMirror] = {};

    int matchLength = 0;   // bytes, of the best match of the last inserted string
    int matchPosition = 0; // distance - 1 of that match

    void storeByte(int position, uint8_t b)
    {
        window[position] = b;
        if (position < kMirror)
            window[position + kWindowSize] = b;
    }

    // Hangs the string at r into its tree and records the longest (then
    // nearest) earlier string sharing at least 3 bytes with it. A string
    // equal in all 60 bytes takes the older one's place, so the tree holds
    // each string once, at its most recent position.
    void insert(int r)
    {
        const uint8_t* key = &window[r];
        leftChild_[r] = rightChild_[r] = int16_t(kNil);
        matchLength = 0;

        const int root = rootOf(key);
        int p = rightChild_[root];
        if (p == kNil) {
            hang(root, /*right=*/true, r, 1);
            return;
        }
        int known = 1; // the first byte picks the root, so it is equal
        for (;;) {
            const uint8_t* other = &window[p];
            int i = known;
            while (i < kLongestMatch && key[i] == other[i])
                ++i;
            if (i >= kMinimumMatch) {
                const int position = ((r - p) & kWindowMask) - 1;
                if (i > matchLength) {
                    matchLength = i;
                    matchPosition = position;
                } else if (i == matchLength && position < matchPosition) {
                    matchPosition = position;
                }
            }
            if (i == kLongestMatch) {
                takePlace(p, r);
                return;
            }
            const bool right = key[i] > other[i];
            const int next = right ? rightChild_[p] : leftChild_[p];
            if (next == kNil) {
                hang(p, right, r, i);
                return;
            }
            known = std::min(i, int(prefix_[next]));
            p = next;
        }
    }

    // Takes the string at p out of its tree (if it is in one).
    void remove(int p)
    {
        if (parent_[p] == kNil)
            return;
        int q;
        int prefixPQ; // bytes that p and its replacement q share
        if (rightChild_[p] == kNil || leftChild_[p] == kNil) {
            q = rightChild_[p] == kNil ? leftChild_[p] : rightChild_[p];
            prefixPQ = q == kNil ? 0 : prefix_[q];
        } else {
            // Two children: the rightmost node of the left subtree, the
            // string just below p, takes p's place.
            q = leftChild_[p];
            prefixPQ = prefix_[q];
            if (rightChild_[q] != kNil) {
                do {
                    q = rightChild_[q];
                    prefixPQ = std::min(prefixPQ, int(prefix_[q]));
                } while (rightChild_[q] != kNil);
                prefixPQ = commonPrefix(p, q, prefixPQ);

                const int g = parent_[q];
                const int orphan = leftChild_[q];
                rightChild_[g] = int16_t(orphan);
                if (orphan != kNil)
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
        if (q != kNil)
            reparent(q, up, std::min(prefixPQ, int(prefix_[p])));
        replaceChild(up, p, q);
        parent_[p] = int16_t(kNil);
    }

private:
    static bool isRoot(int node) { return node >= kFirstRoot; }

    static int rootOf(const uint8_t* key)
    {
        const unsigned x = unsigned(key[1] ^ key[2]);
        const unsigned h = x ^ (x >> 4);
        return kFirstRoot + key[0] + 256 * int(h & 15);
    }

    // Length of the common prefix of the strings at a and b, given that the
    // first `from` bytes are already known to be equal.
    int commonPrefix(int a, int b, int from) const
    {
        const uint8_t* x = &window[a];
        const uint8_t* y = &window[b];
        while (from < kLongestMatch && x[from] == y[from])
            ++from;
        return from;
    }

    void hang(int p, bool right, int r, int prefix)
    {
        (right ? rightChild_[p] : leftChild_[p]) = int16_t(r);
        parent_[r] = int16_t(p);
        prefix_[r] = uint8_t(prefix);
    }

    // Node moves under parent `up`; `known` bytes of the two are known equal.
    void reparent(int node, int up, int known)
    {
        parent_[node] = int16_t(up);
        prefix_[node] = uint8_t(isRoot(up) ? 1 : commonPrefix(node, up, known));
    }

    void replaceChild(int up, int from, int to)
    {
        if (rightChild_[up] == from)
            rightChild_[up] = int16_t(to);
        else
            leftChild_[up] = int16_t(to);
    }

    // r is equal to p in all 60 bytes: it inherits p's links unchanged.
    void takePlace(int p, int r)
    {
        const int up = parent_[p];
        parent_[r] = int16_t(up);
        leftChild_[r] = leftChild_[p];
        rightChild_[r] = rightChild_[p];
        prefix_[r] = prefix_[p];
        if (leftChild_[p] != kNil)
            parent_[leftChild_[p]] = int16_t(r);
        if (rightChild_[p] != kNil)
            parent_[rightChild_[p]] = int16_t(r);
        replaceChild(up, p, r);
        parent_[p] = int16_t(kNil);
    }

    // Roots have only a right child; leftChild_ is indexed by positions only.
    int16_t leftChild_[kWindowSize];
    int16_t rightChild_[kFirstRoot + kRootCount];
    int16_t parent_[kWindowSize];
    uint8_t prefix_[kWindowSize]; // bytes shared with the parent (1 under a root)
};

// ---- symbols ----------------------------------------------------------------

void encodeSymbol(AdaptiveTree& tree, BitWriter& out, int c)
{
    // Collected leaf first; the bit nearest the root is sent first. Codes can
    // exceed 16 bits in a skewed tree, so they go out in 16-bit pieces.
    uint64_t code = 0;
    int length = 0;
    for (int node = tree.leafOf(c); node != kRoot; node = tree.parentOf(node)) {
        code |= uint64_t(node & 1) << length;
        ++length;
    }
    code <<= 64 - length;
    while (length > 0) {
        const int piece = std::min(length, 16);
        out.put(piece, unsigned(code >> 48));
        code <<= piece;
        length -= piece;
    }
    tree.update(c);
}

void encodePosition(BitWriter& out, int d)
{
    const int u = d >> kLowPositionBits;
    out.put(kPrefix.length[u], unsigned(kPrefix.code[u]) << (16 - kPrefix.length[u]));
    out.put(kLowPositionBits, unsigned(d & 63) << (16 - kLowPositionBits));
}

int decodeSymbol(AdaptiveTree& tree, BitReader& in)
{
    int path[kNodeCount]; // no path is longer than the tree has nodes
    int depth = 0;
    int position = kRoot;
    int son = tree.rootSon();
    path[depth++] = position;
    in.walk([&](unsigned bit) {
        const int parent = position;
        position = son + int(bit);
        son = tree.grandson(parent, int(bit));
        path[depth++] = position;
        return son < kNodeCount;
    }, son < kNodeCount);
    const int c = son - kNodeCount;
    tree.updateAlong(c, path, depth);
    return c;
}

int decodePosition(BitReader& in)
{
    const unsigned peek = in.bits(kPrefixPeek);
    const int extra = kPrefix.peekLength[peek] - (kPrefixPeek - kLowPositionBits);
    unsigned low = peek;
    if (extra > 0)
        low = (low << extra) | in.bits(extra);
    return int(kPrefix.upper[peek]) << kLowPositionBits | int(low & 63);
}

} // namespace

LzhPositionPrefix lzhPositionPrefix(int upperBits)
{
    const int u = upperBits & 63;
    return {kPrefix.length[u], kPrefix.code[u]};
}

void compressLZH(CoderFrame& frame)
{
    auto trees = std::make_unique<MatchTrees>();
    auto tree = std::make_unique<AdaptiveTree>();
    BitWriter out(frame);
    uint8_t* window = trees->window;

    bool ended = false;
    auto next = [&](uint8_t& b) {
        if (ended)
            return false;
        b = frame.NextInputByte();
        ended = frame.endOfInput();
        return !ended;
    };

    std::memset(window, kWindowFill, kWindowStart);
    int s = 0;
    int r = kWindowStart;
    int len = 0;
    for (uint8_t b; len < kLongestMatch && next(b); ++len)
        trees->storeByte(r + len, b);
    if (len == 0)
        return;

    for (int i = 1; i <= kLongestMatch; ++i)
        trees->insert(r - i);
    trees->insert(r);

    while (len > 0) {
        int matchLength = std::min(trees->matchLength, len);
        if (matchLength <= kLiteralThreshold) {
            matchLength = 1;
            encodeSymbol(*tree, out, window[r]);
        } else {
            encodeSymbol(*tree, out, kMatchSymbolBias + matchLength);
            encodePosition(out, trees->matchPosition);
        }
        int i = 0;
        for (uint8_t b; i < matchLength && next(b); ++i) {
            trees->remove(s);
            trees->storeByte(s, b);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            trees->insert(r);
        }
        for (; i < matchLength; ++i) {
            trees->remove(s);
            s = (s + 1) & kWindowMask;
            r = (r + 1) & kWindowMask;
            if (--len > 0)
                trees->insert(r);
        }
    }
    out.finish();
}

void expandLZH(CoderFrame& frame, int32_t destLength)
{
    if (destLength <= 0)
        return;
    auto tree = std::make_unique<AdaptiveTree>();
    BitReader in(frame);
    uint8_t window[kWindowSize] = {};
    std::memset(window, kWindowFill, kWindowStart);
    int r = kWindowStart;

    int32_t produced = 0;
    while (produced < destLength) {
        const int c = decodeSymbol(*tree, in);
        if (c < kLiteralCount) {
            frame.EmitOutputByte(uint8_t(c));
            window[r] = uint8_t(c);
            r = (r + 1) & kWindowMask;
            ++produced;
            continue;
        }
        const int from = r - decodePosition(in) - 1;
        // A damaged stream may end in a match that runs past the
        // destination length; the entry never grows beyond it.
        const int count = std::min(c - kMatchSymbolBias, destLength - produced);
        // Byte by byte even when the room is there: a near match overlaps
        // the bytes it is writing. Writing straight into the frame's buffer
        // spares the per-byte bound check (and the reloads of the frame's
        // position that each byte store would otherwise force).
        if (uint8_t* out = frame.outputRoom(count)) [[likely]] {
            for (int k = 0; k < count; ++k) {
                const uint8_t b = window[(from + k) & kWindowMask];
                out[k] = b;
                window[(r + k) & kWindowMask] = b;
            }
            frame.outputCommit(count);
            r = (r + count) & kWindowMask;
        } else {
            for (int k = 0; k < count; ++k) {
                const uint8_t b = window[(from + k) & kWindowMask];
                frame.EmitOutputByte(b);
                window[r] = b;
                r = (r + 1) & kWindowMask;
            }
        }
        produced += count;
    }
}

} // namespace tr
