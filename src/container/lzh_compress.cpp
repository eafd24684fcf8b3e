// "LZH" compression. The source runs through the 4 KB window as in LZHUF:
// the next 60 bytes (the look-ahead) sit behind position r, and every
// position that enters the look-ahead's front is hung into the match trees
// while the position 4096 bytes back leaves them. At each step the longest
// match of the string at r decides: three bytes or more go out as a length
// symbol and a position, anything shorter as one literal. The choice is
// greedy (no look at the next position), as in LZHUF: lazy matching would
// buy a few percent for a second tree search per byte.
//
// Symbols go through the adaptive tree (lzh_adaptive_tree.h) leaf to root,
// the position through the fixed prefix code of lzh_format.h. All output
// goes through the frame, whose output limit ends a run that would not
// shrink the data with EUnableToCompress.
#include "container/bit_writer.h"
#include "container/lzh_adaptive_tree.h"
#include "container/lzh_coder.h"
#include "container/lzh_match_trees.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tr {

namespace {

using namespace lzh;

constexpr int PieceBits = 16; // most bits the bit writer takes at once

void encodeSymbol(AdaptiveTree& tree, BitWriter& out, int c)
{
    // Collected leaf first, so the bit nearest the root ends up highest and
    // is sent first. Codes can exceed 16 bits in a skewed tree, so they go
    // out in 16-bit pieces.
    uint64_t code = 0;
    int length = 0;
    for (int node = tree.leafOf(c); node != Root; node = tree.parentOf(node)) {
        code |= uint64_t(node & 1) << length;
        ++length;
    }
    while (length > 0) {
        const int piece = std::min(length, PieceBits);
        length -= piece;
        out.put(piece, uint32_t(code >> length));
    }
    tree.update(c);
}

void encodePosition(BitWriter& out, int d)
{
    const int u = d >> LowPositionBits;
    out.put(Prefix.length[u], Prefix.code[u]);
    out.put(LowPositionBits, uint32_t(d));
}

} // namespace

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

    std::memset(window, WindowFill, WindowStart);
    int s = 0;           // oldest window position, the next to be overwritten
    int r = WindowStart; // start of the look-ahead
    int len = 0;         // bytes in the look-ahead
    for (uint8_t b; len < LongestMatch && next(b); ++len)
        trees->storeByte(r + len, b);
    if (len == 0)
        return;

    // The spaces in front of the first byte are strings too: text may start
    // with a match into them.
    for (int i = 1; i <= LongestMatch; ++i)
        trees->insert(r - i);
    trees->insert(r);

    while (len > 0) {
        int matchLength = std::min(trees->matchLength, len);
        if (matchLength <= LiteralThreshold) {
            matchLength = 1;
            encodeSymbol(*tree, out, window[r]);
        } else {
            encodeSymbol(*tree, out, MatchSymbolBias + matchLength);
            encodePosition(out, trees->matchPosition);
        }
        int i = 0;
        for (uint8_t b; i < matchLength && next(b); ++i) {
            trees->remove(s);
            trees->storeByte(s, b);
            s = (s + 1) & WindowMask;
            r = (r + 1) & WindowMask;
            trees->insert(r);
        }
        for (; i < matchLength; ++i) {
            trees->remove(s);
            s = (s + 1) & WindowMask;
            r = (r + 1) & WindowMask;
            if (--len > 0)
                trees->insert(r);
        }
    }
    out.padLastByte();
}

} // namespace tr
