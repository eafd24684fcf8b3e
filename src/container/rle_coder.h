#pragma once
// The "RLE" method (index 1): run-length coding with an escape byte. Both
// directions run inside the coder frame and keep their run state in the
// frame's `rle` fields, which the frame resets at the start of every run.
#include "container/coder_frame.h"

#include <cstdint>

namespace tr {

void compressRLE(CoderFrame& frame);
// Expands until the input ends; destLength is not needed by this method.
void expandRLE(CoderFrame& frame, int32_t destLength);

} // namespace tr
