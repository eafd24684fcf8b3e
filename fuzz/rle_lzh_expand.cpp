// Fuzzes the "RLE" and "LZH" expanders with arbitrary streams, and both
// coders with arbitrary sources.
//
// Input: byte 0 picks the method (bit 0: RLE or LZH) and the mode (bit 1:
// expand the rest as a stream, or compress the rest and expand it again);
// bytes 1 to 3 give the destination length of an expansion (little-endian,
// below 2^17 so a run stays short). Whatever the stream, an LZH expansion
// must end with exactly that many bytes (or with the frame's read error when
// it reads far past its end) and an RLE one with at most 255 per input byte;
// a round trip must give its source back.
#include "container/coder_frame.h"
#include "container/stream.h"
#include "io/error.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr int32_t kLongestRlePerInputByte = 255; // a count item: 2 bytes give up to 254

std::vector<uint8_t> run(int method, tr::CoderDirection direction, const std::vector<uint8_t>& input,
                         int32_t destLength, uint32_t& checksum)
{
    tr::CoderFrame frame;
    tr::MemoryStream in(input), out;
    frame.RunCoder(out, in, int32_t(input.size()), destLength, method, direction, false, checksum,
                   /*limitOutput=*/false);
    return out.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    const int method = (data[0] & 1) ? tr::methodLZH : tr::methodRLE;
    const bool roundTrip = (data[0] & 2) != 0;
    const int32_t destLength = int32_t(data[1] | data[2] << 8 | (data[3] & 0x01) << 16);
    const std::vector<uint8_t> body(data + kHeaderBytes, data + size);

    uint32_t sumIn = 0, sumOut = 0;
    if (roundTrip) {
        const std::vector<uint8_t> packed = run(method, tr::CoderDirection::Compress, body, 0, sumIn);
        const std::vector<uint8_t> unpacked =
            run(method, tr::CoderDirection::Expand, packed, int32_t(body.size()), sumOut);
        if (unpacked != body || sumIn != sumOut)
            std::abort();
        return 0;
    }

    std::vector<uint8_t> out;
    try {
        out = run(method, tr::CoderDirection::Expand, body, destLength, sumOut);
    } catch (const tr::ReadPastEndError&) {
        // The frame ends an LZH stream that reads far past its end (RLE
        // stops at the end of its input); nothing else may fail.
        if (method != tr::methodLZH)
            std::abort();
        return 0;
    } catch (const tr::Error&) {
        std::abort();
    }
    uint32_t sum = 0;
    for (uint8_t b : out)
        sum += b;
    if (sum != sumOut)
        std::abort();
    if (method == tr::methodLZH && out.size() != size_t(destLength))
        std::abort();
    if (method == tr::methodRLE && out.size() > body.size() * size_t(kLongestRlePerInputByte))
        std::abort();
    return 0;
}
