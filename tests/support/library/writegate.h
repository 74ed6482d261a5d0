#pragma once

#include "support/testsupport.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <thread>

// Holds every background write of a note (a session's or a note window's) between its
// check of the disk and its write until the test opens the gate, and notes the
// threads the writes ran on. `install` is the owner's hook for tests
// (setBeforeBackgroundWriteForTesting).
class WriteGate
{
public:
    using Install = void (*)(std::function<void()>);

    explicit WriteGate(Install install, std::function<void()> atGate = {}) : install_(install)
    {
        install_([this, atGate] {
            {
                const QMutexLocker lock(&mutex_);
                threads_.append(QThread::currentThread());
            }
            if (atGate)
                atGate();
            arrived_.release();
            gate_.acquire();
        });
    }
    ~WriteGate()
    {
        // No write may stay waiting once the test is over.
        gate_.release(1000);
        QThreadPool::globalInstance()->waitForDone();
        install_({});
    }
    WriteGate(const WriteGate &) = delete;
    WriteGate &operator=(const WriteGate &) = delete;

    // Lets `writes` waiting writes go on; may be called from any thread.
    void open(int writes = 1) { gate_.release(writes); }
    // Lets `writes` waiting writes go on from another thread a moment from now, for a
    // test whose own thread meanwhile goes into something that waits for them: they
    // are let go while it waits. (Should a loaded machine make this thread late, they
    // are let go before it waits; nothing is lost, only the wait is not shown.) The
    // returned thread is joined when it goes.
    [[nodiscard]] std::jthread openSoon(int writes)
    {
        return std::jthread([this, writes] {
            QThread::msleep(100);
            open(writes);
        });
    }
    // A write reached the gate (the window's thread goes on meanwhile).
    bool arrived(int timeoutMs = TestSupport::patienceMs)
    {
        return QTest::qWaitFor([this] { return arrived_.tryAcquire(); }, timeoutMs);
    }
    QList<QThread *> threads() const
    {
        const QMutexLocker lock(&mutex_);
        return threads_;
    }

private:
    Install install_;
    QSemaphore gate_;
    QSemaphore arrived_;
    mutable QMutex mutex_;
    QList<QThread *> threads_;
};
