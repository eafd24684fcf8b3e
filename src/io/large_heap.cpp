#include "io/large_heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define TR_LARGE_HEAP 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#undef TR_LARGE_HEAP
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef TR_LARGE_HEAP
#endif
#endif

namespace tr {

#ifdef TR_LARGE_HEAP
namespace {

// The span the heap is grown by at the start: room for the records of a
// large mod or the dictionaries a patch run reads, in address space only.
constexpr size_t HeapSpan = size_t(256) << 20;
// Blocks below this size come from the heap, where the large pages are
// (the C library's upper bound); larger ones get a mapping of their own.
constexpr int HeapBlocksBelow = 32 << 20;
// A first block that cannot fit in the little heap the program starts
// with, so that taking it grows the heap by the span.
constexpr size_t GrowingBlock = size_t(1) << 20;
// The large page size the span is aligned to, in bytes.
constexpr uintptr_t LargePage = uintptr_t(2) << 20;

} // namespace

void useLargeHeapPages()
{
    // Freed memory stays in the heap (no shrinking and growing again, each
    // growth faulting anew), and the heap grows by the span at once.
    if (!mallopt(M_MMAP_THRESHOLD, HeapBlocksBelow) || !mallopt(M_TRIM_THRESHOLD, int(HeapSpan) * 2) ||
        !mallopt(M_TOP_PAD, int(HeapSpan)))
        return;
    void* first = std::malloc(GrowingBlock);
    if (!first)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(first) + LargePage - 1) & ~(LargePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(LargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(first);
    mallopt(M_TOP_PAD, 0); // later growth as usual
    // Every thread takes its blocks from this heap too. By default a second
    // thread gets a heap of its own, grown page by page in small pages: a
    // patch run's expanding thread faulted some 2,400 times over a mod of
    // 19 MB, on the run's critical path now that both processors expand.
    // The threads of a run take few, large blocks, so sharing one heap's
    // lock costs nothing measurable.
    mallopt(M_ARENA_MAX, 1);
}
#else
void useLargeHeapPages() {}
#endif

} // namespace tr
