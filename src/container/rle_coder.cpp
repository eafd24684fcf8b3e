// "RLE": run-length coding with an escape byte.
//
// The stream is a sequence of items. Any byte other than the escape byte
// 0x94 stands for itself. The escape byte is always followed by a count n:
//
//     0x94 0x00        the byte 0x94 itself
//     0x94 n (1..255)  n - 1 more copies of the byte output just before
//
// So a run of n equal bytes is written as its first byte, plainly, followed
// by 0x94 n. Sending the first byte plainly means the expander needs no
// special case for the run's value, and a run of two costs two plain bytes,
// which is no longer than the escape item; the writer therefore only uses
// n = 3 to 255. The escape byte itself never starts a run: every 0x94 in the
// source costs two bytes, which is the price of a single escape value.
//
// The run state (first byte, in a run, previous byte, run length) lives in
// the frame so that its reset at the start of every run is the frame's job.
// The "first byte" flag keeps the initial previous byte 0 from counting as a
// real byte: a source that starts 00 00 00 is 00 94 03, not a run of four.
#include "container/rle_coder.h"

namespace tr {

namespace {

constexpr uint8_t Escape = 0x94;       // the byte that introduces a count
constexpr uint8_t EscapedSelf = 0x00;  // count meaning "the escape byte itself"
constexpr int32_t LongestRun = 255;    // bytes; the count is one byte
constexpr int32_t ShortestEscapedRun = 3; // bytes; shorter runs go out plainly

void emitPlain(CoderFrame& frame, uint8_t b)
{
    frame.EmitOutputByte(b);
    if (b == Escape)
        frame.EmitOutputByte(EscapedSelf);
}

// The run's first byte was already sent when it was read; only the rest of
// the run is written here.
void emitRunTail(CoderFrame& frame, int32_t length, uint8_t value)
{
    if (length >= ShortestEscapedRun) {
        frame.EmitOutputByte(Escape);
        frame.EmitOutputByte(uint8_t(length));
    } else if (length == 2) {
        frame.EmitOutputByte(value);
    }
}

} // namespace

void compressRLE(CoderFrame& frame)
{
    auto& st = frame.rle;
    for (;;) {
        const uint8_t b = frame.NextInputByte();
        if (frame.endOfInput()) {
            if (st.inRun)
                emitRunTail(frame, st.runLength, st.previousByte);
            return;
        }
        if (st.inRun) {
            if (b == st.previousByte && st.runLength < LongestRun) {
                ++st.runLength;
            } else {
                emitRunTail(frame, st.runLength, st.previousByte);
                st.previousByte = b;
                emitPlain(frame, b);
                st.inRun = false;
            }
        } else {
            if (b == Escape) {
                emitPlain(frame, b);
            } else if (b == st.previousByte && !st.firstByte) {
                st.inRun = true;
                st.runLength = 2;
            } else {
                frame.EmitOutputByte(b);
            }
            st.previousByte = b;
        }
        st.firstByte = false;
    }
}

void expandRLE(CoderFrame& frame, int32_t /*destLength*/)
{
    auto& st = frame.rle;
    for (;;) {
        const uint8_t b = frame.NextInputByte();
        if (frame.endOfInput())
            return;
        if (b != Escape) {
            frame.EmitOutputByte(b);
        } else {
            // A count missing at the end of a damaged stream reads as 0; the
            // entry's checksum then reports the damage.
            const uint8_t n = frame.NextInputByte();
            if (frame.endOfInput()) {
                frame.EmitOutputByte(Escape);
                return;
            }
            if (n == EscapedSelf) {
                frame.EmitOutputByte(Escape);
            } else {
                for (int k = 1; k < n; ++k)
                    frame.EmitOutputByte(st.previousByte);
            }
        }
        st.previousByte = b;
    }
}

} // namespace tr
