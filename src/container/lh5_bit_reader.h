#pragma once
// Most-significant-bit-first reader over the coder frame's input, shared by
// the LH5 expander. Bits sit left-aligned in a 64-bit buffer so that a code
// of up to 16 bits plus its extra bits can be peeked with one shift. After
// the input ends the reader supplies zero bytes, as the format expects; it
// counts them so the expander can tell when no real bit is left.
//
// Refills take eight buffered bytes with one big-endian load and keep as many
// whole bytes as fit; only at the end of the frame's chunk does the reader go
// byte by byte through the frame, and before it does it calls the owner's
// hook, so an expander that stages its output can hand it over first (the
// frame may report progress, read the next chunk or raise there).
#include "container/coder_frame.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tr::lh5 {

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

    // Bits of the real input still buffered (not the zeros after its end);
    // exact once need() has filled the buffer.
    int realBitsLeft() const
    {
        const int64_t real = count_ - zeroBytes_ * 8;
        return real > 0 ? int(real) : 0;
    }

private:
    void fill()
    {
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

} // namespace tr::lh5
