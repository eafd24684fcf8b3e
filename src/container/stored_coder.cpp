// The stored method "NON": the entry's data are the source bytes themselves.
// Both directions copy until the input ends; an expansion therefore copies
// exactly the entry's compressed length whatever the destination length says,
// and a compression fills the output limit exactly, so storing never fails.
#include "container/coder_methods.h"

namespace tr {

void compressStored(CoderFrame& frame)
{
    for (;;) {
        const uint8_t b = frame.NextInputByte();
        if (frame.endOfInput())
            return;
        frame.EmitOutputByte(b);
    }
}

void expandStored(CoderFrame& frame, int32_t /*destLength*/) { compressStored(frame); }

} // namespace tr
