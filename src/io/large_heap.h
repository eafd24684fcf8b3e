#pragma once
// A command-line run's heap in large pages.
//
// A page fault costs a virtual machine 10 to 15 microseconds; a run that
// reads a few megabytes of textures into fresh memory spends more time on
// the faults of its small (4 KiB) pages than on its reading. Here the heap
// is grown once, at the start, by a span the system is asked to back with
// large (2 MiB) pages when they are touched, and kept: every later
// allocation the span holds faults once per 2 MiB, not once per 4 KiB,
// and that of every thread: all of them share this one heap.
// Memory is still taken only where it is touched.
//
// For the short runs of the headless commands only: the span is not given
// back before the process ends, which a window kept open for hours should
// not do. Where the C library or the system has no such controls (or a
// sanitizer owns the heap), nothing happens.
namespace tr {

void useLargeHeapPages();

} // namespace tr
