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
#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "container/lh5_bit_reader.h"
#include "container/lh5_decode_table.h"
#include "container/lh5_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tr {

namespace {

using namespace lh5;

constexpr int kTreeLinks = 2 * kNC - 1; // nodes of the largest tree
// The shortest valid block header: size 16, T as a single symbol 5 + 5, C as
// two lengths of 1 sent with that empty T code 9 + 0, P single 4 + 4 bits.
constexpr int kMinBlockHeaderBits = 16 + 2 * kTBits + kCBits + 2 * kPBits;

struct DecoderStorage {
    uint8_t window[kDictionarySize];
    uint16_t left[kTreeLinks];
    uint16_t right[kTreeLinks];
    uint8_t cLength[kNC];
    uint8_t ptLength[kNPT];
    uint16_t cTable[1 << kCTableBits];
    uint16_t ptTable[1 << kPTTableBits];
};

class Lh5Decoder {
public:
    Lh5Decoder(TCompThreadSafety& frame, DecoderStorage& s) : bits_(frame), s_(s) {}

    // False when a new block would start behind the real input.
    bool nextBlockReady()
    {
        if (blockLeft_ != 0)
            return true;
        bits_.need(kMinBlockHeaderBits);
        if (bits_.realBitsLeft() < kMinBlockHeaderBits)
            return false;
        readBlockHeader();
        return true;
    }

    int decodeC()
    {
        --blockLeft_;
        bits_.need(kMaxCodeLength);
        uint32_t j = s_.cTable[bits_.peek(kCTableBits)];
        if (j < uint32_t(kNC)) {
            bits_.skip(s_.cLength[j]);
            return int(j);
        }
        int at = kCTableBits;
        do
            j = bits_.bitAt(at++) ? s_.right[j] : s_.left[j];
        while (j >= uint32_t(kNC));
        bits_.skip(s_.cLength[j]);
        return int(j);
    }

    // The distance minus one of a match.
    uint32_t decodeP()
    {
        const uint32_t s = decodePT(kNP);
        if (s == 0)
            return 0;
        return (1u << (s - 1)) + bits_.get(int(s) - 1);
    }

private:
    uint32_t decodePT(int alphabet)
    {
        bits_.need(kMaxCodeLength);
        uint32_t j = s_.ptTable[bits_.peek(kPTTableBits)];
        if (j >= uint32_t(alphabet)) {
            int at = kPTTableBits;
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
        readPTLengths(kNT, kTBits, kTSpecial);
        readCLengths();
        readPTLengths(kNP, kPBits, -1);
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
                    if (++len > kMaxCodeLength)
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
        makeDecodeTable(alphabet, s_.ptLength, kPTTableBits, s_.ptTable, s_.left, s_.right);
    }

    void readCLengths()
    {
        const int n = int(bits_.get(kCBits));
        if (n == 0) {
            const uint32_t only = bits_.get(kCBits);
            if (only >= uint32_t(kNC))
                throw ELZHBadDecodeTable();
            std::memset(s_.cLength, 0, sizeof s_.cLength);
            for (uint16_t& e : s_.cTable)
                e = uint16_t(only);
            return;
        }
        int i = 0;
        while (i < n) {
            const uint32_t t = decodePT(kNT);
            if (t <= 2) {
                int zeros = t == 0 ? 1 : t == 1 ? int(bits_.get(4)) + 3 : int(bits_.get(kCBits)) + 20;
                for (; zeros > 0; --zeros, ++i)
                    if (i < kNC)
                        s_.cLength[i] = 0;
            } else {
                if (i < kNC)
                    s_.cLength[i] = uint8_t(t - 2);
                ++i;
            }
        }
        for (; i < kNC; ++i)
            s_.cLength[i] = 0;
        makeDecodeTable(kNC, s_.cLength, kCTableBits, s_.cTable, s_.left, s_.right);
    }

    BitReader bits_;
    DecoderStorage& s_;
    uint16_t blockLeft_ = 0; // symbols still to read in this block (16-bit, like its field)
};

} // namespace

void expandLH5(TCompThreadSafety& frame, int32_t destLength)
{
    if (destLength <= 0)
        return;
    const auto storage = std::make_unique<DecoderStorage>();
    DecoderStorage& s = *storage;
    std::memset(s.window, kInitialWindowByte, sizeof s.window);
    Lh5Decoder decoder(frame, s);

    constexpr uint32_t kMask = kDictionarySize - 1;
    uint8_t* const window = s.window;
    uint32_t r = 0;
    int64_t produced = 0;
    while (produced < destLength) {
        if (!decoder.nextBlockReady())
            return;
        const int c = decoder.decodeC();
        if (c < 256) {
            window[r] = uint8_t(c);
            r = (r + 1) & kMask;
            frame.EmitOutputByte(uint8_t(c));
            ++produced;
            continue;
        }
        const int length = c - (256 - kThreshold);
        const uint32_t distance = decoder.decodeP() + 1;
        uint32_t i = (r - distance) & kMask;
        produced += length;
        uint8_t* out = frame.OutputRoom(length);
        if (out && i + uint32_t(length) <= kMask && r + uint32_t(length) <= kMask) {
            // The usual case: no wrap in the window, room in the output
            // buffer. Overlapping copies (distance < length) repeat the last
            // `distance` bytes, so they go byte by byte in order.
            uint8_t* dst = window + r;
            const uint8_t* src = window + i;
            if (distance >= uint32_t(length))
                std::memmove(dst, src, size_t(length)); // src may lie ahead when i wrapped
            else if (distance == 1)
                std::memset(dst, *src, size_t(length));
            else if (src < dst) {
                // A repeating pattern of `distance` bytes: copy one period,
                // then double what is there (a multiple of the period).
                std::memcpy(dst, src, distance);
                for (uint32_t have = distance; have < uint32_t(length); have *= 2)
                    std::memcpy(dst + have, dst, std::min(have, uint32_t(length) - have));
            } else {
                for (int k = 0; k < length; ++k)
                    dst[k] = src[k];
            }
            std::memcpy(out, dst, size_t(length));
            frame.OutputCommit(length);
            r += uint32_t(length);
            continue;
        }
        for (int k = 0; k < length; ++k) {
            const uint8_t b = window[i];
            i = (i + 1) & kMask;
            window[r] = b;
            r = (r + 1) & kMask;
            frame.EmitOutputByte(b);
        }
    }
}

} // namespace tr
