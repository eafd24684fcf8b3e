#pragma once
// The "LH5" bit stream: LZ77 over an 8 KB window with static Huffman codes
// sent block by block, the -lh5- method of the LHA archivers.
//
// A stream is a run of blocks and nothing else: no length, no end marker;
// the reader knows how many bytes it must produce. Bits go most significant
// first. Each block starts with its symbol count (16 bits), then three code
// tables, then the symbols:
//
//   T table  code lengths of the 19-symbol alphabet that carries the C code
//            lengths: 0 = one zero length, 1 = a run of 3..18 zeros (4 more
//            bits), 2 = a run of 20..531 zeros (9 more bits), 3..18 = a
//            length of 1..16. Sent in the "code-length form" below.
//   C table  9 bits n, then n C lengths as T codes. n = 0 means one symbol
//            (9 more bits) whose code is empty.
//   P table  code lengths of the 14 distance classes, code-length form.
//   symbols  C codes; 0..255 are literals, 256 + k a match of length k + 3,
//            followed by the P code of the distance class and its low bits.
//
// Code-length form: nb count bits n (0: a single symbol in nb more bits),
// then n lengths, each 3 bits v, or for v = 7 a unary tail of 1 bits ended by
// a 0 (7 + number of ones). The T table has a special position: after its
// third length 2 bits skip up to 3 zero lengths, because T symbols 3..5
// (lengths 1..3 in the C table) are usually unused.
//
// Codes are canonical, so a table of lengths is the whole code; a table is
// valid only when it fills the code space exactly (Kraft sum 2^16 at a
// 16-bit scale), which is what the decoder checks before trusting it.
#include <cstdint>

namespace tr::lh5 {

constexpr int DictionaryBits = 13;                   // bits of a match distance - 1
constexpr int DictionarySize = 1 << DictionaryBits; // bytes a match may reach back
constexpr int MaxMatch = 256;                        // longest match, bytes
constexpr int Threshold = 3;                         // shortest match, bytes
constexpr int NC = 256 + MaxMatch + 2 - Threshold; // C symbols: literals and lengths (510)
constexpr int NP = DictionaryBits + 1;              // P symbols: distance classes (14)
constexpr int NT = 16 + 3;                           // T symbols (19)
constexpr int NPT = NT;                             // the larger of NP and NT
constexpr int CBits = 9;                             // width of the C table size field
constexpr int PBits = 4;                             // width of the P table size field
constexpr int TBits = 5;                             // width of the T table size field
constexpr int TSpecial = 3;                          // T index after which zero lengths may be skipped
constexpr int ShortZeroRun = 3;                      // fewest zero C lengths T symbol 1 stands for
constexpr int ShortZeroRunBits = 4;                  // its extra bits: runs of 3..18
constexpr int LongZeroRun = 20;                      // fewest zero C lengths T symbol 2 stands for
constexpr int LongZeroRunBits = 9;                   // its extra bits: runs of 20..531
constexpr int MaxCodeLength = 16;                    // bits
constexpr int CTableBits = 12;                       // C decode table indexed by 12 bits
constexpr int PTTableBits = 8;                       // P and T decode tables indexed by 8 bits
constexpr int BlockBufferSize = 16384;               // encoder's pending symbols, bytes
constexpr int BlockFlushPoint = BlockBufferSize - 3 * 8; // send a block at this fill (16360)
constexpr uint8_t InitialWindowByte = 0x20;          // the window starts as spaces

} // namespace tr::lh5
