#pragma once
// Most-significant-bit-first reader over the coder frame's input, shared by
// the LH5 and LZH expanders (both streams put the first bit in a byte's top
// bit). Bits sit left-aligned in a 64-bit buffer so that a code of up to 16
// bits plus its extra bits can be peeked with one shift. After the input
// ends the reader supplies zero bytes, as both formats expect of a padded
// last byte; it still asks the frame for them, so the frame can end a stream
// that claims far more output than its bytes can hold, and it counts them so
// the LH5 expander can tell when no real bit is left.
//
// Refills take eight buffered bytes with one big-endian load and keep as many
// whole bytes as fit; only at the end of the frame's chunk does the reader go
// byte by byte through the frame, and before it does it calls the owner's
// hook, so an expander that stages its output can hand it over first (the
// frame may report progress, read the next chunk or raise there).
//
// After a progress handler cancels, the frame reports end of input while the
// rest of its chunk is still buffered. The LZH expander reads zeros from
// then on, the end it was told of (AfterCancel::ReadZeros); the LH5
// expander's refills take what is buffered regardless, which keeps the
// end-of-input test out of its refills. A template argument rather than a
// flag, because even a never-taken test in the refill costs LH5 expansion
// a few percent.
#include "container/coder_frame.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tr {

// What a reader makes of the bytes the frame still holds after a cancel.
enum class AfterCancel { TakeBuffered, ReadZeros };

template <AfterCancel CancelRule = AfterCancel::TakeBuffered>
class BitReader {
public:
    using Hook = void (*)(void* context);

    explicit BitReader(CoderFrame& frame, Hook beforeFrameRead = nullptr, void* context = nullptr)
        : frame_(frame), beforeFrameRead_(beforeFrameRead), context_(context)
    {
    }

    // Makes at least n (<= 57) bits available.
    void need(int n)
    {
        if (count_ < n)
            fill();
    }
    // The next n (1..32) bits without consuming them; call need() first.
    uint32_t peek(int n) const { return uint32_t(buffer_ >> (64 - n)); }
    void skip(int n)
    {
        buffer_ <<= n;
        count_ -= n;
    }
    uint32_t get(int n)
    {
        if (n == 0)
            return 0;
        need(n);
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    // The bit at `index` places behind the next one (0 = next bit).
    bool bitAt(int index) const { return (buffer_ >> (63 - index)) & 1; }

    // Hands bits one at a time to `step` while it asks for more (and `more`
    // is set at the start), for codes walked down a tree a bit per level.
    // The buffer stays in registers for the whole walk: such a walk is one
    // dependent load per bit and should pay nothing else.
    template <typename Step>
    void walk(Step&& step, bool more)
    {
        need(WalkReserve);
        uint64_t buffer = buffer_;
        int count = count_;
        while (more) {
            if (count == 0) [[unlikely]] {
                buffer_ = buffer;
                count_ = 0;
                fill();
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

    // A hot loop may keep the bit buffer in registers: it takes the state,
    // refills it with refillFast while the frame has eight bytes buffered,
    // and otherwise puts it back and calls need() (the slow path), after
    // which it takes the state again. The bits seen are the same either way.
    struct State {
        uint64_t buffer; // next bit in bit 63
        int count;       // valid bits in buffer
    };
    State save() const { return {buffer_, count_}; }
    void restore(State st)
    {
        buffer_ = st.buffer;
        count_ = st.count;
    }
    // Fills `st` like fill() when eight input bytes are buffered; false
    // (nothing done) otherwise. Call only with st.count <= 56.
    static bool refillFast(CoderFrame& frame, State& st)
    {
        if (frame.inputBuffered() < 8)
            return false;
        const int want = (64 - st.count) >> 3;
        uint64_t v;
        std::memcpy(&v, frame.inputPointer(), sizeof v);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap64(v);
        v &= ~uint64_t(0) << (64 - 8 * want);
        st.buffer |= v >> st.count;
        st.count += 8 * want;
        frame.inputSkip(want);
        return true;
    }

    // Zero bits after the end of the real input that were taken as if they
    // were data: a stream cut short, or an expander that was asked for more
    // than its stream holds. An intact stream takes at most the few bits
    // of its last, partly filled byte.
    int64_t bitsUsedPastEnd() const { return std::max<int64_t>(0, zeroBytes_ * 8 - count_); }

    // Bits of the real input still buffered (not the zeros after its end);
    // exact once need() has filled the buffer.
    int realBitsLeft() const
    {
        const int64_t real = count_ - zeroBytes_ * 8;
        return real > 0 ? int(real) : 0;
    }

private:
    // Bits a walk makes sure of before it starts: a typical code is shorter,
    // so most walks refill at most once, at their start.
    static constexpr int WalkReserve = 32;

    void fill()
    {
        if constexpr (CancelRule == AfterCancel::ReadZeros) {
            if (frame_.endOfInput()) [[unlikely]]
                return fillByteByByte();
        }
        State st = save();
        if (refillFast(frame_, st)) [[likely]] {
            restore(st);
            return;
        }
        fillSlow((64 - count_) >> 3);
    }

    [[gnu::noinline]] void fillSlow(int want)
    {
        if (frame_.inputBuffered() >= want) {
            const uint8_t* p = frame_.inputPointer();
            for (int k = 0; k < want; ++k) {
                buffer_ |= uint64_t(p[k]) << (56 - count_);
                count_ += 8;
            }
            frame_.inputSkip(want);
            return;
        }
        if (beforeFrameRead_)
            beforeFrameRead_(context_);
        fillByteByByte();
    }

    void fillByteByByte()
    {
        while (count_ <= 56) {
            uint64_t b = frame_.NextInputByte();
            if (frame_.endOfInput()) {
                b = 0;
                ++zeroBytes_;
            }
            buffer_ |= b << (56 - count_);
            count_ += 8;
        }
    }

    CoderFrame& frame_;
    Hook beforeFrameRead_;
    void* context_;
    uint64_t buffer_ = 0;   // next bit in bit 63
    int count_ = 0;         // valid bits in buffer_
    int64_t zeroBytes_ = 0; // bytes supplied after the end of input
};

} // namespace tr
