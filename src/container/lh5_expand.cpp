// "LH5" expansion. The expander keeps the last 8192 bytes it produced in a
// ring (starting as spaces, so a match may reach back before the first byte)
// and reads symbols with per-block decode tables: C symbols through a
// 4096-entry table on the next 12 bits, P and T symbols through 256-entry
// tables on 8 bits, codes longer than that through the tables' small trees.
// The tables are rebuilt once per block header, never per symbol.
//
// Damaged data must end in an exception or a short result, never in a wild
// read or a long loop: table lengths above 16, single symbols outside the
// alphabet and sets of lengths that do not fill the code space exactly raise
// ELZHBadDecodeTable; lengths announced beyond an alphabet's size are read and
// dropped. A stream that is cut short reads as zero bits; once a new block
// header would need bits behind the last real one the expansion stops
// there (fewer real bits than the shortest header means the writer's padding),
// so a huge claimed size cannot make it spin on padding (the
// container's checksum test then reports the damage).
//
// For speed the "ring" is a straight run of memory: the last 8192 bytes sit
// in front of a 64 KB stretch the symbols are written into, so a match never
// wraps and copies in 16-byte pieces (the slack behind the stretch takes the
// overrun); when the stretch is full its last 8192 bytes move to the front.
// C codes of up to 12 bits resolve, with their length, in one look-up. The
// staged bytes go to the frame in runs, at the latest before the bit reader
// asks the frame for input or a block header is read, i.e. before anything
// can raise: the frame holds exactly what byte-by-byte emission would have
// given it at every point where an error or a progress report can happen.
#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "container/bit_reader.h"
#include "container/lh5_decode_table.h"
#include "container/lh5_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tr {

namespace {

using namespace lh5;

constexpr int TreeLinks = 2 * NC - 1; // nodes of the largest tree
// The shortest valid block header: size 16, T as a single symbol 5 + 5, C as
// two lengths of 1 sent with that empty T code 9 + 0, P single 4 + 4 bits.
constexpr int MinBlockHeaderBits = 16 + 2 * TBits + CBits + 2 * PBits;

constexpr int Stretch = 1 << 16; // bytes decoded between two slides of the history
constexpr int CopySlack = 16;    // bytes a 16-byte piece of a match may write past its end
// C table entries: symbol, its code length at FastLengthShift and the flag
// FastSymbol, or (flag clear) the tree node to continue at.
constexpr uint32_t FastSymbol = 0x80000000u;
constexpr int FastLengthShift = 16;

struct DecoderStorage {
    uint8_t history[DictionarySize + Stretch + MaxMatch + CopySlack];
    uint32_t cFast[1 << CTableBits];
    uint16_t left[TreeLinks];
    uint16_t right[TreeLinks];
    uint8_t cLength[NC];
    uint8_t ptLength[NPT];
    uint16_t cTable[1 << CTableBits];
    uint16_t ptTable[1 << PTTableBits];
};

class Lh5Decoder {
public:
    Lh5Decoder(CoderFrame& frame, DecoderStorage& s)
        : bits_(frame, &Lh5Decoder::handOverHook, this), frame_(frame), s_(s)
    {
    }

    // Decodes until destLength bytes (or the end of a last match) are out.
    void run(int32_t destLength);
    int64_t bitsUsedPastEnd() const { return bits_.bitsUsedPastEnd(); }

    // False when a new block would start behind the real input.
    bool nextBlockReady()
    {
        if (blockLeft_ != 0)
            return true;
        bits_.need(MinBlockHeaderBits);
        if (bits_.realBitsLeft() < MinBlockHeaderBits)
            return false;
        readBlockHeader();
        return true;
    }

private:
    static void handOverHook(void* self) { static_cast<Lh5Decoder*>(self)->handOver(); }
    void handOver()
    {
        frame_.emitOutputBytes(handed_, size_t(out_ - handed_));
        handed_ = out_;
    }

    void copyMatch(uint32_t distance, int length);

    uint32_t decodePT(int alphabet)
    {
        bits_.need(MaxCodeLength);
        uint32_t j = s_.ptTable[bits_.peek(PTTableBits)];
        if (j >= uint32_t(alphabet)) {
            int at = PTTableBits;
            do
                j = bits_.bitAt(at++) ? s_.right[j] : s_.left[j];
            while (j >= uint32_t(alphabet));
        }
        bits_.skip(s_.ptLength[j]);
        return j;
    }

    void readBlockHeader()
    {
        blockLeft_ = uint16_t(bits_.get(16));
        readPTLengths(NT, TBits, TSpecial);
        readCLengths();
        readPTLengths(NP, PBits, -1);
    }

    // Code-length form of the T and P tables.
    void readPTLengths(int alphabet, int countBits, int special)
    {
        const int n = int(bits_.get(countBits));
        if (n == 0) {
            const uint32_t only = bits_.get(countBits);
            if (only >= uint32_t(alphabet))
                throw ELZHBadDecodeTable();
            std::memset(s_.ptLength, 0, sizeof s_.ptLength);
            for (uint16_t& e : s_.ptTable)
                e = uint16_t(only);
            return;
        }
        int i = 0;
        while (i < n) {
            bits_.need(3);
            int len = int(bits_.peek(3));
            bits_.skip(3);
            if (len == 7) {
                while (bits_.get(1) == 1)
                    if (++len > MaxCodeLength)
                        throw ELZHBadDecodeTable();
            }
            if (i < alphabet)
                s_.ptLength[i] = uint8_t(len);
            ++i;
            if (i == special) {
                for (int zeros = int(bits_.get(2)); zeros > 0; --zeros, ++i)
                    if (i < alphabet)
                        s_.ptLength[i] = 0;
            }
        }
        for (; i < alphabet; ++i)
            s_.ptLength[i] = 0;
        makeDecodeTable(alphabet, s_.ptLength, PTTableBits, s_.ptTable, s_.left, s_.right);
    }

    void readCLengths()
    {
        const int n = int(bits_.get(CBits));
        if (n == 0) {
            const uint32_t only = bits_.get(CBits);
            if (only >= uint32_t(NC))
                throw ELZHBadDecodeTable();
            std::memset(s_.cLength, 0, sizeof s_.cLength);
            for (uint16_t& e : s_.cTable)
                e = uint16_t(only);
            for (uint32_t& e : s_.cFast)
                e = FastSymbol | only;
            return;
        }
        int i = 0;
        while (i < n) {
            const uint32_t t = decodePT(NT);
            if (t <= 2) {
                int zeros = t == 0   ? 1
                            : t == 1 ? int(bits_.get(ShortZeroRunBits)) + ShortZeroRun
                                     : int(bits_.get(LongZeroRunBits)) + LongZeroRun;
                for (; zeros > 0; --zeros, ++i)
                    if (i < NC)
                        s_.cLength[i] = 0;
            } else {
                if (i < NC)
                    s_.cLength[i] = uint8_t(t - 2);
                ++i;
            }
        }
        for (; i < NC; ++i)
            s_.cLength[i] = 0;
        makeDecodeTable(NC, s_.cLength, CTableBits, s_.cTable, s_.left, s_.right);
        for (int i = 0; i < 1 << CTableBits; ++i) {
            const uint32_t j = s_.cTable[i];
            s_.cFast[i] = j < uint32_t(NC) ? FastSymbol | uint32_t(s_.cLength[j]) << FastLengthShift | j : j;
        }
    }

    BitReader<> bits_;
    CoderFrame& frame_;
    DecoderStorage& s_;
    uint16_t blockLeft_ = 0; // symbols still to read in this block (16-bit, like its field)
    uint8_t* out_ = nullptr;    // where the next byte goes in the history
    uint8_t* handed_ = nullptr; // first byte not yet given to the frame
};

void Lh5Decoder::copyMatch(uint32_t distance, int length)
{
    uint8_t* dst = out_;
    const uint8_t* src = dst - distance; // inside the history: out_ is at least a window ahead of its start
    if (distance >= 16) {
        // Each piece reads only bytes already written, even when it overlaps.
        for (int k = 0; k < length; k += 16)
            std::memcpy(dst + k, src + k, 16);
    } else if (distance >= 8) {
        for (int k = 0; k < length; k += 8)
            std::memcpy(dst + k, src + k, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, size_t(length));
    } else {
        // A repeating pattern of `distance` bytes: copy one period, then
        // double what is there (a multiple of the period).
        std::memcpy(dst, src, distance);
        for (uint32_t have = distance; have < uint32_t(length); have *= 2)
            std::memcpy(dst + have, dst, std::min(have, uint32_t(length) - have));
    }
}

void Lh5Decoder::run(int32_t destLength)
{
    uint8_t* const history = s_.history;
    uint8_t* const stretch = history + DictionarySize;
    std::memset(history, InitialWindowByte, DictionarySize);
    out_ = handed_ = stretch;

    // The loop keeps the bit buffer, the output position and the block's
    // symbol count in locals (registers); they go back to the members before
    // anything that reads them there: the slow refill (whose hook hands the
    // output over) and the block header.
    const uint32_t* const cFast = s_.cFast;
    const uint16_t* const ptTable = s_.ptTable;
    const uint8_t* const ptLength = s_.ptLength;
    const uint8_t* const cLength = s_.cLength;
    const uint16_t* const left = s_.left;
    const uint16_t* const right = s_.right;
    BitReader<>::State st = bits_.save();
    uint8_t* out = out_;
    uint16_t blockLeft = blockLeft_; // wraps like the field: a header of 0 means 65536 symbols
    auto need = [&](int n) {
        if (st.count < n) [[unlikely]] {
            if (!BitReader<>::refillFast(frame_, st)) {
                bits_.restore(st);
                out_ = out;
                bits_.need(n);
                st = bits_.save();
            }
        }
    };
    auto skip = [&](int n) {
        st.buffer <<= n;
        st.count -= n;
    };

    int64_t remaining = destLength;
    for (;;) {
        uint8_t* const from = out;
        uint8_t* const stop = out + std::min<int64_t>(remaining, stretch + Stretch - out);
        while (out < stop) {
            if (blockLeft == 0) {
                bits_.restore(st);
                out_ = out;
                blockLeft_ = 0;
                handOver(); // a header may raise
                if (!nextBlockReady())
                    return;
                st = bits_.save();
                blockLeft = blockLeft_;
            }
            --blockLeft;
            need(MaxCodeLength);
            const uint32_t e = cFast[st.buffer >> (64 - CTableBits)];
            int c;
            if (e & FastSymbol) [[likely]] {
                skip(int(e >> FastLengthShift) & 0x1F);
                c = int(e & 0xFFFF);
            } else {
                uint32_t j = e;
                int at = CTableBits;
                do
                    j = (st.buffer >> (63 - at++)) & 1 ? right[j] : left[j];
                while (j >= uint32_t(NC));
                skip(cLength[j]);
                c = int(j);
            }
            if (c < 256) {
                *out++ = uint8_t(c);
                continue;
            }
            const int length = c - (256 - Threshold);
            need(MaxCodeLength);
            uint32_t p = ptTable[st.buffer >> (64 - PTTableBits)];
            if (p >= uint32_t(NP)) {
                int at = PTTableBits;
                do
                    p = (st.buffer >> (63 - at++)) & 1 ? right[p] : left[p];
                while (p >= uint32_t(NP));
            }
            skip(ptLength[p]);
            uint32_t distance = 1;
            if (p != 0) {
                const int extra = int(p) - 1;
                uint32_t v = 0;
                if (extra != 0) {
                    need(extra);
                    v = uint32_t(st.buffer >> (64 - extra));
                    skip(extra);
                }
                distance = (1u << extra) + v + 1;
            }
            out_ = out;
            copyMatch(distance, length);
            out += length;
        }
        remaining -= out - from;
        out_ = out;
        handOver();
        if (remaining <= 0) {
            bits_.restore(st);
            return;
        }
        std::memmove(history, out - DictionarySize, DictionarySize);
        out = out_ = handed_ = stretch;
    }
}

} // namespace

void expandLH5(CoderFrame& frame, int32_t destLength)
{
    if (destLength <= 0)
        return;
    const auto storage = std::make_unique<DecoderStorage>();
    Lh5Decoder decoder(frame, *storage);
    decoder.run(destLength);
    frame.noteBitsPastEnd(decoder.bitsUsedPastEnd());
}

} // namespace tr
