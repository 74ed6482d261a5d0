/*
 * Implements helpers that let a test run a read which might hang on a FIFO or exhaust memory, plus
 * makers for FIFOs and sparse files. blocksOnFifo runs the read on the caller's thread while a
 * watchdog thread waits on a condition variable for patienceMs and, on timeout, briefly opens the
 * FIFO for writing to release a reader stuck in open(). fitsInMemory lowers the address-space soft
 * limit around the read and puts the previous limit back whether the read returns, runs out of
 * memory or throws anything else.
 */
#include "support/nonregularfiles.h"

#include "support/testsupport.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

bool TestSupport::blocksOnFifo(const QString &fifo, const std::function<void()> &read)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool blocked = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate form returns true once done is set, so a read that finished in time leaves
        // the FIFO untouched.
        if (finished.wait_for(lock, std::chrono::milliseconds(patienceMs), [&] { return done; }))
            return;
        blocked = true;
        // O_NONBLOCK keeps the watchdog from waiting itself: with no reader present the open fails
        // instead, hence the check.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        // Joining on both paths is required: the watchdog refers to these locals, and destroying a
        // joinable std::thread terminates the program.
        watchdog.join();
    };
    try {
        read();
    } catch (...) {
        // Out of memory under fitsInMemory: that one reports it.
        finish();
        throw;
    }
    finish();
    return blocked;
}

namespace {
// The address space the process takes now, in bytes.
qint64 addressSpaceInUse()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // The first statm field counts pages; 50000 pages of 4096 bytes give 204800000. A failed read
    // yields 0, leaving only the headroom.
    return qint64(pages) * ::sysconf(_SC_PAGESIZE);
}
} // namespace

bool TestSupport::fitsInMemory(qint64 headroomBytes, const std::function<void()> &read)
{
    struct rlimit before = {};
    ::getrlimit(RLIMIT_AS, &before);
    struct rlimit bounded = before;
    const rlim_t wanted = rlim_t(addressSpaceInUse() + headroomBytes);
    // Only ever lowers the soft limit, so an existing tighter limit stays.
    if (before.rlim_cur == RLIM_INFINITY || before.rlim_cur > wanted)
        bounded.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &bounded);
    bool fitted = true;
    try {
        read();
    } catch (const std::bad_alloc &) {
        fitted = false;
    } catch (...) {
        ::setrlimit(RLIMIT_AS, &before);
        throw;
    }
    ::setrlimit(RLIMIT_AS, &before);
    return fitted;
}

bool TestSupport::makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool TestSupport::makeSparseFile(const QString &path, qint64 bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Extending with ftruncate leaves a hole, so the file reports its size without data written.
    const bool made = ::ftruncate(fd, off_t(bytes)) == 0;
    ::close(fd);
    return made;
}
