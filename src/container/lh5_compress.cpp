// "LH5" compression, in the manner of the ar002 encoder.
//
// The input slides through a 16640-byte window: strings start at positions
// 8192..16383 and may run 256 bytes on; when pos reaches 16384 the upper half
// moves down and the next 8 KB is read behind it. The Patricia trie finds the
// longest match of each position; matching is lazy: a match is taken only if
// the next position does not offer a longer one, otherwise the current byte
// goes out as a literal and the decision moves one byte on.
//
// Symbols wait in a block buffer (per group of eight, a flag byte whose bits
// mark matches, then 1 byte per literal or 3 per match) while their
// frequencies are counted. When a new flag byte is due and the buffer holds
// 16360 bytes or more, the block is sent: its C, T and P codes are built from
// the counts, the tables go out, then the symbols. The last block follows the
// end of input, then 7 zero bits so that every real bit reaches a whole byte;
// the bits of an unfinished last byte are dropped.
//
// All output goes through the frame, whose output limit ends a run that would
// not shrink the data with EUnableToCompress.
#include "container/coder_methods.h"
#include "container/bit_writer.h"
#include "container/lh5_format.h"
#include "container/lh5_huffman.h"
#include "container/lh5_match_finder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tr {

namespace {

using namespace lh5;

// Lengths a table sends: trailing zero lengths are left out.
int sentLengthCount(const uint8_t* lengths, int n)
{
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    return n;
}

// The C lengths as T symbols, in the order they are sent: a length k of 1 to
// 16 is symbol k + 2; a run of zero lengths is symbol 0 once or twice (1 or
// 2 zeros), symbol 1 with 4 extra bits (3 to 18 zeros), symbol 0 and then
// symbol 1 for 18 (19 zeros, one more than symbol 1 reaches), or symbol 2
// with 9 extra bits (20 or more). Calls emit(t, extraBits, extra)
// for each; counting the T frequencies and sending the C table both walk
// the lengths this way, so the code they build and the symbols they send
// cannot disagree.
template <typename Emit>
void forEachCLengthSymbol(const uint8_t* cLength, Emit&& emit)
{
    const int n = sentLengthCount(cLength, NC);
    int i = 0;
    while (i < n) {
        const int k = cLength[i++];
        if (k != 0) {
            emit(k + 2, 0, 0u);
            continue;
        }
        int count = 1;
        while (i < n && cLength[i] == 0) {
            ++i;
            ++count;
        }
        constexpr int LongestShortRun = ShortZeroRun + (1 << ShortZeroRunBits) - 1; // 18
        if (count < ShortZeroRun) {
            for (int j = 0; j < count; ++j)
                emit(0, 0, 0u);
        } else if (count <= LongestShortRun) {
            emit(1, ShortZeroRunBits, uint32_t(count - ShortZeroRun));
        } else if (count < LongZeroRun) {
            emit(0, 0, 0u);
            emit(1, ShortZeroRunBits, uint32_t(count - 1 - ShortZeroRun));
        } else {
            emit(2, LongZeroRunBits, uint32_t(count - LongZeroRun));
        }
    }
}

class Lh5Encoder {
public:
    Lh5Encoder(CoderFrame& frame, MatchFinder& finder) : frame_(frame), bits_(frame), mf_(finder) { mf_.reset(); }

    void run();

private:
    int readInto(int at, int count);
    void advance();
    void output(int c, int p);
    void sendBlock();
    void countTFreq();
    void writePTLengths(int n, int countBits, int special);
    void writeCLengths();
    void encodeP(uint32_t p);

    CoderFrame& frame_;
    BitWriter bits_;
    MatchFinder& mf_;
    int remainder_ = 0;

    uint8_t buffer_[BlockBufferSize];
    int outputPos_ = 0;
    int flagPos_ = 0;
    unsigned outputMask_ = 0;

    uint32_t cFreq_[2 * NC - 1] = {};
    uint32_t pFreq_[2 * NP - 1] = {};
    uint32_t tFreq_[2 * NT - 1] = {};
    uint8_t cLength_[NC] = {};
    uint16_t cCode_[NC] = {};
    uint8_t ptLength_[NPT] = {};
    uint16_t ptCode_[NPT] = {};
    HuffmanScratch scratch_;
};

int Lh5Encoder::readInto(int at, int count)
{
    // Whole runs of what the frame has buffered are copied at once; the byte
    // by byte call only refills the buffer and finds the end of input.
    int n = 0;
    while (n < count) {
        const int run = std::min(count - n, frame_.inputBuffered());
        if (run > 0) {
            std::memcpy(&mf_.text[at + n], frame_.inputPointer(), size_t(run));
            frame_.inputSkip(run);
            n += run;
            continue;
        }
        const uint8_t b = frame_.NextInputByte();
        if (frame_.endOfInput())
            break;
        mf_.text[at + n++] = b;
    }
    return n;
}

void Lh5Encoder::advance()
{
    --remainder_;
    if (++mf_.pos == 2 * DictionarySize) {
        std::memmove(&mf_.text[0], &mf_.text[DictionarySize], DictionarySize + MaxMatch);
        remainder_ += readInto(DictionarySize + MaxMatch, DictionarySize);
        mf_.pos = DictionarySize;
    }
    mf_.deleteNode();
    mf_.insertNode();
}

void Lh5Encoder::run()
{
    constexpr int Start = DictionarySize + MaxMatch; // first string position (8448)
    remainder_ = readInto(Start, DictionarySize);
    if (remainder_ == 0)
        return;
    std::memset(&mf_.text[Start + remainder_], ' ', size_t(MatchFinder::WindowSize - Start - remainder_));

    mf_.pos = Start;
    mf_.matchLength = 0;
    mf_.matchPosition = 0;
    mf_.insertNode();
    while (remainder_ > 0) {
        const int lastLength = mf_.matchLength;
        const int lastPosition = mf_.matchPosition;
        advance();
        if (mf_.matchLength > remainder_)
            mf_.matchLength = remainder_;
        if (mf_.matchLength > lastLength || lastLength < Threshold) {
            output(mf_.text[mf_.pos - 1], 0);
        } else {
            output(lastLength + (256 - Threshold), (mf_.pos - lastPosition - 2) & (DictionarySize - 1));
            for (int k = lastLength - 1; k > 0; --k)
                advance();
            if (mf_.matchLength > remainder_)
                mf_.matchLength = remainder_;
        }
    }
    sendBlock();
    bits_.put(7, 0);
}

void Lh5Encoder::output(int c, int p)
{
    if ((outputMask_ >>= 1) == 0) {
        outputMask_ = 0x80;
        if (outputPos_ >= BlockFlushPoint) {
            sendBlock();
            outputPos_ = 0;
        }
        flagPos_ = outputPos_++;
        buffer_[flagPos_] = 0;
    }
    buffer_[outputPos_++] = uint8_t(c);
    ++cFreq_[c];
    if (c >= 256) {
        buffer_[flagPos_] |= uint8_t(outputMask_);
        buffer_[outputPos_++] = uint8_t(p >> 8);
        buffer_[outputPos_++] = uint8_t(p);
        int bitsOfP = 0;
        for (int q = p; q; q >>= 1)
            ++bitsOfP;
        ++pFreq_[bitsOfP];
    }
}

void Lh5Encoder::countTFreq()
{
    for (uint32_t& f : tFreq_)
        f = 0;
    forEachCLengthSymbol(cLength_, [this](int t, int, uint32_t) { ++tFreq_[t]; });
}

void Lh5Encoder::writePTLengths(int n, int countBits, int special)
{
    n = sentLengthCount(ptLength_, n);
    bits_.put(countBits, uint32_t(n));
    int i = 0;
    while (i < n) {
        const int k = ptLength_[i++];
        if (k <= 6)
            bits_.put(3, uint32_t(k));
        else
            bits_.put(k - 3, (1u << (k - 3)) - 2); // k - 4 ones and a zero after the 3 bits 111
        if (i == special) {
            while (i < 6 && ptLength_[i] == 0)
                ++i;
            bits_.put(2, uint32_t(i - 3) & 3);
        }
    }
}

void Lh5Encoder::writeCLengths()
{
    bits_.put(CBits, uint32_t(sentLengthCount(cLength_, NC)));
    forEachCLengthSymbol(cLength_, [this](int t, int extraBits, uint32_t extra) {
        bits_.put(ptLength_[t], ptCode_[t]);
        bits_.put(extraBits, extra);
    });
}

void Lh5Encoder::encodeP(uint32_t p)
{
    int c = 0;
    for (uint32_t q = p; q; q >>= 1)
        ++c;
    bits_.put(ptLength_[c], ptCode_[c]);
    if (c > 1)
        bits_.put(c - 1, p & (0xFFFFu >> (17 - c)));
}

void Lh5Encoder::sendBlock()
{
    int root = makeTree(NC, cFreq_, cLength_, cCode_, scratch_);
    const uint32_t size = cFreq_[root];
    bits_.put(16, size);
    if (root >= NC) {
        countTFreq();
        root = makeTree(NT, tFreq_, ptLength_, ptCode_, scratch_);
        if (root >= NT) {
            writePTLengths(NT, TBits, TSpecial);
        } else {
            bits_.put(TBits, 0);
            bits_.put(TBits, uint32_t(root));
        }
        writeCLengths();
    } else {
        bits_.put(TBits, 0);
        bits_.put(TBits, 0);
        bits_.put(CBits, 0);
        bits_.put(CBits, uint32_t(root));
    }
    root = makeTree(NP, pFreq_, ptLength_, ptCode_, scratch_);
    if (root >= NP) {
        writePTLengths(NP, PBits, -1);
    } else {
        bits_.put(PBits, 0);
        bits_.put(PBits, uint32_t(root));
    }

    int at = 0;
    unsigned flags = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (i % 8 == 0)
            flags = buffer_[at++];
        else
            flags <<= 1;
        if (flags & 0x80) {
            const int c = buffer_[at++] + 256;
            bits_.put(cLength_[c], cCode_[c]);
            uint32_t k = uint32_t(buffer_[at++]) << 8;
            k += buffer_[at++];
            encodeP(k);
        } else {
            const int c = buffer_[at++];
            bits_.put(cLength_[c], cCode_[c]);
        }
    }
    for (uint32_t& f : cFreq_)
        f = 0;
    for (uint32_t& f : pFreq_)
        f = 0;
}

} // namespace

void compressLH5(CoderFrame& frame)
{
    // The match finder's 280 KB of tables stay with the thread from one
    // stream to the next (a mod codes a thousand small ones), reset to the
    // state of a new finder by clearing what the last stream used; the
    // encoder's own 30 KB of buffer and tables are allocated for the run.
    thread_local const std::unique_ptr<MatchFinder> finder = std::make_unique<MatchFinder>();
    const auto encoder = std::make_unique<Lh5Encoder>(frame, *finder);
    encoder->run();
}

} // namespace tr
