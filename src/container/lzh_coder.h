#pragma once
// The "LZH" method (index 2): LZ77 over a 4 KB window with an adaptive
// Huffman code, in the stream format of the classic LZHUF coder (the one LHA
// archivers call "-lh1-"). The stream is described in lzh_format.h.
#include "container/coder_frame.h"

#include <cstdint>

namespace tr {

void compressLZH(CoderFrame& frame);
// Produces exactly destLength bytes (nothing when it is 0 or less), reading
// zero bits once the input has ended.
void expandLZH(CoderFrame& frame, int32_t destLength);

} // namespace tr
