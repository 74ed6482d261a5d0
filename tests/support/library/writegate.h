#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <functional>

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
    // A write reached the gate (the window's thread goes on meanwhile).
    bool arrived(int timeoutMs = 5000)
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
