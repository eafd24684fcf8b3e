#pragma once
// Most-significant-bit-first writer onto the coder frame's output, shared by
// the LH5 compressor. Whole bytes go out as soon as they are complete; bits
// that never complete a byte at the end are dropped, as the format wants.
#include "container/coder_frame.h"

#include <cstdint>

namespace tr::lh5 {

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

private:
    CoderFrame& frame_;
    uint32_t pending_ = 0; // the low count_ bits are not yet sent
    int count_ = 0;
};

} // namespace tr::lh5
