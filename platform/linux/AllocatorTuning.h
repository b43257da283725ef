#pragma once

namespace platform::linux_impl {

// Sets glibc's allocator up for a program that runs all day and mostly waits: blocks of 1 MiB
// and more (decoded pictures, decoder buffers) are always their own mappings, handed back to the
// system when freed, instead of staying in the heap once glibc's adaptive threshold has risen;
// and the threads share two heaps instead of one each, so memory a queue freed is not stranded
// in that queue's own heap. Call it first thing in main(), before any thread starts.
void tuneAllocatorForLongRuns();

} // namespace platform::linux_impl
