// The coder frame's slow paths (chunk reads, flushes, the output limit) and
// RunCoder itself. The fast paths are inline in the header, since coders call
// them once per byte.
#include "container/coder_frame.h"

#include "container/coder_methods.h"
#include "container/container_errors.h"
#include "io/error.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tr {

int32_t PercentOf(int32_t a, int32_t b)
{
    // Above 100000 the product a * 100 could leave 32 bits; divide b first.
    if (b > 100000)
        return a / (b / 100);
    if (b == 0)
        return 100; // nothing to do counts as all done rather than dividing by zero
    return int32_t(int64_t(a) * 100 / b);
}

namespace {

// The pause the frame takes between chunks: a zero-length sleep. On Linux it
// returns at once; giving up the time slice instead (sched_yield) made a run
// wait several times its own CPU time whenever other processes were busy.
void pause() { std::this_thread::sleep_for(std::chrono::nanoseconds(0)); }

// Sum of a chunk in a local accumulator, which the compiler can vectorise
// (a member would have to be stored after every byte).
uint32_t byteSum(const uint8_t* bytes, int count)
{
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace

uint8_t CoderFrame::nextInputByteSlow()
{
    endOfInput_ = true;
    if (stillToRead_ <= 0)
        return pastEnd();
    chunkLength_ = std::min(chunkLength_, stillToRead_);
    const int got = int(source_->readSome(inBuf_, size_t(chunkLength_)));
    stillToRead_ -= got;
    inPos_ = 0;
    inEnd_ = got;
    if (got == 0)
        return pastEnd();
    // The sum is taken over whole chunks here; RunCoder takes back what the
    // coder never asked for, so it equals the sum of the bytes handed out.
    inputSum_ += byteSum(inBuf_, got);
    if (descrambleInput_)
        scramble(inBuf_, got);
    if (OnShowProgress) {
        readSoFar_ += got;
        int percent = PercentOf(readSoFar_, readSoFar_ + stillToRead_);
        OnShowProgress(percent);
        if (percent == -1)
            return 0; // the coder sees the end of its input
    }
    pause();
    endOfInput_ = false;
    return inBuf_[inPos_++];
}

uint8_t CoderFrame::pastEnd()
{
    // Expanders read zero bits after the end of a cut stream; a few reads
    // past the end are normal, thousands mean the data cannot be what the
    // entry claims. Ending there bounds the work a hostile size can cause.
    if (++readsPastEnd_ > ReadsPastEndLimit)
        throwReadError();
    return 0;
}

void CoderFrame::setOutputStop()
{
    outStop_ = int(std::clamp<int64_t>(outputLimit_ - flushed_, 0, BufferSize));
}

void CoderFrame::emitOutputByteSlow(uint8_t b)
{
    if (outputCount() >= outputLimit_) {
        if (expanding_)
            throw EBadChecksum(); // more than the entry claims: its data are not what was packed
        throw EUnableToCompress();
    }
    if (outPos_ == BufferSize) {
        pause();
        flushOutput();
    }
    outBuf_[outPos_++] = b;
}

void CoderFrame::emitOutputBytes(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const size_t room = size_t(outStop_ - outPos_);
        if (room == 0) {
            emitOutputByteSlow(*bytes++);
            --count;
            continue;
        }
        const size_t n = std::min(room, count);
        std::memcpy(outBuf_ + outPos_, bytes, n);
        outPos_ += int(n);
        bytes += n;
        count -= n;
    }
}

void CoderFrame::flushOutput()
{
    // Scrambling and summing happen here, once per chunk; nothing reads the
    // buffer before it is written, so this equals doing them per byte.
    if (scrambleOutput_)
        scramble(outBuf_, outPos_);
    outputSum_ += byteSum(outBuf_, outPos_);
    dest_->write(outBuf_, size_t(outPos_));
    flushed_ += outPos_;
    outPos_ = 0;
    setOutputStop();
}

void CoderFrame::scramble(uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        bytes[i] ^= keyBytes_[keyIndex_];
        keyIndex_ = (keyIndex_ + 1) & 3;
    }
}

int32_t CoderFrame::RunCoder(Stream& dest, Stream& source, int32_t sourceLength, int32_t destLength,
                                    int method, CoderDirection direction, bool descramble, uint32_t& checksum,
                                    bool limitOutput, bool boundByDestLength)
{
    if (OnShowProgress) {
        int percent = 0;
        OnShowProgress(percent);
        if (percent == -1)
            return 0;
    }

    const bool compressing = direction == CoderDirection::Compress;
    inBufStorage_.assign(BufferSize, 0);
    outBufStorage_.assign(BufferSize, 0);
    inBuf_ = inBufStorage_.data();
    outBuf_ = outBufStorage_.data();
    inPos_ = inEnd_ = outPos_ = 0;
    source_ = &source;
    dest_ = &dest;
    endOfInput_ = false;
    stillToRead_ = sourceLength;
    chunkLength_ = BufferSize;
    readSoFar_ = 0;
    readsPastEnd_ = 0;
    bitsPastEnd_ = 0;
    flushed_ = 0;
    inputSum_ = outputSum_ = 0;
    keyIndex_ = 0;
    for (int i = 0; i < 4; ++i)
        keyBytes_[i] = uint8_t(uint32_t(Key) >> (8 * i));
    // An expansion may give what its entry claims and not one byte more: a
    // few megabytes of runs must not grow into gigabytes the entry never
    // announced.
    if (compressing)
        outputLimit_ = limitOutput ? std::max<int32_t>(sourceLength, 0) : INT64_MAX;
    else
        outputLimit_ = boundByDestLength ? std::max<int32_t>(destLength, 0) : INT64_MAX;
    expanding_ = !compressing;
    scrambleOutput_ = compressing && Key != 0;
    descrambleInput_ = !compressing && Key != 0 && descramble;
    rle = RleRunState{};
    setOutputStop();

    struct ReleaseBuffers {
        CoderFrame& f;
        ~ReleaseBuffers()
        {
            f.inBufStorage_ = {};
            f.outBufStorage_ = {};
            f.inBuf_ = f.outBuf_ = nullptr;
            f.inPos_ = f.inEnd_ = f.outPos_ = f.outStop_ = 0;
            f.source_ = f.dest_ = nullptr;
        }
    } release{*this};

    if (const CoderMethod* m = coderMethodByIndex(method)) {
        if (compressing && m->compress)
            m->compress(*this);
        else if (!compressing && m->expand)
            m->expand(*this, destLength);
    }

    // Take back the bytes of the last chunk the coder never asked for.
    uint32_t unread = 0;
    for (int i = inPos_; i < inEnd_; ++i)
        unread += inBuf_[i];
    if (descrambleInput_) {
        // Those bytes were descrambled in place; the input sum counts them raw.
        unread = 0;
        int k = (keyIndex_ - (inEnd_ - inPos_)) & 3;
        for (int i = inPos_; i < inEnd_; ++i, k = (k + 1) & 3)
            unread += uint8_t(inBuf_[i] ^ keyBytes_[k]);
    }
    const uint32_t inputSum = inputSum_ - unread;

    if (outPos_ > 0)
        flushOutput();
    checksum = compressing ? inputSum : outputSum_;
    const int64_t count = flushed_;

    if (OnShowProgress) {
        int percent = 100;
        OnShowProgress(percent);
    }
    return int32_t(count);
}

} // namespace tr
