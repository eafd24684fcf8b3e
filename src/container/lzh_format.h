#pragma once
// The "LZH" bit stream (method index 2): LZ77 over a 4 KB window with an
// adaptive Huffman code, the stream of the classic LZHUF coder, which LHA
// archivers store as "-lh1-".
//
// The stream is a run of symbols, most significant bit first, with no header
// and no end mark; the expander stops when it has produced the entry's
// UncompressedSize, and the writer pads its last byte with zero bits. A
// symbol is either a literal byte (0 to 255) or a match length (256 to 313
// stand for 3 to 60 bytes). A match symbol is followed by its position
// d = distance - 1 (0 to 4095): the upper 6 bits in a fixed prefix code of 3
// to 8 bits (short codes for near positions, which are the common ones) and
// the lower 6 bits plainly.
//
// Symbols are coded with a Huffman tree that both sides adapt after every
// symbol (lzh_adaptive_tree.h), so no code table is ever sent: the price is
// a tree update per symbol on both sides, the gain that short inputs pay
// nothing for tables.
//
// Both sides start from the same window: spaces in positions 0 to 4035, with
// writing starting at 4036, so early text may match the spaces and a short
// source never reads an unwritten position.
#include <array>
#include <cstdint>

namespace tr::lzh {

constexpr int WindowSize = 4096;               // bytes a match may reach back
constexpr int WindowMask = WindowSize - 1;    // window positions wrap modulo WindowSize
constexpr int LongestMatch = 60;               // bytes
constexpr int LiteralThreshold = 2;            // bytes; matches this short go out as literals
constexpr int ShortestMatch = LiteralThreshold + 1; // bytes (3)
constexpr int LiteralCount = 256;              // symbols 0 to 255 are the bytes themselves
constexpr int SymbolCount = LiteralCount - LiteralThreshold + LongestMatch; // symbols (314)
constexpr int MatchSymbolBias = LiteralCount - LiteralThreshold - 1; // symbol = 253 + length in bytes
constexpr uint8_t WindowFill = 0x20;           // the initial window is spaces
constexpr int WindowStart = WindowSize - LongestMatch; // first window position written (4036)
constexpr int LowPositionBits = 6;             // bits of d sent plainly after the prefix code
constexpr int UpperPositionCount = WindowSize >> LowPositionBits; // values of d >> 6 (64)
constexpr int PrefixPeek = 8;                  // bits: the longest prefix code, read at once to recognise it

static_assert(SymbolCount == 314 && MatchSymbolBias == 253);

// ---- position prefix code ---------------------------------------------------

// How many values of u = d >> 6 get a code of each length, in increasing u:
// the nearest 64 positions cost 3 bits, the farthest 1024 cost 8.
struct PrefixLengthRun {
    int length; // bits
    int count;  // values of u
};
inline constexpr PrefixLengthRun PrefixRuns[] = {{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}};

struct PrefixTables {
    std::array<uint8_t, UpperPositionCount> length{}; // bits of the code of u
    std::array<uint8_t, UpperPositionCount> code{};   // the code of u, right-aligned
    std::array<uint8_t, 1 << PrefixPeek> upper{};      // u of the code that an 8-bit peek begins with
    std::array<uint8_t, 1 << PrefixPeek> peekLength{}; // that code's length in bits
};

// Canonical assignment: each code is the previous plus one, extended with
// zero bits when the length grows.
constexpr PrefixTables makePrefixTables()
{
    PrefixTables t;
    unsigned code = 0;
    int u = 0;
    int previousLength = PrefixRuns[0].length;
    for (const auto& run : PrefixRuns) {
        code <<= run.length - previousLength;
        previousLength = run.length;
        for (int k = 0; k < run.count; ++k, ++u, ++code) {
            t.length[u] = uint8_t(run.length);
            t.code[u] = uint8_t(code);
            const int spread = PrefixPeek - run.length;
            for (unsigned v = code << spread; v < (code + 1) << spread; ++v) {
                t.upper[v] = uint8_t(u);
                t.peekLength[v] = uint8_t(run.length);
            }
        }
    }
    return t;
}
inline constexpr PrefixTables Prefix = makePrefixTables();
static_assert(Prefix.code[63] == 0xFF && Prefix.length[63] == 8, "prefix code must fill 8 bits");

} // namespace tr::lzh

namespace tr {

// The fixed prefix code of a match position's upper 6 bits (0 to 63): its
// length in bits (3 to 8) and the code itself in the low `length` bits.
struct LzhPositionPrefix {
    int length;
    unsigned code;
};
inline LzhPositionPrefix lzhPositionPrefix(int upperBits)
{
    const int u = upperBits & (lzh::UpperPositionCount - 1);
    return {lzh::Prefix.length[u], lzh::Prefix.code[u]};
}

} // namespace tr
