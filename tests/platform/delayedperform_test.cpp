#include "platform/delayedperform.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Short, to keep the suite quick. A loaded machine may hold the test's thread up
// for longer than that between two lines, so no check may rest on the test code
// being quicker than the delay: only order, counts, and that nothing runs before
// its delay are checked, never how long anything took.
constexpr int kDelay = 50;
// For what must come: generous, see TestSupport::patienceMs.
constexpr int kPatience = 30000;

class DelayedPerformTest : public testing::Test
{
protected:
    QObject target;
    QStringList runs;

    DelayedPerform::Action record(const QString &what)
    {
        return [this, what] { runs.append(what); };
    }
    // For checks that nothing (more) happened: lets the event loop run until a timer
    // started now and due after every run the test scheduled has fired. Timers fire
    // in the order they fall due, so whatever was going to run has run by then.
    static void settle()
    {
        QTimer sentinel;
        sentinel.setSingleShot(true);
        sentinel.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&sentinel, &QTimer::timeout);
        sentinel.start(kDelay * 2);
        EXPECT_TRUE(fired.wait(kPatience));
    }
};

TEST_F(DelayedPerformTest, RunsOnceFromTheEventLoop)
{
    // Started before the run is scheduled, so that it can only overstate how long
    // the run waited.
    QElapsedTimer sinceScheduled;
    sinceScheduled.start();
    qint64 ranAfter = -1;
    DelayedPerform::perform(&target, "save", kDelay, [&] {
        ranAfter = sinceScheduled.elapsed();
        runs.append(QStringLiteral("save"));
    });
    EXPECT_TRUE(DelayedPerform::isPending(&target, "save"));
    QCoreApplication::processEvents();
    // Not at the event loop's next turn, unless a loaded machine made that turn come
    // after the delay: the run's own clock says which.
    EXPECT_TRUE(runs.isEmpty() || ranAfter >= kDelay) << ranAfter << " ms";

    ASSERT_TRUE(QTest::qWaitFor([this] { return !runs.isEmpty(); }, kPatience));
    settle();
    EXPECT_EQ(runs, QStringList({"save"}));
    EXPECT_GE(ranAfter, kDelay);
    EXPECT_FALSE(DelayedPerform::isPending(&target, "save"));
}

TEST_F(DelayedPerformTest, ZeroDelayStillWaitsForTheEventLoop)
{
    DelayedPerform::perform(&target, "now", 0, record("first"));
    DelayedPerform::perform(&target, "now", -5, record("second"));
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return runs.size() == 2; }, kPatience));
    EXPECT_EQ(runs, QStringList({"first", "second"}));
}

TEST_F(DelayedPerformTest, EachPerformIsARunOfItsOwn)
{
    DelayedPerform::perform(&target, "k", kDelay, record("one"));
    DelayedPerform::perform(&target, "k", kDelay, record("two"));
    EXPECT_EQ(DelayedPerform::pendingCount(&target, "k"), 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return runs.size() == 2; }, kPatience));
    EXPECT_EQ(runs, QStringList({"one", "two"}));
}

TEST_F(DelayedPerformTest, CancelDropsOnlyItsKey)
{
    QObject otherTarget;
    DelayedPerform::perform(&target, "a", kDelay, record("a1"));
    DelayedPerform::perform(&target, "a", kDelay, record("a2"));
    DelayedPerform::perform(&target, "b", kDelay, record("b"));
    DelayedPerform::perform(&otherTarget, "a", kDelay, record("other a"));

    DelayedPerform::cancel(&target, "a");
    EXPECT_FALSE(DelayedPerform::isPending(&target, "a"));
    EXPECT_TRUE(DelayedPerform::isPending(&target, "b"));
    EXPECT_TRUE(DelayedPerform::isPending(&otherTarget, "a"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return runs.size() == 2; }, kPatience));
    settle();
    EXPECT_EQ(runs, QStringList({"b", "other a"}));
}

TEST_F(DelayedPerformTest, CancelAllDropsEveryKeyOfTheTarget)
{
    DelayedPerform::perform(&target, "a", kDelay, record("a"));
    DelayedPerform::perform(&target, "b", 0, record("b"));
    DelayedPerform::cancelAll(&target);
    EXPECT_EQ(DelayedPerform::pendingCount(&target), 0);
    settle();
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(DelayedPerformTest, QuickRearmsGiveOneRunOfTheLastAction)
{
    // Re-armed well within the delay, even should a loaded machine hold this thread
    // up between two of them: the delay is long enough for that, and only the last
    // re-arm's delay is waited for.
    constexpr int debounce = 20 * kDelay;
    for (int i = 1; i <= 3; ++i) {
        DelayedPerform::rearm(&target, "typing", debounce, record(QString::number(i)));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(DelayedPerform::pendingCount(&target, "typing"), 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runs.isEmpty(); }, kPatience));
    settle();
    EXPECT_EQ(runs, QStringList({"3"}));
}

TEST_F(DelayedPerformTest, NothingRunsOnceTheTargetIsGone)
{
    auto doomed = std::make_unique<QObject>();
    DelayedPerform::perform(doomed.get(), "a", 0, record("a"));
    DelayedPerform::perform(doomed.get(), "b", kDelay, record("b"));
    doomed.reset();
    // A new object may well get the same address; it must not inherit anything.
    QObject successor;
    EXPECT_EQ(DelayedPerform::pendingCount(&successor), 0);
    settle();
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(DelayedPerformTest, AnActionMayRearmItselfOrDestroyItsTarget)
{
    int rounds = 0;
    std::function<void()> again = [&] {
        if (++rounds < 3)
            DelayedPerform::rearm(&target, "loop", 0, again);
    };
    DelayedPerform::perform(&target, "loop", 0, again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rounds == 3; }, kPatience));
    EXPECT_FALSE(DelayedPerform::isPending(&target, "loop"));

    auto doomed = std::make_unique<QObject>();
    DelayedPerform::perform(doomed.get(), "close", 0, [&] { doomed.reset(); });
    DelayedPerform::perform(doomed.get(), "later", kDelay, record("later"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doomed; }, kPatience));
    settle();
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(DelayedPerformTest, SchedulingOffTheMainThreadIsRefused)
{
    LogCapture log;
    std::unique_ptr<QThread> worker(QThread::create(
        [this] { DelayedPerform::perform(&target, "elsewhere", 0, record("elsewhere")); }));
    worker->start();
    worker->wait();
    settle();
    EXPECT_TRUE(runs.isEmpty());
    EXPECT_FALSE(DelayedPerform::isPending(&target, "elsewhere"));
    EXPECT_TRUE(log.contains("\"elsewhere\""));
}

} // namespace

// Under a manual clock a debounce is checked to the millisecond without waiting:
// runs come in the order they fall due, each at its own moment, and what is still
// pending when the clock goes runs on real time.
TEST_F(DelayedPerformTest, AManualClockRunsWhatFallsDueInOrder)
{
    QStringList times;
    {
        DelayedPerform::ManualClock clock;
        const auto at = [&](const QString &what) {
            return [&, what] { times.append(u"%1@%2"_qs.arg(what).arg(clock.elapsed())); };
        };
        DelayedPerform::perform(&target, "late", 300, at("late"));
        DelayedPerform::perform(&target, "early", 100, at("early"));
        DelayedPerform::perform(&target, "same", 100, at("same"));
        DelayedPerform::rearm(&target, "save", 1000, at("save"));
        DelayedPerform::perform(&target, "chain", 50, [&] {
            times.append(u"chain@%1"_qs.arg(clock.elapsed()));
            DelayedPerform::perform(&target, "chained", 200, at("chained"));
        });
        clock.advance(99);
        EXPECT_EQ(times, QStringList({"chain@50"}));
        clock.advance(1);
        EXPECT_EQ(times, QStringList({"chain@50", "early@100", "same@100"}));
        // Re-armed 600 ms on: due at 1600, not at 1000.
        clock.advance(500);
        DelayedPerform::rearm(&target, "save", 1000, at("save"));
        clock.advance(999);
        EXPECT_EQ(times,
                  QStringList({"chain@50", "early@100", "same@100", "chained@250", "late@300"}));
        clock.advance(1);
        EXPECT_EQ(times.last(), "save@1600");
        EXPECT_EQ(DelayedPerform::pendingCount(&target), 0);
        // Nothing runs from the event loop while the clock holds it (the sentinel
        // timer is not held: this wait is a fixed one, for something not to happen).
        DelayedPerform::perform(&target, "after", 0, record("after"));
        settle();
        EXPECT_TRUE(runs.isEmpty());
        EXPECT_TRUE(DelayedPerform::isPending(&target, "after"));
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return !runs.isEmpty(); }, kPatience));
    EXPECT_EQ(runs, QStringList({"after"}));
}

// A debounce with a longest wait: a burst of re-arms that never pauses still runs
// when the longest wait since its first re-arm is up, with the newest action; the
// next re-arm begins a burst of its own; a pause runs it as the plain debounce does.
TEST_F(DelayedPerformTest, ABurstWithoutPauseRunsWithinTheLongestWait)
{
    DelayedPerform::ManualClock clock;
    QStringList times;
    const auto at = [&](const QString &what) {
        return [&, what] { times.append(u"%1@%2"_qs.arg(what).arg(clock.elapsed())); };
    };
    // Every 400 ms from 0 to 4000: the delay of 1000 is never reached.
    for (int t = 0; t <= 4000; t += 400) {
        DelayedPerform::rearmWithin(&target, "save", 1000, 3000, at(u"key%1"_qs.arg(t)));
        clock.advance(400);
    }
    // Runs at 3000 (the burst began at 0) with the action of the key at 2800; the
    // keys from 3200 on began a burst of their own, which pauses after 4000.
    EXPECT_EQ(times, QStringList({"key2800@3000"}));
    clock.advance(600 - 1);
    EXPECT_EQ(times.size(), 1);
    clock.advance(1);
    EXPECT_EQ(times, QStringList({"key2800@3000", "key4000@5000"}));
    EXPECT_FALSE(DelayedPerform::isPending(&target, "save"));
    // A cancel ends the burst: the next re-arm waits the whole delay again.
    for (int t = 0; t < 2800; t += 700) {
        DelayedPerform::rearmWithin(&target, "save", 1000, 3000, at("a"));
        clock.advance(700);
    }
    DelayedPerform::cancel(&target, "save");
    DelayedPerform::rearmWithin(&target, "save", 1000, 3000, at("b"));
    clock.advance(999);
    EXPECT_EQ(times.size(), 2);
    clock.advance(1);
    EXPECT_EQ(times.last(), "b@8800");
}
