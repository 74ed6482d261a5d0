#include "platform/memoryallocator.h"

#include <QThreadPool>

#include <atomic>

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

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        pending = false;
        malloc_trim(0);
    });
#endif
}

} // namespace MemoryAllocator
