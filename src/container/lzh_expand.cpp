// "LZH" expansion: symbols are walked down the adaptive tree a bit at a
// time (the code has no fixed table to look up, since it changes after every
// symbol), literals go straight out, matches copy from the 4 KB window of the
// bytes produced so far. The expander stops at the entry's length, which is
// the only end the stream has: a damaged stream can neither make it write
// more nor stop it early, and the entry checksum reports the damage.
//
// Past the end of the input every bit reads as 0 (a stream's last byte is
// padded); a stream far too short for its length is ended by the frame's
// bound on such reads with ReadPastEndError.
#include "container/bit_reader.h"
#include "container/lzh_adaptive_tree.h"
#include "container/lzh_coder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tr {

namespace {

using namespace lzh;

using LzhBitReader = BitReader<AfterCancel::ReadZeros>;

int decodeSymbol(AdaptiveTree& tree, LzhBitReader& in)
{
    int path[NodeCount]; // no path is longer than the tree has nodes
    int depth = 0;
    int position = Root;
    int son = tree.rootSon();
    path[depth++] = position;
    in.walk([&](unsigned bit) {
        const int parent = position;
        position = son + int(bit);
        son = tree.grandson(parent, int(bit));
        path[depth++] = position;
        return son < NodeCount;
    }, son < NodeCount);
    const int c = son - NodeCount;
    tree.updateAlong(c, path, depth);
    return c;
}

int decodePosition(LzhBitReader& in)
{
    // The 8-bit peek holds the whole prefix code and the first low bits
    // behind it; the rest of the low bits follow when the code was long.
    const unsigned peek = in.get(PrefixPeek);
    const int extra = Prefix.peekLength[peek] - (PrefixPeek - LowPositionBits);
    unsigned low = peek;
    if (extra > 0)
        low = (low << extra) | in.get(extra);
    return int(Prefix.upper[peek]) << LowPositionBits | int(low & ((1u << LowPositionBits) - 1));
}

} // namespace

void expandLZH(CoderFrame& frame, int32_t destLength)
{
    if (destLength <= 0)
        return;
    auto tree = std::make_unique<AdaptiveTree>();
    LzhBitReader in(frame);
    uint8_t window[WindowSize] = {};
    std::memset(window, WindowFill, WindowStart);
    int r = WindowStart;

    int32_t produced = 0;
    while (produced < destLength) {
        const int c = decodeSymbol(*tree, in);
        if (c < LiteralCount) {
            frame.EmitOutputByte(uint8_t(c));
            window[r] = uint8_t(c);
            r = (r + 1) & WindowMask;
            ++produced;
            continue;
        }
        const int from = r - decodePosition(in) - 1;
        // A damaged stream may end in a match that runs past the
        // destination length; the entry never grows beyond it.
        const int count = std::min(c - MatchSymbolBias, destLength - produced);
        // Byte by byte even when the room is there: a near match overlaps
        // the bytes it is writing. Writing straight into the frame's buffer
        // spares the per-byte bound check (and the reloads of the frame's
        // position that each byte store would otherwise force).
        if (uint8_t* out = frame.outputRoom(count)) [[likely]] {
            for (int k = 0; k < count; ++k) {
                const uint8_t b = window[(from + k) & WindowMask];
                out[k] = b;
                window[(r + k) & WindowMask] = b;
            }
            frame.outputCommit(count);
            r = (r + count) & WindowMask;
        } else {
            for (int k = 0; k < count; ++k) {
                const uint8_t b = window[(from + k) & WindowMask];
                frame.EmitOutputByte(b);
                window[r] = b;
                r = (r + 1) & WindowMask;
            }
        }
        produced += count;
    }
    frame.noteBitsPastEnd(in.bitsUsedPastEnd());
}

} // namespace tr
