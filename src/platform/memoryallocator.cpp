#include "platform/memoryallocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryAllocator {

void keepLargeBlocksAtHand()
{
#if defined(__GLIBC__)
    // 32 MiB is the most glibc accepts for the threshold (half a thread arena's heap).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace MemoryAllocator
