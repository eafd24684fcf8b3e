#pragma once
// One table from method index to the method's 3-letter ID and its coders.
// The container dispatches through it and the coder tool looks methods up
// in it by ID, so a coder that joins the table appears in both at once.
#include "container/coder_frame.h"

#include <cstdint>
#include <string_view>

namespace tr {

struct CoderMethod {
    int index;       // CompressionMethod, as stored in EntryHeader.Method
    const char* id;  // the 3-letter ID of ArchiveHeader.MethodId
    void (*compress)(CoderFrame&); // null: no built-in coder
    void (*expand)(CoderFrame&, int32_t destLength);
};

constexpr int MethodCount = 5;

// Entry for a method index, or null for an index outside 0 to 4.
const CoderMethod* coderMethodByIndex(int index);
// Entry for an ID (case-sensitive), or null.
const CoderMethod* coderMethodById(std::string_view id);

// The coders this library builds in.
void compressStored(CoderFrame& frame);
void expandStored(CoderFrame& frame, int32_t destLength);
void compressLH5(CoderFrame& frame);
void expandLH5(CoderFrame& frame, int32_t destLength);

} // namespace tr
