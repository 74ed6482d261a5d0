#pragma once

#include "support/testsupport.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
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
    // The same without waiting (for a timer's slot, which must not run the events).
    bool arrivedNow() { return arrived_.tryAcquire(); }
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

// Ticks on the test's (the window's) thread once a write reached the gate, and lets
// it (and every later write) go on once it has ticked three times: the file is
// written only after the window's thread has turned meanwhile. `each` runs at every
// tick, after the gate opened at the third (`arrived`: a write is at the gate
// already, seen by the test). Should the window's thread be held instead, a thread
// lets the write go on after the test's patience, so that the test fails on the
// count instead of hanging.
class TurnsBeforeTheWrite
{
public:
    explicit TurnsBeforeTheWrite(WriteGate &gate, std::function<void(int tick)> each = {},
                                 bool arrived = false)
        : gate_(gate), each_(std::move(each)), arrived_(arrived)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!arrived_)
                arrived_ = gate_.arrivedNow();
            if (!arrived_)
                return;
            ++ticks_;
            if (ticks_ == 3 && !released_.exchange(true))
                gate_.open(1000);
            if (each_)
                each_(ticks_);
        });
        timer_.start();
        fallback_ = std::jthread([this](std::stop_token stop) {
            for (int waited = 0; waited < TestSupport::patienceMs && !stop.stop_requested();
                 waited += 10)
                QThread::msleep(10);
            if (!released_.exchange(true))
                gate_.open(1000);
        });
    }
    int ticks() const { return ticks_; }

private:
    WriteGate &gate_;
    std::function<void(int)> each_;
    QTimer timer_;
    bool arrived_ = false;
    int ticks_ = 0;
    std::atomic<bool> released_{false};
    std::jthread fallback_;
};
