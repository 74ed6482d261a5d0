/*
 * Tests BackgroundWork::SingleJob<int>. start runs a piece of work away from the owner's thread
 * and hands its result to a take-over callback on the owner's thread, together with a flag that is
 * true when settle forced it and false when the work's return delivered it. settle takes the
 * outcome over at once, and destroying the job waits for the running piece and drops its outcome.
 */
#include "platform/backgroundwork.h"

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// One call of the take-over callback: the result, the waited flag and the thread it ran on.
struct TakenOver
{
    int result = 0;
    bool waited = false;
    QThread *thread = nullptr;
};

// Work that stays at a gate until the test opens it.
auto gatedWork(QSemaphore &gate, int result)
{
    // The gate is held by reference, so it must outlive the work; each run takes one permit.
    return [&gate, result] {
        gate.acquire();
        return result;
    };
}

} // namespace

TEST(SingleJobTest, TheOutcomeIsTakenOverOnceOnTheOwnersThreadWhenTheWorkComesBack)
{
    QObject owner;
    BackgroundWork::SingleJob<int> job;
    QSemaphore gate;
    QList<TakenOver> seen;
    EXPECT_FALSE(job.isRunning());
    job.start(&owner, gatedWork(gate, 7), [&](const int &result, bool waited) {
        seen.append({result, waited, QThread::currentThread()});
    });
    EXPECT_TRUE(job.isRunning());
    EXPECT_EQ(job.started(), 1u);
    // Releasing lets the work return. qWaitFor spins the event loop so the take-over can run on
    // this thread.
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 10000));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().result, 7);
    EXPECT_FALSE(seen.first().waited);
    EXPECT_EQ(seen.first().thread, QThread::currentThread());
    EXPECT_FALSE(job.isRunning());

    // The next piece counts as a new start.
    gate.release();
    job.start(&owner, gatedWork(gate, 8), [&](const int &result, bool waited) {
        seen.append({result, waited, QThread::currentThread()});
    });
    EXPECT_EQ(job.started(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 10000));
    EXPECT_EQ(seen.last().result, 8);
}

TEST(SingleJobTest, WhoeverSettlesTakesTheOutcomeOverAndItsLateReturnChangesNothing)
{
    QObject owner;
    BackgroundWork::SingleJob<int> job;
    QSemaphore gate;
    QList<TakenOver> seen;
    job.settle(); // nothing runs: nothing to take over
    EXPECT_TRUE(seen.isEmpty());
    job.start(&owner, gatedWork(gate, 3), [&](const int &result, bool waited) {
        seen.append({result, waited, QThread::currentThread()});
    });
    gate.release();
    // settle returns only after the take-over has run, with waited set to true.
    job.settle();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().result, 3);
    EXPECT_TRUE(seen.first().waited);
    EXPECT_FALSE(job.isRunning());
    // The return the owner's thread was told of meanwhile finds it taken over.
    QObject done;
    bool flushed = false;
    // Posted after the work's own return notice, so once it has run, that earlier notice has been
    // handled too; the count staying at 1 shows the late return added nothing.
    QMetaObject::invokeMethod(
        &done, [&] { flushed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushed; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1);
}

TEST(SingleJobTest, GoingAwayWaitsForTheRunningPieceAndDropsItsOutcome)
{
    QObject owner;
    QSemaphore gate;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    bool takenOver = false;
    {
        BackgroundWork::SingleJob<int> job;
        job.start(
            &owner,
            [&gate, finished] {
                gate.acquire();
                // The sleep keeps the piece running as the job goes away, so finished being true
                // shows the destructor waited.
                QThread::msleep(50); // still writing when the owner goes
                finished->store(true);
                return 1;
            },
            [&](const int &, bool) { takenOver = true; });
        gate.release();
    }
    EXPECT_TRUE(finished->load());
    // Delivers any queued take-over; takenOver staying false shows the outcome was dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(takenOver);
}
