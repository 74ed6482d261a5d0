#include "platform/memoryallocator.h"

#include <QMutex>
#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace MemoryAllocator {

void keepLargeBlocksAtHand()
{
#if defined(__GLIBC__)
    // 32 MiB is the most glibc accepts for the threshold (half a thread arena's heap).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

void useHugePages(char *argv[])
{
#if defined(__GLIBC__)
    constexpr const char *tunables = "GLIBC_TUNABLES";
    // Set by the start made here, to the tunables the program was started with.
    constexpr const char *before = "LOREWICK_GLIBC_TUNABLES_BEFORE";
    if (const char *original = std::getenv(before)) {
        // Started again: what the program runs stays the program's own.
        if (*original)
            setenv(tunables, original, 1);
        else
            unsetenv(tunables);
        unsetenv(before);
        return;
    }
    const char *current = std::getenv(tunables);
    if (current && std::strstr(current, "glibc.malloc.hugetlb"))
        return; // whoever started the program chose
    // Only where huge pages come on request: always, they come anyway; never, not at all.
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    if (modes.find("[madvise]") == std::string::npos)
        return;
    std::string wanted = current && *current ? std::string(current) + ":" : std::string();
    wanted += "glibc.malloc.hugetlb=1";
    setenv(before, current ? current : "", 1);
    setenv(tunables, wanted.c_str(), 1);
    execv("/proc/self/exe", argv);
    // Not started again: the program runs as it is.
    if (current)
        setenv(tunables, current, 1);
    else
        unsetenv(tunables);
    unsetenv(before);
#else
    (void)argv;
#endif
}

namespace {
std::atomic<bool> givingBackPending{false};
// Hand-backs running now: two may overlap (one asked for while another ends).
std::atomic<int> givingBack{0};
QMutex beforeGivingBackMutex;
std::function<void()> beforeGivingBack;
} // namespace

void giveBackFreedMemory()
{
    if (givingBackPending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        givingBackPending = false;
        ++givingBack;
        std::function<void()> hold;
        {
            const QMutexLocker locker(&beforeGivingBackMutex);
            hold = beforeGivingBack;
        }
        if (hold)
            hold();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        --givingBack;
    });
}

bool isGivingBack()
{
    return givingBack > 0;
}

void setBeforeGivingBackForTesting(std::function<void()> hold)
{
    const QMutexLocker locker(&beforeGivingBackMutex);
    beforeGivingBack = std::move(hold);
}

} // namespace MemoryAllocator
