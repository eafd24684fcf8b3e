#pragma once
// Most-significant-bit-first writer onto the coder frame's output, shared by
// the LH5 and LZH compressors. Whole bytes go out as soon as they are
// complete. What becomes of bits that never complete a byte is the format's
// choice: LH5 drops them (its writer first sends seven zero bits, so every
// real bit reaches a whole byte), LZH sends them padded with zero bits
// (padLastByte).
#include "container/coder_frame.h"

#include <cstdint>

namespace tr {

class BitWriter {
public:
    explicit BitWriter(CoderFrame& frame) : frame_(frame) {}

    // Sends the low n (0..16) bits of value, highest first.
    void put(int n, uint32_t value)
    {
        pending_ = (pending_ << n) | (value & ((1u << n) - 1));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            frame_.EmitOutputByte(uint8_t(pending_ >> count_));
        }
    }

    // Sends an unfinished last byte, its unused low bits zero.
    void padLastByte()
    {
        if (count_ > 0)
            put(8 - count_, 0);
    }

private:
    CoderFrame& frame_;
    uint32_t pending_ = 0; // the low count_ bits are not yet sent
    int count_ = 0;        // bits pending, 0 to 7 between calls
};

} // namespace tr
