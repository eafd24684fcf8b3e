#pragma once
// The coder frame: the one road by which a coder meets bytes.
//
// The archive component never lets a coder touch a stream. It runs the coder
// inside RunCoder, which feeds it input through NextInputByte and takes its
// output through EmitOutputByte, both over 8192-byte buffers, so the streams
// only ever see reads and writes of at most 8192 bytes and a coder pays a
// compare and a load (or store) per byte. Around those two calls the frame
// does everything the container needs from every method alike:
//
//  - the checksum: the byte sum of the uncompressed side, i.e. the input sum
//    when compressing and the output sum when expanding;
//  - the output limit: a compression may produce as many bytes as its source
//    holds but not one more; the byte beyond raises EUnableToCompress and the
//    container stores the entry instead. An expansion of an entry may
//    produce as many bytes as the entry claims (destLength) and not one
//    more; the byte beyond raises EBadChecksum, so damaged or hostile data
//    cannot grow into gigabytes the entry never announced;
//  - scrambling with the component's Key (0 in both programs, so normally
//    off): compressed bytes are XORed with the key bytes in turn;
//  - progress reports and a short yield after each chunk read and before each
//    chunk written, so a long run does not hog the processor.
//
// How a coder plugs in. A coder is a pair of free functions in its own file
// (e.g. rle_coder.h / rle_coder.cpp) with these shapes:
//
//     void compressRLE(CoderFrame& frame);
//     void expandRLE(CoderFrame& frame, int32_t destLength);
//
// The compressor loops  b = frame.NextInputByte(); if (frame.endOfInput())
// break; ...  and hands every output byte to frame.EmitOutputByte(b). The
// expander does the same; destLength is the entry's UncompressedSize (a coder
// that ends with its input may ignore it). A coder keeps its working storage
// in locals allocated once per run, never per block or byte, and lets every
// exception pass (the frame frees its buffers on the way out). State that the
// frame resets at every run start (the RLE run state) lives in `rle` below.
// The method table in coder_methods.cpp maps method indices and IDs to these
// functions.
#include "container/stream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tr {

// Method index as stored in an entry header; the IDs are in coder_methods.h.
enum CompressionMethod : int {
    methodNON = 0, // stored
    methodRLE = 1,
    methodLZH = 2,
    methodCUS = 3, // done by the component's OnCompress / OnExpand handlers
    methodLH5 = 4,
};

enum class CoderDirection { Compress, Expand };

// Called with 0 at the start of a run, with the percentage of the source read
// after every chunk, and with 100 at the end. Setting the value to -1 stops
// the run: at the start nothing is done; later the coder sees end of input.
using TShowProgressEvent = std::function<void(int& percentageDone)>;

// Integer percentage a of b, kept inside 32 bits for large b.
int32_t PercentOf(int32_t a, int32_t b);

class CoderFrame {
public:
    static constexpr int BufferSize = 8192; // bytes per input and output chunk

    // ---- used by coders --------------------------------------------------

    // Next source byte. After the source is used up it returns 0 and
    // endOfInput() turns true; such a byte is not data.
    uint8_t NextInputByte()
    {
        if (inPos_ < inEnd_) [[likely]]
            return inBuf_[inPos_++];
        return nextInputByteSlow();
    }
    bool endOfInput() const { return endOfInput_; }

    // Bytes already buffered that NextInputByte would hand out next, for
    // readers that take several at once; inputSkip(n) consumes n of them.
    int inputBuffered() const { return inEnd_ - inPos_; }
    const uint8_t* inputPointer() const { return inBuf_ + inPos_; }
    void inputSkip(int n) { inPos_ += n; }

    // Appends one byte to the output; raises EUnableToCompress (compressing)
    // or EBadChecksum (expanding) at the first byte beyond the output limit.
    void EmitOutputByte(uint8_t b)
    {
        if (outPos_ < outStop_) [[likely]] {
            outBuf_[outPos_++] = b;
            return;
        }
        emitOutputByteSlow(b);
    }

    // Appends `count` bytes, exactly as that many EmitOutputByte calls would
    // (same flushes, same limit), but copying whole runs into the buffer.
    void emitOutputBytes(const uint8_t* bytes, size_t count);

    // Room for n bytes written straight into the output buffer, or null when
    // they would reach a flush or the output limit (then emit them one by
    // one). Bytes written there count once outputCommit(n) is called.
    uint8_t* outputRoom(int n) { return n <= outStop_ - outPos_ ? outBuf_ + outPos_ : nullptr; }
    void outputCommit(int n) { outPos_ += n; }

    // Zero bits an expander took as data after its stream ended, in the run
    // just finished (the expanders of bit streams note them at their end).
    void noteBitsPastEnd(int64_t bits) { bitsPastEnd_ = bits; }
    int64_t bitsPastEnd() const { return bitsPastEnd_; }

    // Bytes emitted so far in this run.
    int64_t outputCount() const { return flushed_ + outPos_; }

    // The RLE coder's run state, reset at the start of every run.
    struct RleRunState {
        bool firstByte = true;
        bool inRun = false;
        uint8_t previousByte = 0;
        int32_t runLength = 0;
    } rle;

    // ---- used by the container and the coder tool ------------------------

    int32_t Key = 0;                 // the component's key; 0: no scrambling
    TShowProgressEvent OnShowProgress; // may be empty

    // Runs the coder of `method` from source to dest. sourceLength bounds the
    // bytes read; destLength is what an expansion must produce. Returns the
    // number of bytes output and the checksum through `checksum` (untouched
    // when a progress handler cancels at the start). limitOutput = false lifts
    // the output limit of a compression (raw streams of the coder tool);
    // boundByDestLength = true bounds an expansion by destLength (an
    // archive's entries; raw streams are bounded by their callers).
    // Methods without a coder here (3 or unknown) run nothing.
    int32_t RunCoder(Stream& dest, Stream& source, int32_t sourceLength, int32_t destLength, int method,
                     CoderDirection direction, bool descramble, uint32_t& checksum, bool limitOutput = true,
                     bool boundByDestLength = false);

private:
    static constexpr int ReadsPastEndLimit = 4096; // calls after the end before giving up

    uint8_t nextInputByteSlow();
    uint8_t pastEnd();
    void emitOutputByteSlow(uint8_t b);
    void flushOutput();
    void setOutputStop();
    void scramble(uint8_t* bytes, int count);

    // Buffers live for one run; positions are indices into them.
    std::vector<uint8_t> inBufStorage_, outBufStorage_;
    uint8_t* inBuf_ = nullptr;
    uint8_t* outBuf_ = nullptr;
    int inPos_ = 0, inEnd_ = 0;
    int outPos_ = 0, outStop_ = 0;

    Stream* source_ = nullptr;
    Stream* dest_ = nullptr;
    bool endOfInput_ = false;
    int32_t stillToRead_ = 0;   // bytes of the source not yet read
    int32_t chunkLength_ = BufferSize;
    int32_t readSoFar_ = 0;     // for progress
    int32_t readsPastEnd_ = 0;  // NextInputByte calls after the source ended
    int64_t bitsPastEnd_ = 0;   // noted by the expander
    int64_t flushed_ = 0;       // bytes already written to dest
    int64_t outputLimit_ = 0;   // total bytes this run may output
    uint32_t inputSum_ = 0;     // sum of every chunk read (before descrambling)
    uint32_t outputSum_ = 0;    // sum of every byte written (after scrambling)
    bool expanding_ = false;
    bool scrambleOutput_ = false;
    bool descrambleInput_ = false;
    uint8_t keyBytes_[4] = {};
    int keyIndex_ = 0;
};

} // namespace tr
