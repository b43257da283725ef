#include "platform/linux/AllocatorTuning.h"

#include <malloc.h>

namespace platform::linux_impl {

namespace {
constexpr int ownMappingFrom = 1024 * 1024;
constexpr int heaps = 2;
} // namespace

void tuneAllocatorForLongRuns() {
    // Setting the threshold at all also turns glibc's adaptive raising of it off.
    mallopt(M_MMAP_THRESHOLD, ownMappingFrom);
    mallopt(M_ARENA_MAX, heaps);
}

} // namespace platform::linux_impl
